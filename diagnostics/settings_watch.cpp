// Edits during play: the settings file is checked again when it was written since the last
// check, and what newly must be fixed is shown once.
#include <stdlib.h>
#include <string.h>

#include "diagnostics/diagnostics.h"
#include "plugin/plugin_log.h"
#include "plugin/script_calls.h"
#include "settings/settings_file.h"

SettingsWatch SettingsFileWatch = {};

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

void NoteOwnSettingsWrite() {
    SettingsFileWatch.exists = LastWrite(&SettingsFileWatch.lastWrite);
}

// The first must-fix finding that the last check did not have; NULL for none. The watch then
// holds this check's.
static const SettingsFinding* RememberMustFix(const SettingsReport& report) {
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

void RememberSettingsCheck(const SettingsReport& report) {
    NoteOwnSettingsWrite();
    RememberMustFix(report);
}

static void LogReportLine(void* /*context*/, const char* line) {
    if (line[0]) {
        LogLine("%s", line);
    }
}

void FollowSettingsEdits() {
    if (++SettingsFileWatch.passes % SettingsWatchPasses == 0) {
        CheckSettingsIfEdited();
    }
}

void CheckSettingsIfEdited() {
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
    if (const SettingsFinding* fresh = RememberMustFix(*report)) {
        ShowNotification("[%s] :%s, %s", PluginTitle, fresh->summary,
                         PluginLogWritten() ? "see Tandrel.log" : "run TandrelCheck.exe");
    }
    free(report);
}
