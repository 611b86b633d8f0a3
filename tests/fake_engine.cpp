/*
 * Stands in for the game engine by binding the plugin's entry points to functions that log each
 * call. InstallFakeEngine has to run before each test, since the logs, the string table and the
 * answer are globals that carry over. Text given to FakeCreate is stored under its handle, where
 * FakeNativecall looks it up for a notification.
 */
#include "fake_engine.h"

#include <windows.h>

#include <map>

#include "plugin/engine_api.h"
#include "plugin/script_calls.h"

std::vector<FakeNativeCall> FakeNativeCalls;
std::vector<std::string> FakeEngineEvents;
std::function<uint32_t(const FakeNativeCall&)> FakeAnswer;
uint32_t FakeNextStringHandle = 1;
std::vector<std::string> DebugOutput;
// The engine room leaves the download address to the program that links it.
const char EngineDownloadPage[] = "https://example.com/unit-test/";

namespace {

std::map<uint32_t, std::string> Strings;

void __cdecl FakeNativecall(const char* className, const char* functionName, uint32_t count,
                            uint32_t* args, uint32_t* result) {
    FakeNativeCall call = {};
    call.function = std::string(className) + "." + functionName;
    call.count = count;
    // All 32 slots are copied whatever count says, so args must point to at least 32 readable
    // values.
    for (int i = 0; i < 32; ++i) {
        call.slots[i] = args[i];
    }
    call.resultOnEntry = *result;
    if (call.function == "Debug.Notification") {
        // The argument slot holds the address of the handle, not the handle itself; an unknown
        // handle yields an empty text.
        call.notificationText = Strings[*reinterpret_cast<const uint32_t*>(args[1])];
    }
    FakeNativeCalls.push_back(call);
    FakeEngineEvents.push_back("call " + call.function);
    *result = FakeAnswer ? FakeAnswer(call) : 0;
}

void __cdecl FakeExecuteConsoleCommand(const char* command, uint32_t ref) {
    char target[16];
    snprintf(target, sizeof target, "0x%x", ref);
    FakeEngineEvents.push_back("console " + std::string(command) + " " + target);
}

void __cdecl FakeWaitMs(uint32_t ms) {
    FakeEngineEvents.push_back("wait " + std::to_string(ms));
}

uint32_t __cdecl FakeCreate(const char* text) {
    uint32_t handle = FakeNextStringHandle++;
    Strings[handle] = text;
    FakeEngineEvents.push_back("create " + std::to_string(handle) + " " + text);
    return handle;
}

// The text stays in Strings, so a notification that uses a freed handle still finds it; only the
// event order shows the early free.
void __cdecl FakeFree(uint32_t handle) {
    FakeEngineEvents.push_back("free " + std::to_string(handle));
}

// Four entry points share this, so the event doesn't tell which was called.
void __cdecl FakeUncalled(void) {
    FakeEngineEvents.push_back("uncalled");
}
void __cdecl FakeRegister(HMODULE) {
    FakeEngineEvents.push_back("register");
}

// OutputDebugStringA raises an exception that a vectored handler sees before the system
// passes the text on to a debugger.
LONG CALLBACK CaptureDebugOutput(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
        size_t length = record->ExceptionInformation[0];
        const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        // The length counts the closing zero: "abc" arrives as 4 and 3 characters are kept.
        DebugOutput.push_back(std::string(text, length > 0 ? length - 1 : 0));
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void InstallFakeEngine() {
    // The handler lasts for the whole process; adding it again would record each text twice.
    static bool handlerAdded = false;
    if (!handlerAdded) {
        AddVectoredExceptionHandler(1, CaptureDebugOutput);
        handlerAdded = true;
    }
    FakeNativeCalls.clear();
    FakeEngineEvents.clear();
    DebugOutput.clear();
    FakeAnswer = nullptr;
    FakeNextStringHandle = 1;
    Strings.clear();
    NativeArgs = {};
    memset(ConsoleBuffer, 0, sizeof ConsoleBuffer);
    EngineApi = {FakeNativecall, FakeUncalled, FakeUncalled, FakeExecuteConsoleCommand,
                 FakeUncalled,   FakeUncalled, FakeRegister, FakeWaitMs,
                 FakeCreate,     FakeFree};
}
