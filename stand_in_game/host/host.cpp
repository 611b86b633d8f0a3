// The stand-in host game. It starts itself a second time as the game process proper, which
// loads a plugin by path and starts its main as the engine would, and watches that process
// as its debugger: each debugger output text, each message box (answered at once, so no box
// waits for a person), each lookup of an engine entry point, each library loaded, and the
// exit code, which it returns as its own.
//
//   host.exe [--log FILE] [--cwd DIR] [--timeout SECONDS] [--attach-only] PLUGIN
//
// --attach-only loads the plugin and calls its entry point with the other three
// notifications instead of starting main.
#include <windows.h>

#include <shellapi.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "plugin/engine_api.h"
#include "stand_in_game/quote.h"

namespace {

HANDLE Log = INVALID_HANDLE_VALUE;

void WriteLog(const std::string& line) {
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(Log, text.data(), static_cast<DWORD>(text.size()), &written, NULL);
}

std::string ReadRemoteText(HANDLE process, uintptr_t address, size_t limit) {
    std::string text;
    char c = 0;
    SIZE_T got = 0;
    while (
        text.size() < limit &&
        ReadProcessMemory(process, reinterpret_cast<void*>(address + text.size()), &c, 1, &got) &&
        got == 1 && c != '\0') {
        text += c;
    }
    return text;
}

uint32_t ReadRemoteWord(HANDLE process, uintptr_t address) {
    uint32_t value = 0;
    SIZE_T got = 0;
    ReadProcessMemory(process, reinterpret_cast<void*>(address), &value, sizeof value, &got);
    return value;
}

// A software breakpoint at the entry of a system function. System libraries lie at the same
// address in every process of a session, so the address in this process serves.
struct Breakpoint {
    uintptr_t address;
    unsigned char original;
    bool armed;
};

bool Arm(HANDLE process, Breakpoint& point) {
    const unsigned char trap = 0xCC;
    SIZE_T done = 0;
    if (!point.armed && !ReadProcessMemory(process, reinterpret_cast<void*>(point.address),
                                           &point.original, 1, &done)) {
        return false;
    }
    if (!WriteProcessMemory(process, reinterpret_cast<void*>(point.address), &trap, 1, &done)) {
        return false;
    }
    FlushInstructionCache(process, reinterpret_cast<void*>(point.address), 1);
    point.armed = true;
    return true;
}

void Disarm(HANDLE process, Breakpoint& point) {
    SIZE_T done = 0;
    WriteProcessMemory(process, reinterpret_cast<void*>(point.address), &point.original, 1, &done);
    FlushInstructionCache(process, reinterpret_cast<void*>(point.address), 1);
}

std::string FileNameOf(HANDLE file) {
    char path[MAX_PATH * 2] = "";
    if (!file || !GetFinalPathNameByHandleA(file, path, sizeof path, 0)) {
        return "?";
    }
    const char* base = strrchr(path, '\\');
    return base ? base + 1 : path;
}

struct Watch {
    HANDLE process;
    Breakpoint messageBox;
    Breakpoint getProcAddress;
    Breakpoint* stepping; // the breakpoint to re-arm after the current single step
    bool started;
};

// MessageBoxA is answered on the spot: the call returns IDOK as if the box was dismissed.
void AnswerMessageBox(Watch& watch, HANDLE thread, CONTEXT& context) {
    uint32_t returnAddress = ReadRemoteWord(watch.process, context.Esp);
    uint32_t owner = ReadRemoteWord(watch.process, context.Esp + 4);
    uint32_t text = ReadRemoteWord(watch.process, context.Esp + 8);
    uint32_t caption = ReadRemoteWord(watch.process, context.Esp + 12);
    uint32_t style = ReadRemoteWord(watch.process, context.Esp + 16);
    char head[64];
    snprintf(head, sizeof head, "debugger: message-box owner=0x%x style=0x%x", owner, style);
    WriteLog(std::string(head) + " caption=" + Quote(ReadRemoteText(watch.process, caption, 4096)) +
             " text=" + Quote(ReadRemoteText(watch.process, text, 4096)));
    context.Eip = returnAddress;
    context.Esp += 4 + 16; // stdcall: the callee removes its four arguments
    context.Eax = IDOK;
    SetThreadContext(thread, &context);
}

// Notes the lookup of an engine entry point, then lets GetProcAddress run: the breakpoint is
// lifted for one instruction and set again at the single step.
void NoteLookup(Watch& watch, HANDLE thread, CONTEXT& context) {
    uint32_t name = ReadRemoteWord(watch.process, context.Esp + 8);
    if (name >= 0x10000) {
        std::string text = ReadRemoteText(watch.process, name, 256);
        // The engine's entry points, and the plugin's main that the game process looks up.
        bool watched = text == "main";
        for (const char* entry : EngineExportNames) {
            watched = watched || text == entry;
        }
        if (watched) {
            WriteLog("debugger: lookup " + text);
        }
    }
    Disarm(watch.process, watch.getProcAddress);
    context.Eip = static_cast<DWORD>(watch.getProcAddress.address);
    context.EFlags |= 0x100; // trap flag: one instruction, then a single-step event
    SetThreadContext(thread, &context);
    watch.stepping = &watch.getProcAddress;
}

// Sets each breakpoint once its library is mapped in the game process: user32 arrives with
// the plugin, after the process has started.
void ArmWhenMapped(Watch& watch) {
    if (!watch.started) {
        return;
    }
    if (!watch.messageBox.armed) {
        Arm(watch.process, watch.messageBox);
    }
    if (!watch.getProcAddress.armed) {
        Arm(watch.process, watch.getProcAddress);
    }
}

DWORD OnException(Watch& watch, const DEBUG_EVENT& event) {
    const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
    uintptr_t at = reinterpret_cast<uintptr_t>(record.ExceptionAddress);
    if (record.ExceptionCode == EXCEPTION_SINGLE_STEP && watch.stepping) {
        Arm(watch.process, *watch.stepping);
        watch.stepping = NULL;
        return DBG_CONTINUE;
    }
    if (record.ExceptionCode != EXCEPTION_BREAKPOINT) {
        if (!event.u.Exception.dwFirstChance) {
            char line[80];
            snprintf(line, sizeof line, "debugger: crash 0x%08lx at 0x%08lx", record.ExceptionCode,
                     static_cast<unsigned long>(at));
            WriteLog(line);
        }
        return DBG_EXCEPTION_NOT_HANDLED;
    }
    if (!watch.started) {
        // The loader's own breakpoint, before the game's code runs.
        watch.started = true;
        ArmWhenMapped(watch);
        return DBG_CONTINUE;
    }
    if (at != watch.messageBox.address && at != watch.getProcAddress.address) {
        return DBG_EXCEPTION_NOT_HANDLED;
    }
    HANDLE thread = OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, event.dwThreadId);
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    GetThreadContext(thread, &context);
    if (at == watch.messageBox.address) {
        AnswerMessageBox(watch, thread, context);
    } else {
        NoteLookup(watch, thread, context);
    }
    CloseHandle(thread);
    return DBG_CONTINUE;
}

