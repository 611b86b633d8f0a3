// The stand-in for the script engine library: it exports what the plugin binds, simulates
// a player and what each hand holds, plays a scenario, and records every call it receives,
// in order, to a trace file (TANDREL_TRACE). With TANDREL_TIMELINE=1 it also prints the
// events a person follows to its standard output. TANDREL_SCENARIO names the scenario.
#include <windows.h>

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <map>
#include <sstream>
#include <string>
#include <type_traits>

#include "plugin/engine_api.h"
#include "stand_in_game/engine/scenario.h"
#include "stand_in_game/quote.h"

namespace {

const uint32_t PlayerHandle = 0x00ff0014;
const uint32_t RunawayPassLimit = 1000000;

Scenario Script;
bool HaveScenario = false;
std::vector<bool> StepDone; // one flag a step: each is played once
FILE* TraceFile = nullptr;
bool ShowTimeline = false;
uint32_t Now = 0;
uint32_t Pass = 1;
BYTE Keys[256] = {};
int Holding[2][3] = {{-1, -1, -1}, {-1, -1, -1}}; // [hand][slot]: object index or -1
std::map<uint32_t, std::string> Strings;
uint32_t NextString = 1;
std::wstring SettingsPath;
std::vector<std::string> SettingsLines;
HMODULE EngineModule = NULL;
uint32_t PendingLockMs = 0;  // a hold that begins at the next form identifier lookup
std::vector<HANDLE> Holders; // the other programs holding the settings file

void Record(bool onTimeline, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One event: to the trace, and to the timeline when a person would want to see it.
void Record(bool onTimeline, const char* format, ...) {
    // Room for two quoted settings lines of a few thousand characters each.
    char text[16384];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (TraceFile) {
        fprintf(TraceFile, "t=%u p=%u %s\n", Now, Pass, text);
        fflush(TraceFile);
    }
    if (ShowTimeline && onTimeline) {
        printf("%9.3f s  pass %-3u  %s\n", Now / 1000.0, Pass, text);
        fflush(stdout);
    }
}

std::string ObjectText(int index) {
    if (index < 0) {
        return "none";
    }
    const GameObject& object = Script.objects[index];
    char text[160];
    snprintf(text, sizeof text, "%s (handle 0x%08x, form %u = 0x%x)", object.name.c_str(),
             object.handle, object.formId, object.formId);
    return text;
}

std::vector<std::string> ReadLines(const std::wstring& path) {
    std::vector<std::string> lines;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) {
        return lines;
    }
    std::string text;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    fclose(file);
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// Records each line of the settings file that changed since the last look.
void NoteSettingsChanges() {
    if (SettingsPath.empty()) {
        return;
    }
    std::vector<std::string> now = ReadLines(SettingsPath);
    for (size_t i = 0; i < now.size() || i < SettingsLines.size(); ++i) {
        std::string before = i < SettingsLines.size() ? SettingsLines[i] : "";
        std::string after = i < now.size() ? now[i] : "";
        if (before != after) {
            Record(true, "setting-line %u %s -> %s", static_cast<unsigned>(i + 1),
                   Quote(before).c_str(), Quote(after).c_str());
        }
    }
    SettingsLines = now;
}

// A hand edit: the first line "KEY=..." gets the new value, as a player's editor would.
void EditSetting(const Step& step) {
    std::vector<std::string> lines = ReadLines(SettingsPath);
    for (std::string& line : lines) {
        if (line.compare(0, step.key.size() + 1, step.key + "=") == 0) {
            line = step.key + "=" + step.value;
            if (FILE* file = _wfopen(SettingsPath.c_str(), L"wb")) {
                for (const std::string& kept : lines) {
                    fprintf(file, "%s\r\n", kept.c_str());
                }
                fclose(file);
            }
            Record(true, "setting-edit %s=%s", step.key.c_str(), step.value.c_str());
            NoteSettingsChanges();
            return;
        }
    }
    Record(true, "setting-edit-failed %s: no such line (scenario line %d)", step.key.c_str(),
           step.line);
}

// The plugin's clock in a run whose scenario locks the settings file: its GetTickCount and
// Sleep come here, and time passes for it only while it sleeps. A hold of MS milliseconds
// then lasts MS of the plugin's own waiting, however busy the machine is and however long
// the holder takes to start.
DWORD PluginTicks = 0;
HANDLE LockRelease = NULL; // signals the holder of a lock to let go
HANDLE LockHolder = NULL;
DWORD LockStartedAt = 0;
DWORD LockEndsAt = 0;

DWORD WINAPI PluginGetTickCount() {
    return PluginTicks;
}

void WINAPI PluginSleep(DWORD ms) {
    PluginTicks += ms;
    if (LockRelease && static_cast<LONG>(PluginTicks - LockEndsAt) >= 0) {
        // The hold is over: the file is free before the plugin looks again.
        SetEvent(LockRelease);
        WaitForSingleObject(LockHolder, 10000);
        CloseHandle(LockRelease);
        LockRelease = NULL;
        Record(true, "settings-free again after %lu ms of the plugin's waiting",
               static_cast<unsigned long>(PluginTicks - LockStartedAt));
    }
    Sleep(0);
}

// The slot of module's import table that holds kernel32's function; nullptr if it has none.
void** KernelImportSlot(HMODULE module, const char* function) {
    char* base = reinterpret_cast<char*>(module);
    IMAGE_NT_HEADERS* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         directory.VirtualAddress && import->Name; ++import) {
        if (_stricmp(base + import->Name, "kernel32.dll") != 0) {
            continue;
        }
        auto names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            auto name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<char*>(name->Name), function) == 0) {
                return reinterpret_cast<void**>(&slots->u1.Function);
            }
        }
    }
    return nullptr;
}

