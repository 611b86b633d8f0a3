// The settings check: what a player must fix in Tandrel.ini, and what is worth knowing. It sees
// the file's lines as the writer does, in one walk, and reads values through the reader the
// hotkeys use, so it cannot disagree with the plugin.
#include <stdlib.h>
#include <string.h>

#include "diagnostics/check_parts.h"
#include "files/file_io.h"

// Findings come roughly in the order a player should see them: the first one a player must
// fix is the one the game shows.
void CheckSettingsFile(const wchar_t* path, SettingsReport* report) {
    memset(report, 0, sizeof *report);
    // Loaded first, waiting out a passing hold, so that the reader then reads the file itself
    // and not the nothing a held file gives it.
    LoadedSettings settings;
    SettingsLoad load = LoadSettingsFile(path, PassingHoldDeadline(), &settings);
    ReadCheckedValues(path, report);
    CheckFileFound(path, load, settings, report);
    CheckFolder(path, settings, report);
    CheckVirtualStore(path, report);
    if (!report->found) {
        FreeSettings(&settings);
        return;
    }
    SettingsScan* scan = static_cast<SettingsScan*>(malloc(sizeof(SettingsScan)));
    if (scan && IsLineText(settings)) {
        ScanSettingsText(settings.text, settings.length, scan);
    }
    bool hasMain = CheckHasMain(settings, IsLineText(settings) ? scan : NULL, report);
    CheckRewritable(settings, report);
    CheckLineEnds(settings, report);
    if (hasMain && CheckMainOnce(settings, *scan, report) && CheckReaderReachesFile(path, report)) {
        CheckReaderAgreement(settings, *scan, report);
        CheckHotkeys(*scan, report);
        CheckPairSlots(settings, *scan, report);
        CheckHotkeyPlaces(*scan, report);
    }
    free(scan);
    FreeSettings(&settings);
}
