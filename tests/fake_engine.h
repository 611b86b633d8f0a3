// An engine made of functions inside the test program, for tests that link the plugin's code
// directly: it records every call and answers script functions as a test tells it.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

struct FakeNativeCall {
    std::string function; // "Class.Function"
    uint32_t count;
    uint32_t slots[32];
    uint32_t resultOnEntry;
    std::string notificationText; // for Debug.Notification: the text behind the handle
};

// Every Nativecall, in order.
extern std::vector<FakeNativeCall> FakeNativeCalls;
// Every call of any entry point, in order, as short texts ("create 1 text", "free 1",
// "call Form.GetFormID", "console text 0x14", "wait 500").
extern std::vector<std::string> FakeEngineEvents;
// The answer to a script function; by default 0.
extern std::function<uint32_t(const FakeNativeCall&)> FakeAnswer;
// The handle BSString_Create gives next.
extern uint32_t FakeNextStringHandle;
// Each text sent to the debugger output, in order.
extern std::vector<std::string> DebugOutput;

// Puts the plugin's engine state back to load time and binds the entry points to the fake.
void InstallFakeEngine();
