// The settings check's parts, for the files of the check alone.
#pragma once

#include "diagnostics/diagnostics.h"
#include "settings/profile_lines.h"
#include "settings/settings_file.h"

// Adds a finding, or counts it as left out when the report is full.
void AddFinding(SettingsReport* report, FindingSeverity severity, int line, const char* summary,
                const char* format, ...) PRINTF_STYLE(5, 6);

// A line that Windows' reader reads otherwise than Wine's.
struct ReaderDifference {
    ProfileLine line;
    bool unclosed;    // starts with [ but has no ]: a header for Windows only
    bool windowsMain; // a header with several ]: whether Windows takes it for [main]
};
const int ReaderDifferenceCapacity = 4;

// The file's lines as the check needs them, from one walk through the text.
struct SettingsScan {
    KeyPlace hotkeys[2][4]; // [HotkeyAction][pair - 1]
    KeyPlace pairs[4][2];   // [pair - 1][HandSide]
    bool slotTaken[4][2];   // something else stands on the slot line
    ProfileLine slotOther[4][2];
    ReaderDifference differences[ReaderDifferenceCapacity];
    int differenceCount;
};
void ScanSettingsText(const char* text, size_t length, SettingsScan* scan);

// The hotkeys and the pair keys as the real reader read them (the report holds its values)
// against what the lines of the file say, and what Windows' reader makes of the lines where
// it differs from Wine's.
void CheckReaderAgreement(const LoadedSettings& settings, const SettingsScan& scan,
                          SettingsReport* report);
// Values players write for a key code that the reader does not read as they mean.
void CheckHotkeyValues(const SettingsScan& scan, SettingsReport* report);

// How far the block of pair lines stands from its slot lines, when all eight stand in [main]
// as one block; 0 when they are where they belong or are not one block.
int PairBlockShift(const SettingsScan& scan);
// The empty lines to add or remove, nearest above the pair lines and the comment lines right
// above them, so that the block stands on its slot lines again.
struct BlockRepair {
    int shift;       // as PairBlockShift
    bool possible;   // false when there are not enough empty lines above the block to remove
    int firstLine;   // 0-based: the first line of the block with its comment lines
    int insertAt;    // for a block too high: the file line the empty lines go before
    int removeCount; // for a block too low: the empty lines to remove
    int removeLines[256];
};
BlockRepair PlanBlockRepair(const char* text, size_t length, int shift);
// What a player does where the plan is not possible: too few empty lines to remove.
void DescribeShortfall(const BlockRepair& plan, char* text, size_t size);