void OnDebugString(Watch& watch, const OUTPUT_DEBUG_STRING_INFO& info) {
    std::string text(info.nDebugStringLength, '\0');
    SIZE_T got = 0;
    ReadProcessMemory(watch.process, info.lpDebugStringData, &text[0], text.size(), &got);
    text.resize(got);
    if (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    WriteLog("debugger: output " + Quote(text));
}

int RunWatched(const std::wstring& commandLine, const wchar_t* directory, DWORD timeoutSeconds) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = Log;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child = {};
    std::wstring line = commandLine;
    if (!CreateProcessW(NULL, &line[0], NULL, NULL, TRUE, DEBUG_ONLY_THIS_PROCESS, NULL, directory,
                        &startup, &child)) {
        fprintf(stderr, "host: cannot start the game process (error %lu)\n", GetLastError());
        return 120;
    }
    HMODULE user32 = LoadLibraryA("user32.dll");
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    Watch watch = {};
    watch.process = child.hProcess;
    watch.messageBox.address = reinterpret_cast<uintptr_t>(GetProcAddress(user32, "MessageBoxA"));
    watch.getProcAddress.address =
        reinterpret_cast<uintptr_t>(GetProcAddress(kernel32, "GetProcAddress"));

    DWORD deadline = GetTickCount() + timeoutSeconds * 1000;
    for (;;) {
        DEBUG_EVENT event = {};
        if (!WaitForDebugEvent(&event, 500)) {
            if (static_cast<int>(GetTickCount() - deadline) > 0) {
                WriteLog("debugger: timeout");
                TerminateProcess(child.hProcess, 121);
            }
            continue;
        }
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case EXCEPTION_DEBUG_EVENT:
            status = OnException(watch, event);
            break;
        case OUTPUT_DEBUG_STRING_EVENT:
            OnDebugString(watch, event.u.DebugString);
            break;
        case LOAD_DLL_DEBUG_EVENT: {
            char head[48];
            snprintf(head, sizeof head, "debugger: load 0x%08lx ",
                     static_cast<unsigned long>(
                         reinterpret_cast<uintptr_t>(event.u.LoadDll.lpBaseOfDll)));
            WriteLog(head + FileNameOf(event.u.LoadDll.hFile));
            ArmWhenMapped(watch);
            if (event.u.LoadDll.hFile) {
                CloseHandle(event.u.LoadDll.hFile);
            }
            break;
        }
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile) {
                CloseHandle(event.u.CreateProcessInfo.hFile);
            }
            break;
        case EXIT_PROCESS_DEBUG_EVENT: {
            DWORD code = event.u.ExitProcess.dwExitCode;
            WriteLog("debugger: exit " + std::to_string(code));
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
            CloseHandle(child.hThread);
            CloseHandle(child.hProcess);
            return static_cast<int>(code);
        }
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
}

