// What players are told about their settings: the settings check, the names of key codes,
// the lines that the game's log and TandrelCheck.exe both print, and the report at the start
// of the script.
#pragma once

#include <stddef.h>

#include "plugin/plugin_base.h"
#include "settings/settings_file.h"

// How much a finding of the settings check matters: the plugin cannot do its work until a
// player fixes it, or it is worth knowing.
enum FindingSeverity { FindingMustFix, FindingNote };
struct SettingsFinding {
    FindingSeverity severity;
    int line;         // the line it concerns, from 1; 0 for the file as a whole
    char summary[64]; // a few words for the in-game notification
    char text[448];   // what is wrong and what to do, UTF-8
};
const int SettingsFindingCapacity = 40;
// What the settings check found in one file.
struct SettingsReport {
    bool found; // the file exists and could be read
    int findingCount;
    int findingsLeftOut; // beyond the capacity
    SettingsFinding findings[SettingsFindingCapacity];
    int pairBlockShift; // lines the pair lines stand off their slot lines as one block; 0: not so
    int hotkeys[2][4];  // as read: [HotkeyAction][pair - 1]
    FormId pairs[4][2]; // as a recall sends them: [pair - 1][HandSide]
};

// Looks at the settings file at path once, through the writer's view of its lines and the
// hotkeys' reader, and lists what a player should know. The report is large: the caller
// provides it.
void CheckSettingsFile(const wchar_t* path, SettingsReport* report);
// Whether Tandrel.asi stands beside the settings file at path: a finding of the given severity
// when it does not (the checker's: the plugin reads only the file beside it).
void CheckPluginBeside(const wchar_t* path, FindingSeverity severity, SettingsReport* report);
// The first finding a player must fix; NULL when there is none.
const SettingsFinding* FirstMustFix(const SettingsReport& report);
// One finding as a line of text: "must fix: line 222: ..." or "note: ...".
void FormatFinding(const SettingsFinding& finding, char* text, size_t size);

// What became of a repair of moved pair lines.
enum RepairOutcome { RepairDone, RepairNotNeeded, RepairRefused };
// Puts pair lines that moved as one block back on their slot lines by adding or removing the
// empty lines nearest above them, after a backup beside the file (Tandrel.ini.bak, never one
// overwritten), through the same safe replace as the plugin's. Every other byte stays. Where
// that would take more than empty lines, or the lines are no block that moved, it changes
// nothing. message says what was done or why not.
RepairOutcome RepairPairLines(const wchar_t* path, char* message, size_t size);

// "settings check: nothing to fix, 2 notes", "settings check: 1 thing to fix".
void DescribeSummary(const SettingsReport& report, char* text, size_t size);
// Receives the report's lines one at a time, UTF-8 without a line end.
typedef void (*ReportLineSink)(void* context, const char* line);
// The report as lines a player reads: each finding, the eight hotkeys with the key each code
// stands for, the stored pairs and the summary. The log and the checker print these same lines.
void DescribeReport(const SettingsReport& report, ReportLineSink sink, void* context);

// A virtual-key code's name as the keyboard shows it ("Numpad 6", "F5", "A"); "key 0xNN" for
// a code with no common name, "no key" for 0.
void VirtualKeyName(uint8_t code, char* name, size_t size);
// The virtual-key code of a key name a player wrote ("K", "F5", "Numpad 6", "Space", any case);
// 0 for no name it knows.
int VirtualKeyCodeOf(const char* text, size_t length);

// Starts Tandrel.log, checks the settings file and logs what it found; when a player must fix
// something, one notification names it.
void ReportSettingsAtStart();

// What the script knows of the settings file between checks: when it was last written, and
// what a player had to fix then, so an edit during play is checked again and only what is new
// is shown.
struct SettingsWatch {
    unsigned passes;
    bool exists;
    FILETIME lastWrite;
    int mustFixCount;
    uint32_t mustFix[SettingsFindingCapacity]; // a hash of each must-fix finding's text
};
extern SettingsWatch SettingsFileWatch;
// How often, in passes of the hotkey loop, the settings file's write time is looked at.
const unsigned SettingsWatchPasses = 50;
// Called on every pass: every SettingsWatchPasses passes, checks the file again if it was
// written since the last check (CheckSettingsIfEdited).
void FollowSettingsEdits();
// When the file was written since the last check: checks it again, logs the findings, and
// shows one notification when something must be fixed that was not before.
void CheckSettingsIfEdited();
// After the plugin's own store: the file's new write time is no edit of the player's.
void NoteOwnSettingsWrite();
// What the check at start found, as the watch's starting point.
void RememberSettingsCheck(const SettingsReport& report);