void PatchPluginImport(HMODULE module, const char* function, void* replacement) {
    void** slot = KernelImportSlot(module, function);
    if (!slot) {
        Record(true, "plugin-clock-failed: the plugin imports no %s", function);
        return;
    }
    DWORD protection = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    *slot = replacement;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

// Gives the plugin the clock above when the scenario locks the settings file.
void TakePluginClock(HMODULE module) {
    bool locks = false;
    for (const Step& step : Script.steps) {
        locks = locks || step.action == Action::LockSettings;
    }
    if (!locks) {
        return;
    }
    PluginTicks = GetTickCount();
    PatchPluginImport(module, "GetTickCount", reinterpret_cast<void*>(PluginGetTickCount));
    PatchPluginImport(module, "Sleep", reinterpret_cast<void*>(PluginSleep));
}

// Starts file_holder.exe (beside this library) on the settings file and waits until it holds it;
// with release, it holds the file until release is signalled.
void StartHolder(const wchar_t* share, uint32_t ms, HANDLE* release = nullptr) {
    wchar_t holder[MAX_PATH] = L"";
    GetModuleFileNameW(EngineModule, holder, MAX_PATH);
    wchar_t* lastBackslash = wcsrchr(holder, L'\\');
    if (lastBackslash) {
        wcscpy(lastBackslash + 1, L"file_holder.exe");
    }
    wchar_t event[64];
    swprintf(event, 64, L"TandrelHolder-%lu-%u", GetCurrentProcessId(),
             static_cast<unsigned>(Holders.size()));
    HANDLE held = CreateEventW(NULL, TRUE, FALSE, event);
    std::wstring command = L"\"" + std::wstring(holder) + L"\" \"" + SettingsPath + L"\" " + share +
                           L" " + std::to_wstring(ms) + L" " + event;
    if (release) {
        wchar_t releaseName[64];
        swprintf(releaseName, 64, L"TandrelRelease-%lu-%u", GetCurrentProcessId(),
                 static_cast<unsigned>(Holders.size()));
        *release = CreateEventW(NULL, TRUE, FALSE, releaseName);
        command += L" " + std::wstring(releaseName);
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(NULL, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        Record(true, "settings-holder-failed error %lu", GetLastError());
        CloseHandle(held);
        return;
    }
    WaitForSingleObject(held, 10000);
    CloseHandle(held);
    CloseHandle(process.hThread);
    Holders.push_back(process.hProcess);
    Record(true, "settings-held by another program, sharing %ls, for %u ms", share, ms);
}

// The lock of the scenario, from now to ms later on the plugin's clock.
void StartLock(uint32_t ms) {
    StartHolder(L"none", ms, &LockRelease);
    LockHolder = Holders.empty() ? NULL : Holders.back();
    LockStartedAt = PluginTicks;
    LockEndsAt = PluginTicks + ms;
}

[[noreturn]] void EndRun(const char* why, UINT exitCode) {
    for (HANDLE holder : Holders) {
        TerminateProcess(holder, 0);
        WaitForSingleObject(holder, 5000);
    }
    NoteSettingsChanges();
    Record(true, "%s", why);
    if (TraceFile) {
        fclose(TraceFile);
        TraceFile = nullptr;
    }
    ExitProcess(exitCode);
}

const char* const HandNames[] = {"left", "right"};
const char* const SlotNames[] = {"weapon", "shield", "spell"};

void Apply(const Step& step) {
    switch (step.action) {
    case Action::Hold:
    case Action::Release:
        for (uint8_t code : step.keys) {
            Keys[code] = step.action == Action::Hold ? 0x80 : 0;
            Record(true, "key-%s %u", step.action == Action::Hold ? "down" : "up", code);
        }
        SetKeyboardState(Keys);
        break;
    case Action::Equip:
        Holding[static_cast<int>(step.hand)][static_cast<int>(step.slot)] = step.object;
        Record(true, "holds %s %s %s", HandNames[static_cast<int>(step.hand)],
               SlotNames[static_cast<int>(step.slot)], ObjectText(step.object).c_str());
        break;
    case Action::Setting:
        EditSetting(step);
        break;
    case Action::ViewSettings:
        StartHolder(L"read-write", 3600000);
        break;
    case Action::LockSettings:
        PendingLockMs = step.ms;
        break;
    case Action::End:
        EndRun("end", 0);
    }
}

// Plays every step that is due, in file order: pass steps up to the current pass, time
// steps up to now.
void PlayDueSteps() {
    StepDone.resize(Script.steps.size());
    for (size_t i = 0; i < Script.steps.size(); ++i) {
        const Step& step = Script.steps[i];
        bool due = step.trigger == Trigger::Pass ? step.when <= Pass : step.when <= Now;
        if (due && !StepDone[i]) {
            StepDone[i] = true;
            Apply(step);
        }
    }
}

// Moves the clock on to until, stopping at each time step on the way.
void AdvanceClock(uint32_t until) {
    for (;;) {
        bool found = false;
        uint32_t next = until;
        for (size_t i = 0; i < Script.steps.size(); ++i) {
            const Step& step = Script.steps[i];
            if (step.trigger == Trigger::Time && !StepDone[i] && step.when <= next) {
                next = step.when;
                found = true;
            }
        }
        if (!found) {
            break;
        }
        Now = next > Now ? next : Now;
        PlayDueSteps();
    }
    Now = until;
}

// The game's side of "equipitem ID 1 Left|Right" and "equipspell ID left|right": an object
// of the right kind with that identifier goes into the hand, in place of what it held; any
// other command changes nothing.
void EquipByConsole(const char* command) {
    char hand[8] = "";
    unsigned int formId = 0;
    int count = 0;
    bool item = sscanf(command, "equipitem %x %d %7s", &formId, &count, hand) == 3 && count == 1;
    bool spell = !item && sscanf(command, "equipspell %x %7s", &formId, hand) == 2;
    int handIndex = _stricmp(hand, "left") == 0 ? 0 : _stricmp(hand, "right") == 0 ? 1 : -1;
    if ((!item && !spell) || handIndex < 0) {
        return;
    }
    for (size_t i = 0; i < Script.objects.size(); ++i) {
        const GameObject& object = Script.objects[i];
        bool fits = spell ? object.kind == HandSlot::Spell
                          : object.kind == HandSlot::Weapon ||
                                (object.kind == HandSlot::Shield && handIndex == 0);
        if (object.formId != formId || !fits) {
            continue;
        }
        int* slots = Holding[handIndex];
        slots[0] = slots[1] = slots[2] = -1;
        slots[static_cast<int>(object.kind)] = static_cast<int>(i);
        Record(true, "holds %s %s %s (by console)", HandNames[handIndex],
               SlotNames[static_cast<int>(object.kind)], ObjectText(static_cast<int>(i)).c_str());
        return;
    }
}

uint32_t HeldObject(Hand hand, HandSlot slot) {
    int index = Holding[static_cast<int>(hand)][static_cast<int>(slot)];
    return index < 0 ? 0 : Script.objects[index].handle;
}

uint32_t FormIdOf(uint32_t handle) {
    for (const GameObject& object : Script.objects) {
        if (object.handle == handle) {
            return object.formId;
        }
    }
    return 0;
}

bool Readable(uint32_t address) {
    MEMORY_BASIC_INFORMATION info = {};
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_WRITECOPY;
    return address >= 0x10000 &&
           VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) &&
           info.State == MEM_COMMIT && (info.Protect & readable) && !(info.Protect & PAGE_GUARD);
}

// What the game's script function answers.
uint32_t Answer(const std::string& function, uint32_t count, const uint32_t* args) {
    uint32_t first = count > 0 ? args[0] : 0;
    uint32_t second = count > 1 ? args[1] : 0;
    if (function == "Game.GetPlayer") {
        return PlayerHandle;
    }
    if (first != PlayerHandle && function.compare(0, 6, "Actor.") == 0) {
        return 0;
    }
    if (function == "Actor.GetEquippedWeapon") {
        return second == 1   ? HeldObject(Hand::Left, HandSlot::Weapon)
               : second == 0 ? HeldObject(Hand::Right, HandSlot::Weapon)
                             : 0;
    }
    if (function == "Actor.GetEquippedShield") {
        return HeldObject(Hand::Left, HandSlot::Shield);
    }
    if (function == "Actor.GetEquippedSpell") {
        return second == 0   ? HeldObject(Hand::Left, HandSlot::Spell)
               : second == 1 ? HeldObject(Hand::Right, HandSlot::Spell)
                             : 0;
    }
    if (function == "Form.GetFormID") {
        if (PendingLockMs) {
            StartLock(PendingLockMs);
            PendingLockMs = 0;
        }
        return FormIdOf(first);
    }
    if (function == "Debug.Notification") {
        if (!Readable(second)) {
            Record(true, "notification-bad-handle-address 0x%x", second);
            return 0;
        }
        uint32_t handle = *reinterpret_cast<const uint32_t*>(second);
        auto text = Strings.find(handle);
        Record(true, "notification %s",
               text == Strings.end() ? "<unknown string handle>" : Quote(text->second).c_str());
    }
    return 0;
}

void LoadScenarioFromEnvironment() {
    char path[MAX_PATH] = "";
    if (!GetEnvironmentVariableA("TANDREL_SCENARIO", path, sizeof path)) {
        return;
    }
    std::string error;
    if (!LoadScenario(path, Script, error)) {
        fprintf(stderr, "scenario %s: %s\nThe plugin was not run.\n", path, error.c_str());
        fflush(stderr);
        ExitProcess(2);
    }
    HaveScenario = true;
}

} // namespace

