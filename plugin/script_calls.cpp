// The script call layer over the engine's Nativecall, BSString and debugger output.
#include "plugin/script_calls.h"

#include <stdio.h>

// Passes script-function calls to the engine through one shared argument block. The Game, Actor,
// Form and Debug wrappers name a function and go through CallNative1 or CallNative2, which fill
// the slots, set the count, let CallNative hand the block to EngineApi and read the result back.
// EngineApi must be bound before any of them is used.
NativeArgBlock NativeArgs = {};
char ConsoleBuffer[100] = {};

void ResetPlugin() {
    PluginModule = NULL;
    EngineApi = EngineEntryPoints();
    NativeArgs = NativeArgBlock();
    ConsoleBuffer[0] = '\0';
}

void CallNative(const char* className, const char* functionName) {
    EngineApi.Nativecall(className, functionName, NativeArgs.count, NativeArgs.slots,
                         &NativeArgs.result);
}

uint32_t CallNative1(const char* className, const char* functionName, uint32_t first) {
    NativeArgs.slots[0] = first;
    NativeArgs.count = 1;
    CallNative(className, functionName);
    return NativeArgs.result;
}

uint32_t CallNative2(const char* className, const char* functionName, uint32_t first,
                     uint32_t second) {
    NativeArgs.slots[0] = first;
    NativeArgs.slots[1] = second;
    NativeArgs.count = 2;
    CallNative(className, functionName);
    return NativeArgs.result;
}

uint32_t CallNative2(const char* className, const char* functionName, uint32_t first, bool second) {
    // The cast picks the integer overload; a plain int would convert equally well to uint32_t and
    // bool, and the call would be ambiguous.
    return CallNative2(className, functionName, first, static_cast<uint32_t>(second ? 1 : 0));
}

ScriptObject Game::GetPlayer() {
    return CallNative1("Game", "GetPlayer", 0);
}

ScriptObject Actor::GetEquippedWeapon(ScriptObject actor, bool leftHand) {
    return CallNative2("Actor", "GetEquippedWeapon", actor, leftHand);
}

ScriptObject Actor::GetEquippedSpell(ScriptObject actor, uint32_t source) {
    return CallNative2("Actor", "GetEquippedSpell", actor, source);
}

ScriptObject Actor::GetEquippedShield(ScriptObject actor) {
    return CallNative1("Actor", "GetEquippedShield", actor);
}

FormId Form::GetFormID(ScriptObject form) {
    return CallNative1("Form", "GetFormID", form);
}

void Debug::Notification(const BSString* handle) {
    // The engine wants the address of the handle variable, not the handle itself.
    uint32_t handleAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
    // Slot 0 is filled with 0, as in GetPlayer, which puts the address in slot 1.
    CallNative2("Debug", "Notification", 0, handleAddress);
}

void ShowNotification(const char* format, ...) {
    char text[NotificationCapacity];
    FORMAT_ARGUMENTS(text, format);

    OutputDebugStringA(text);
    BSString handle = EngineApi.BSString_Create(text);
    Debug::Notification(&handle);
    // The handle is freed only after the call returns, because the engine reads it through the
    // address of this local variable.
    EngineApi.BSString_Free(handle);
}
