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
    int hotkeys[2][4];  // as read: [HotkeyAction][pair - 1]
    FormId pairs[4][2]; // as a recall sends them: [pair - 1][HandSide]
};

// Looks at the settings file at path once, through the writer's view of its lines and the
// hotkeys' reader, and lists what a player should know. The report is large: the caller
// provides it.
void CheckSettingsFile(const wchar_t* path, SettingsReport* report);
// The first finding a player must fix; NULL when there is none.
const SettingsFinding* FirstMustFix(const SettingsReport& report);
// One finding as a line of text: "must fix: line 222: ..." or "note: ...".
void FormatFinding(const SettingsFinding& finding, char* text, size_t size);

// Receives the report's lines one at a time, UTF-8 without a line end.
typedef void (*ReportLineSink)(void* context, const char* line);
// The report as lines a player reads: each finding, the eight hotkeys with the key each code
// stands for, and the stored pairs. The log and the checker print these same lines.
void DescribeReport(const SettingsReport& report, ReportLineSink sink, void* context);

// A virtual-key code's name as the keyboard shows it ("Numpad 6", "F5", "A"); "key 0xNN" for
// a code with no common name, "no key" for 0.
void VirtualKeyName(uint8_t code, char* name, size_t size);

// Starts Tandrel.log, checks the settings file once and logs what it found; when a player
// must fix something, one notification names it.
void ReportSettingsAtStart();
