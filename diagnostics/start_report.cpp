// The start of the script: Tandrel.log begun, the settings file checked once, and a word in the
// game when a player must fix something.
#include <stdlib.h>

#include "diagnostics/diagnostics.h"
#include "plugin/plugin_log.h"
#include "plugin/script_calls.h"
#include "settings/settings_file.h"

// The report's lines go to the log; its blank separators are for the checker's screen.
static void LogReportLine(void* /*context*/, const char* line) {
    if (line[0]) {
        LogLine("%s", line);
    }
}

void ReportSettingsAtStart() {
    wchar_t logPath[PluginFilePathCapacity];
    bool logOpen =
        PathBesidePlugin(PluginLogName, logPath, PluginFilePathCapacity) && OpenPluginLog(logPath);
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
    RememberSettingsCheck(*report);
    // Only a log whose lines were all written can be pointed to.
    bool logWritten = logOpen && PluginLogWritten();
    const SettingsFinding* first = FirstMustFix(*report);
    // Without a log a note that has a summary is worth a word too: nothing else will tell.
    for (int i = 0; !first && !logWritten && i < report->findingCount; ++i) {
        first = report->findings[i].summary[0] ? &report->findings[i] : NULL;
    }
    if (first) {
        ShowNotification("[%s] :%s, %s", PluginTitle, first->summary,
                         logWritten ? "see Tandrel.log" : "run TandrelCheck.exe");
    }
    free(report);
}
