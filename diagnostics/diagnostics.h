// The settings check: what players are told about their settings file, in the same words in
// the game's log and in TandrelCheck.exe; the names of key codes; the plan that puts moved
// pair lines back. It reads and looks, and writes nothing.
#pragma once

#include <stddef.h>

#include "base/plugin_base.h"
#include "files/store_record.h"
#include "settings/pair_block.h"
#include "settings/profile_lines.h"
#include "settings/settings_file.h"

// How much a finding of the settings check matters: the plugin cannot do its work until a
// player fixes it, or it is worth knowing.
enum FindingSeverity { FindingMustFix, FindingNote };
struct SettingsFinding {
    FindingSeverity severity;
    int line;                      // the line it concerns, from 1; 0 for the file as a whole
    char summary[SummaryCapacity]; // the finding and its fix in a few words, as the game's
                                   // notification says it; empty where they do not fit
    char text[MessageCapacity];    // what is wrong and what to do, UTF-8
};
const int SettingsFindingCapacity = 40;
// What the settings check found in one file.
struct SettingsReport {
    bool found;   // the file exists and could be read
    bool missing; // no file there, in a folder that exists: a fresh one can be written
    bool held;    // another program held it past the wait: it is worth a look again soon
    int findingCount;
    int findingsLeftOut; // beyond the capacity
    SettingsFinding findings[SettingsFindingCapacity];
    bool pairBlockOutOfPlace;   // the pair lines moved as one block or hold a line inside it
    bool pairBlockRepairable;   // and TandrelCheck.exe --repair puts them back
    int hotkeys[PairCount][2];  // as read: [pair - 1][HotkeyAction]
    FormId pairs[PairCount][2]; // as a recall sends them: [pair - 1][HandSide]
};

// Looks at the settings file at path once, through the writer's view of its lines and the
// hotkeys' reader, and lists what a player should know. The report is large: the caller
// provides it.
void CheckSettingsFile(const wchar_t* path, SettingsReport* report);
// Whether Tandrel.asi stands beside the settings file at path: a finding of the given severity
// when it does not (the checker's: the plugin reads only the file beside it); and a note when
// the engine itself stands there, in what is then most likely the game's folder.
void CheckPluginBeside(const wchar_t* path, FindingSeverity severity, SettingsReport* report);
// The first finding a player must fix; NULL when there is none.
const SettingsFinding* FirstMustFix(const SettingsReport& report);
// One finding as a line of text: "must fix: line 222: ..." or "note: ...".
void FormatFinding(const SettingsFinding& finding, char* text, size_t size);

// When a write cut short is resolved: at the game's start, before a store during play, or in
// TandrelCheck.exe.
enum RecoveryMoment { RecoveryAtStart, RecoveryDuringPlay, RecoveryInTheChecker };
// What became of a write of the settings file at path that was cut short, in the words of the
// log and the checker, and in a few words for the game where the player should look; false when
// there was none.
bool DescribeStoreRecovery(const StoreRecoveryResult& result, const wchar_t* path,
                           RecoveryMoment moment, char* text, size_t size, char* summary,
                           size_t summarySize);
// Resolves a write of the settings file at path that was cut short (beside its target, where
// path is a link), and words it as DescribeStoreRecovery does.
bool RecoverSettingsFile(const wchar_t* path, RecoveryMoment moment, char* text, size_t size,
                         char* summary, size_t summarySize);

// "settings check: nothing to fix, 2 notes", "settings check: 1 thing to fix".
void DescribeSummary(const SettingsReport& report, char* text, size_t size);
// Receives the report's lines one at a time, UTF-8 without a line end.
typedef void (*ReportLineSink)(void* context, const char* line);
// The report as lines a player reads: the eight hotkeys with the key each code stands for and
// the stored pairs (when the file was read), each finding, and the summary. The log and the checker
// print these same lines.
void DescribeReport(const SettingsReport& report, ReportLineSink sink, void* context);
// One hotkey as the report's table shows it: "pair1  stores pair 1   102              Numpad 6".
void DescribeHotkey(const SettingsReport& report, int pair, HotkeyAction action, char* text,
                    size_t size);
// Where the hotkeys and the pair keys stand in text, as the check reads the file's lines: the
// one walk the check and every writer of a hotkey line share.
void FindSettingsPlaces(const char* text, size_t length, KeyPlace hotkeys[PairCount][2],
                        PairLines* pairs);
// Where a hotkey that stands nowhere in [main] belongs: on a new line below the last hotkey of
// [main] (below its header where none stands), and, where pair lines stand below it, the empty
// line between them that gives way, nearest the pair lines, so they stay on their slot lines.
struct HotkeyRoom {
    int below;         // 0-based: the line the new one goes below; -1 without [main]
    int firstPairLine; // 0-based: the first pair line below it; -1 for none
    int emptyTaken;    // 0-based: the empty line that gives way; -1 for none
};
// The check's notes and the keys screen's write both ask here; pairs holds the text walked.
HotkeyRoom FindRoomForHotkey(const KeyPlace hotkeys[PairCount][2], const PairLines& pairs);
// Whether a key's code would act wrongly as a hotkey however it is written (the left and right
// mouse buttons, Control-Break, no key, the Windows and menu keys); if so, why, in the check's
// words: "Left Windows (91) would act wrongly as a hotkey, which opens a menu of Windows over
// the game".
bool DescribeHotkeyTrap(int code, char* text, size_t size);

// One line cut at blanks into lines of at most width characters, the later ones indented, for
// a console window; a line that fits, or any line when width is too small to wrap in, whole.
void WrapLine(const char* line, int width, ReportLineSink sink, void* context);

// A virtual-key code's name as the keyboard shows it ("Numpad 6", "F5", "A"); "key 0xNN" for
// a code with no common name, "no key" for 0.
void VirtualKeyName(uint8_t code, char* name, size_t size);
// The virtual-key code of a key name a player wrote ("K", "F5", "Numpad 6", "Space", any case);
// 0 for no name it knows.
int VirtualKeyCodeOf(const char* text, size_t length);
