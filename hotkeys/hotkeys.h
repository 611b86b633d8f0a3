// The plugin's script: the hotkey loop, the recall of a pair, the capture of a pair, and the
// settings check in the game (at the start, and again after an edit during play); what the DLL,
// the benchmark and the tests call. What only the room's own files share is in
// settings_watch.h.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "diagnostics/diagnostics.h"
#include "settings/pair_slot_writer.h"
#include "settings/settings_file.h"

// Every function below that takes settings is given the settings file's path, found once at
// the start of the script (LocateSettingsFile); NULL when the plugin's folder is unknown.

// The body of the exported main: the start banner, then the hotkey loop. Never returns.
[[noreturn]] void RunScript();
// Polls the eight hotkeys forever.
[[noreturn]] void HotkeyLoop(const wchar_t* settings);
// One pass of the loop: read the hotkeys, capture at most one pair, recall each held pair,
// then give way to the engine for 0 ms.
void RunHotkeyPass(const wchar_t* settings);
// Whether the key with this virtual-key code is held right now; code 0 is never held.
bool IsKeyDown(uint8_t code);
// Stores what the player holds in each hand as the pair (1 to PairCount) and confirms it.
void CapturePair(int pair, const wchar_t* settings);
// Stores the form identifier of item at the slot line of the pair and hand of the settings
// file, keeping every other line, as one hand of a capture does. Returns whether the reader now
// reads what was stored; a write that is refused or fails leaves the file as it was and is
// logged.
bool WritePairSlot(const wchar_t* settings, ScriptObject item, int pair, HandSide side);

// Starts Tandrel.log, checks the settings file and logs what it found; when a player must fix
// something, one notification names it.
void ReportSettingsAtStart(const wchar_t* settings);

// The watch knows of the settings file between checks when it was last written, and what a
// player had to fix then, so an edit during play is checked again and only what is new is
// shown.
// How often, in passes of the hotkey loop, the settings file's write time is looked at.
const unsigned SettingsWatchPasses = 50;
// Called on every pass: every SettingsWatchPasses passes, looks at the file (WatchSettingsLook).
void WatchSettingsPass(const wchar_t* settings);
// When the file was written since the last look: checks it again, logs the findings, and
// shows one notification when something must be fixed that was not before.
void WatchSettingsLook(const wchar_t* settings);
// After the plugin's own write, stored or put back: the file's new write time is no edit of
// the player's.
void WatchSettingsOwnWrite(const wchar_t* settings);
// The hotkeys room as at load: the watch has seen nothing (tests).
void ResetHotkeys();