typedef BOOL(WINAPI* EntryPointFn)(HINSTANCE, DWORD, LPVOID);
typedef void(__cdecl* ScriptMainFn)(void);

// The library's entry point, found through its PE header.
EntryPointFn EntryPointOf(HMODULE module) {
    const char* base = reinterpret_cast<const char*>(module);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return reinterpret_cast<EntryPointFn>(
        const_cast<char*>(base + nt->OptionalHeader.AddressOfEntryPoint));
}

// Text for the log: UTF-8, so a path in any language shows whole.
std::string Utf8(const wchar_t* text) {
    char bytes[4096] = "";
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
    return bytes;
}

int RunGame(const wchar_t* pluginPath, bool attachOnly) {
    std::string plugin = Utf8(pluginPath);
    HMODULE module = LoadLibraryW(pluginPath);
    if (!module) {
        printf("host: cannot load %s (error %lu)\n", plugin.c_str(), GetLastError());
        return 101;
    }
    printf("host: loaded %s at 0x%08lx\n", plugin.c_str(),
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(module)));
    fflush(stdout);
    if (attachOnly) {
        EntryPointFn entry = EntryPointOf(module);
        const DWORD reasons[] = {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH};
        for (DWORD reason : reasons) {
            BOOL result = entry(reinterpret_cast<HINSTANCE>(module), reason, NULL);
            printf("host: entry reason %lu -> %d\n", reason, result);
        }
        fflush(stdout);
        return 0;
    }
    ScriptMainFn scriptMain =
        reinterpret_cast<ScriptMainFn>(reinterpret_cast<void*>(GetProcAddress(module, "main")));
    if (!scriptMain) {
        printf("host: %s exports no main\n", plugin.c_str());
        return 103;
    }
    scriptMain();
    printf("host: main returned, which it never should\n");
    return 102;
}

int Usage() {
    fprintf(stderr, "usage: host.exe [--log FILE] [--cwd DIR] [--timeout SECONDS] "
                    "[--attach-only] PLUGIN\n");
    return 2;
}

} // namespace

// Arguments come as UTF-16, so a plugin in a folder named in any language is loaded by its
// real path.
int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc == 4 && wcscmp(argv[1], L"--game") == 0) {
        return RunGame(argv[3], wcscmp(argv[2], L"attach") == 0);
    }
    const wchar_t* logPath = NULL;
    const wchar_t* directory = NULL;
    const wchar_t* plugin = NULL;
    DWORD timeoutSeconds = 120;
    bool attachOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--log" && i + 1 < argc) {
            logPath = argv[++i];
        } else if (arg == L"--cwd" && i + 1 < argc) {
            directory = argv[++i];
        } else if (arg == L"--timeout" && i + 1 < argc) {
            timeoutSeconds = wcstoul(argv[++i], NULL, 10);
        } else if (arg == L"--attach-only") {
            attachOnly = true;
        } else if (!plugin && arg[0] != L'-') {
            plugin = argv[i];
        } else {
            return Usage();
        }
    }
    if (!plugin) {
        return Usage();
    }

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    if (logPath) {
        Log = CreateFileW(logPath, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, NULL);
        if (Log == INVALID_HANDLE_VALUE) {
            fprintf(stderr, "host: cannot create %s (error %lu)\n", Utf8(logPath).c_str(),
                    GetLastError());
            return 2;
        }
    } else {
        Log = GetStdHandle(STD_OUTPUT_HANDLE);
    }
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(NULL, self, MAX_PATH);
    std::wstring commandLine = std::wstring(L"\"") + self + L"\" --game " +
                               (attachOnly ? L"attach" : L"run") + L" \"" + plugin + L"\"";
    return RunWatched(commandLine, directory, timeoutSeconds);
}