extern "C" {

void __cdecl Nativecall(const char* className, const char* functionName, uint32_t count,
                        uint32_t* args, uint32_t* result) {
    PlayDueSteps();
    std::string function = std::string(className) + "." + functionName;
    std::string slots;
    for (uint32_t i = 0; i < count && i < 32; ++i) {
        char slot[16];
        snprintf(slot, sizeof slot, "%s0x%x", i ? "," : "", args[i]);
        slots += slot;
    }
    uint32_t answer = Answer(function, count, args);
    *result = answer;
    Record(false, "call %s count=%u args=%s result=0x%x", function.c_str(), count, slots.c_str(),
           answer);
}

void __cdecl ExecuteConsoleCommand(const char* command, uint32_t ref) {
    PlayDueSteps();
    Record(true, "console %s target=0x%08x%s", Quote(command).c_str(), ref,
           ref == PlayerHandle ? " (player)" : "");
    if (ref == PlayerHandle) {
        EquipByConsole(command);
    }
}

void __cdecl RegisterPlugin(HMODULE module) {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(module, path, MAX_PATH);
    char shown[3 * MAX_PATH] = "";
    WideCharToMultiByte(CP_UTF8, 0, path, -1, shown, sizeof shown, NULL, NULL);
    Record(true, "register 0x%08lx %s",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(module)), Quote(shown).c_str());
    wchar_t* lastBackslash = wcsrchr(path, L'\\');
    if (lastBackslash) {
        lastBackslash[1] = L'\0';
        SettingsPath = std::wstring(path) + L"Tandrel.ini";
        SettingsLines = ReadLines(SettingsPath);
    }
    TakePluginClock(module);
}

