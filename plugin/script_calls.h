// Calls into the host game through the engine: script functions, notifications and the
// shared console command buffer.
#pragma once

#include <stdint.h>

#include "base/plugin_base.h"
#include "plugin/engine_api.h"

// The argument block every script-function call goes through.
struct NativeArgBlock {
    uint32_t count;
    uint32_t slots[32];
    uint32_t result;
};

// Shared by all script-function calls, one at a time; never reset while the plugin runs.
extern NativeArgBlock NativeArgs;
// Holds the text of the console command being run; each command overwrites it.
extern char ConsoleBuffer[100];
// The plugin room as at load: no module, no engine bound, the shared blocks empty (tests).
void ResetPlugin();

// Calls the script function with NativeArgs as they stand; the answer is left in NativeArgs.result.
void CallNative(const char* className, const char* functionName);
// One-argument call: slot 0, count 1; returns the result the engine stored during this call.
uint32_t CallNative1(const char* className, const char* functionName, uint32_t first);
// Two-argument call, integer form: slots 0 and 1 as given, count 2.
uint32_t CallNative2(const char* className, const char* functionName, uint32_t first,
                     uint32_t second);
// Two-argument call, boolean form: slot 1 holds 1 for true and 0 for false.
uint32_t CallNative2(const char* className, const char* functionName, uint32_t first, bool second);

namespace Game {
// The player's script object.
ScriptObject GetPlayer();
} // namespace Game

namespace Actor {
// The weapon in the left hand (leftHand true) or the right hand (false); 0 when none.
ScriptObject GetEquippedWeapon(ScriptObject actor, bool leftHand);
// The spell from source 0 (left hand) or 1 (right hand): the opposite way to the weapon.
ScriptObject GetEquippedSpell(ScriptObject actor, uint32_t source);
// The equipped shield; 0 when none.
ScriptObject GetEquippedShield(ScriptObject actor);
} // namespace Actor

namespace Form {
// The form identifier of a weapon, shield or spell.
FormId GetFormID(ScriptObject form);
} // namespace Form

namespace Debug {
// Shows the engine string whose handle the given variable holds.
void Notification(const BSString* handle);
} // namespace Debug

// The most a notification carries, with its NUL: a longer text is cut short (and counted).
const size_t NotificationCapacity = 1024;
// Shows the formatted text in game and sends it unchanged to the debugger output.
void ShowNotification(const char* format, ...) PRINTF_STYLE(1, 2);
