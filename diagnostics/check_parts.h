// The settings check's parts, for the files of the check alone. Lowest first: the report and
// the scan of the file's lines; the findings of each kind, which use both; CheckSettingsFile,
// which sets their order.
#pragma once

#include "diagnostics/diagnostics.h"
#include "settings/pair_slot_check.h"
#include "settings/profile_lines.h"
#include "settings/settings_file.h"
#include "settings/settings_load.h"

// The report (report.cpp).
// Adds a finding, or counts it as left out when the report is full.
void AddFinding(SettingsReport* report, FindingSeverity severity, int line, const char* summary,
                const char* format, ...) PRINTF_STYLE(5, 6);
// A note for a key that stands twice in [main]: the reader takes the first.
void NoteRepeatedKey(const KeyPlace& place, const char* key, SettingsReport* report);

// The scan of the file's lines (settings_scan.cpp).
// A line that Windows' reader reads otherwise than Wine's.
struct ReaderDifference {
    ProfileLine line;
    bool unclosed;    // starts with [ but has no ]: a header for Windows only
    bool windowsMain; // a header with several ]: whether Windows takes it for [main]
};
const int ReaderDifferenceCapacity = 4;
// The file's lines as the check needs them, from one walk through the text.
struct SettingsScan {
    KeyPlace hotkeys[PairCount][2]; // [pair - 1][HotkeyAction]
    PairLines pairs;
    ReaderDifference differences[ReaderDifferenceCapacity];
    int differenceCount;
};
void ScanSettingsText(const char* text, size_t length, SettingsScan* scan);
// What the real reader reads for the hotkeys and pair keys, into the report, in one read of
// the file where it can.
void ReadCheckedValues(const wchar_t* path, SettingsReport* report);

// The file and its folder (file_findings.cpp).
// Whether the file was found and read; the findings when not.
void CheckFileFound(const wchar_t* path, SettingsLoad load, const LoadedSettings& settings,
                    SettingsReport* report);
// What the folder lets the writer do, and what an interrupted store left there.
void CheckFolder(const wchar_t* path, const LoadedSettings& settings, SettingsReport* report);
// An empty file, or one without [main]; false when nothing more can be checked.
bool CheckHasMain(const LoadedSettings& settings, const SettingsScan* scan, SettingsReport* report);
// The encodings and attributes that keep the writer off the file.
void CheckRewritable(const LoadedSettings& settings, SettingsReport* report);
// A copy Windows keeps of the file in the player's VirtualStore folder.
void CheckVirtualStore(const wchar_t* path, SettingsReport* report);
// Lines that end in a CR alone, all or most of them.
void CheckLineEnds(const LoadedSettings& settings, SettingsReport* report);
// A [main] header written twice; false, with the finding, when the second one hides lines from
// the reader: the findings that come of it are left to that one.
bool CheckMainOnce(const LoadedSettings& settings, const SettingsScan& scan,
                   SettingsReport* report);
// Whether the reader reaches the file at all; false, with the finding, when it reads nothing.
bool CheckReaderReachesFile(const wchar_t* path, SettingsReport* report);

// The real reader against the lines (reader_findings.cpp): the hotkeys and the pair keys as
// the reader read them against what the lines of the file say, and what Windows' reader
// makes of the lines where it differs from Wine's.
void CheckReaderAgreement(const LoadedSettings& settings, const SettingsScan& scan,
                          SettingsReport* report);

// The hotkeys (hotkey_findings.cpp): values, and keys shared by several actions.
void CheckHotkeys(const SettingsScan& scan, SettingsReport* report);
// Hotkeys standing twice, or outside [main], are read otherwise than the player may think.
void CheckHotkeyPlaces(const SettingsScan& scan, SettingsReport* report);

// The pair lines (pair_findings.cpp): a block that moved, or each slot the writer refuses.
void CheckPairSlots(const LoadedSettings& settings, const SettingsScan& scan,
                    SettingsReport* report);