void __cdecl WaitMs(uint32_t ms) {
    PlayDueSteps();
    Record(true, "wait %u", ms);
    NoteSettingsChanges();
    if (!HaveScenario) {
        EndRun("end (no scenario given)", 0);
    }
    AdvanceClock(Now + ms);
    if (ms == 0 && ++Pass > RunawayPassLimit) {
        EndRun("runaway: the scenario's end never came", 3);
    }
    PlayDueSteps();
}

uint32_t __cdecl BSString_Create(const char* text) {
    PlayDueSteps();
    uint32_t handle = NextString++;
    Strings[handle] = text;
    Record(false, "string-create %u %s", handle, Quote(text).c_str());
    return handle;
}

void __cdecl BSString_Free(uint32_t handle) {
    bool known = Strings.erase(handle) == 1;
    Record(false, "string-free %u%s", handle, known ? "" : " (unknown handle)");
}

// Required by the plugin, never called by it: a call shows up in the trace.
void __cdecl Obscriptcall(void) {
    Record(true, "uncalled Obscriptcall");
}
void __cdecl GetPlayerObjectHandle(void) {
    Record(true, "uncalled GetPlayerObjectHandle");
}
void __cdecl GetConsoleSelectedRef(void) {
    Record(true, "uncalled GetConsoleSelectedRef");
}
void __cdecl dyn_cast(void) {
    Record(true, "uncalled dyn_cast");
}

} // extern "C"

