// The settings check in the game: Tandrel.log begun and the settings file checked at the start
// of the script, and the watch that checks it again after an edit during play. What a player
// must fix is said in one notification.
#include <stdlib.h>
#include <string.h>

#include "base/plugin_log.h"
#include "diagnostics/diagnostics.h"
#include "hotkeys/hotkeys.h"
#include "plugin/script_calls.h"
#include "settings/settings_file.h"

SettingsWatch SettingsFileWatch = {};

// The report's lines go to the log; its blank separators are for the checker's screen.
static void LogReportLine(void* /*context*/, const char* line) {
    if (line[0]) {
        LogLine("%s", line);
    }
}

// The one notification for what a player must fix: the fix itself where there is one thing to
// fix and its words fit, else how many things there are and where to read them.
static void NotifyMustFix(const SettingsReport& report) {
    int count = 0;
    for (int i = 0; i < report.findingCount; ++i) {
        count += report.findings[i].severity == FindingMustFix;
    }
    const SettingsFinding* first = FirstMustFix(report);
    if (count == 1 && first->summary[0]) {
        ShowNotification("[%s] :%s", PluginTitle, first->summary);
    } else {
        ShowNotification("[%s] :%d thing%s to fix in Tandrel.ini, %s", PluginTitle, count,
                         count == 1 ? "" : "s",
                         PluginLogWritten() ? "see Tandrel.log" : "run TandrelCheck.exe");
    }
}

// FNV-1a: tells findings apart; nothing else relies on it.
static uint32_t HashText(const char* text) {
    uint32_t hash = 2166136261u;
    for (; *text; ++text) {
        hash = (hash ^ static_cast<unsigned char>(*text)) * 16777619u;
    }
    return hash;
}

// The file's last write time now; false when it is not there.
static bool LastWrite(FILETIME* lastWrite) {
    wchar_t path[PluginFilePathCapacity];
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!PathBesidePlugin(SettingsFileName, path, PluginFilePathCapacity) ||
        !GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
        return false;
    }
    *lastWrite = data.ftLastWriteTime;
    return true;
}

void WatchSettingsOwnWrite() {
    SettingsFileWatch.exists = LastWrite(&SettingsFileWatch.lastWrite);
}

// The first must-fix finding that the last check did not have; NULL for none. The watch then
// holds this check's.
static const SettingsFinding* WatchMustFix(const SettingsReport& report) {
    const SettingsFinding* first = NULL;
    SettingsWatch& watch = SettingsFileWatch;
    uint32_t now[SettingsFindingCapacity];
    int count = 0;
    for (int i = 0; i < report.findingCount; ++i) {
        const SettingsFinding& finding = report.findings[i];
        if (finding.severity != FindingMustFix) {
            continue;
        }
        now[count] = HashText(finding.text);
        bool before = false;
        for (int j = 0; j < watch.mustFixCount; ++j) {
            before = before || watch.mustFix[j] == now[count];
        }
        if (!first && !before) {
            first = &finding;
        }
        ++count;
    }
    memcpy(watch.mustFix, now, sizeof(uint32_t) * count);
    watch.mustFixCount = count;
    return first;
}

void WatchSettingsStart(const SettingsReport& report) {
    WatchSettingsOwnWrite();
    WatchMustFix(report);
}

void WatchSettingsReset() {
    memset(&SettingsFileWatch, 0, sizeof SettingsFileWatch);
}

void WatchSettingsPass() {
    if (++SettingsFileWatch.passes % SettingsWatchPasses == 0) {
        WatchSettingsLook();
    }
}

void WatchSettingsLook() {
    SettingsWatch& watch = SettingsFileWatch;
    FILETIME lastWrite = {};
    bool exists = LastWrite(&lastWrite);
    if (exists == watch.exists && (!exists || CompareFileTime(&lastWrite, &watch.lastWrite) == 0)) {
        return;
    }
    watch.exists = exists;
    watch.lastWrite = lastWrite;
    wchar_t path[PluginFilePathCapacity];
    SettingsReport* report = static_cast<SettingsReport*>(malloc(sizeof(SettingsReport)));
    if (!report || !PathBesidePlugin(SettingsFileName, path, PluginFilePathCapacity)) {
        free(report);
        return;
    }
    LogLine("Tandrel.ini was changed: checking it again");
    CheckSettingsFile(path, report);
    DescribeReport(*report, LogReportLine, NULL);
    bool hadMustFix = watch.mustFixCount > 0;
    if (WatchMustFix(*report)) {
        NotifyMustFix(*report);
    } else if (hadMustFix && watch.mustFixCount == 0) {
        ShowNotification("[%s] :Tandrel.ini is sound again: nothing to fix", PluginTitle);
    }
    free(report);
}

void ReportSettingsAtStart() {
    wchar_t logPath[PluginFilePathCapacity];
    if (PathBesidePlugin(PluginLogName, logPath, PluginFilePathCapacity)) {
        OpenPluginLog(logPath);
    }
    wchar_t settingsPath[PluginFilePathCapacity];
    if (!PathBesidePlugin(SettingsFileName, settingsPath, PluginFilePathCapacity)) {
        LogLine("Tandrel %s started, but its own path is unknown or longer than %d characters, "
                "so it has no settings file",
                PluginVersion, ModulePathCapacity - 1);
        ShowNotification("[%s] :Plugin folder unknown, no settings read", PluginTitle);
        return;
    }
    char folder[Utf8PathCapacity];
    PathAsUtf8(PluginFolder, folder, sizeof folder);
    char file[Utf8PathCapacity];
    PathAsUtf8(settingsPath, file, sizeof file);
    LogLine("Tandrel %s started in %s", PluginVersion, folder);
    LogLine("settings file %s", file);

    SettingsReport* report = static_cast<SettingsReport*>(malloc(sizeof(SettingsReport)));
    if (!report) {
        LogLine("no memory to check the settings file");
        return;
    }
    CheckSettingsFile(settingsPath, report);
    DescribeReport(*report, LogReportLine, NULL);
    WatchSettingsStart(*report);
    if (FirstMustFix(*report)) {
        NotifyMustFix(*report);
    }
    // Without a log a note that has a summary is worth a word too: nothing else will tell.
    for (int i = 0; !FirstMustFix(*report) && !PluginLogWritten() && i < report->findingCount;
         ++i) {
        if (report->findings[i].summary[0]) {
            ShowNotification("[%s] :%s", PluginTitle, report->findings[i].summary);
            break;
        }
    }
    free(report);
}