// The stand-in and the plugin share one set of signatures.
static_assert(std::is_same<decltype(&Nativecall), NativecallFn>::value, "Nativecall");
static_assert(std::is_same<decltype(&ExecuteConsoleCommand), ExecuteConsoleCommandFn>::value,
              "ExecuteConsoleCommand");
static_assert(std::is_same<decltype(&RegisterPlugin), RegisterPluginFn>::value, "RegisterPlugin");
static_assert(std::is_same<decltype(&WaitMs), WaitMsFn>::value, "WaitMs");
static_assert(std::is_same<decltype(&BSString_Create), BSStringCreateFn>::value, "BSString_Create");
static_assert(std::is_same<decltype(&BSString_Free), BSStringFreeFn>::value, "BSString_Free");
static_assert(std::is_same<decltype(&dyn_cast), UncalledEngineFn>::value, "dyn_cast");

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) {
        return TRUE;
    }
    EngineModule = module;
    char path[MAX_PATH] = "";
    if (GetEnvironmentVariableA("TANDREL_TRACE", path, sizeof path)) {
        TraceFile = fopen(path, "wb");
    }
    char flag[8] = "";
    ShowTimeline = GetEnvironmentVariableA("TANDREL_TIMELINE", flag, sizeof flag) && flag[0] == '1';
    LoadScenarioFromEnvironment();
    return TRUE;
}
