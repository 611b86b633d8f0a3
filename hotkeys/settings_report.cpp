// The start of the script: Tandrel.log begun, the settings file checked once, and a word in the
// game when a player must fix something.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hotkeys/hotkeys.h"
#include "log/plugin_log.h"
#include "plugin/script_calls.h"
#include "settings/settings_file.h"

#ifndef TANDREL_VERSION
#error "TANDREL_VERSION must be defined by the build"
#endif
// Turns one check of the settings file into log lines and at most one notification.
// ReportSettingsAtStart opens the log before anything else, so that the later steps have somewhere
// to write, then fills a heap-allocated report that the findings, the hotkey summary and the
// notification all read. An unknown plugin path or a failed allocation ends the work early, and
// the check is not run.
const char PluginVersion[] = TANDREL_VERSION;

static void LogHotkeysAndPairs(const SettingsReport& report) {
    char line[400] = "hotkeys:";
    for (int kind = 0; kind < 2; ++kind) {
        for (int i = 0; i < 4; ++i) {
            char name[32];
            VirtualKeyName(static_cast<uint8_t>(report.hotkeys[kind][i]), name, sizeof name);
            // Each append starts at the current terminator: the first at offset 8, after
            // "hotkeys:", with 392 bytes left. Text that does not fit is cut, and the line stays
            // terminated.
            snprintf(line + strlen(line), sizeof line - strlen(line), " %s=%d (%s)",
                     HotkeyKey(kind, i), report.hotkeys[kind][i], name);
        }
    }
    LogLine("%s", line);
    for (int pair = 1; pair <= 4; ++pair) {
        LogLine("pair %d: a recall equips left %x, right %x", pair, report.pairs[pair - 1][0],
                report.pairs[pair - 1][1]);
    }
}

void ReportSettingsAtStart() {
    wchar_t logPath[PluginFilePathCapacity];
    // OpenPluginLog runs only when the path was built; logOpen later decides where the
    // notification sends the player.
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
    // One UTF-16 unit takes at most three bytes in UTF-8, hence the factor of 3.
    char folder[3 * ModulePathCapacity];
    PathAsUtf8(PluginFolder, folder, sizeof folder);
    char file[3 * PluginFilePathCapacity];
    PathAsUtf8(settingsPath, file, sizeof file);
    LogLine("Tandrel %s started in %s", PluginVersion, folder);
    LogLine("settings file %s", file);

    SettingsReport* report = static_cast<SettingsReport*>(malloc(sizeof(SettingsReport)));
    if (!report) {
        LogLine("no memory to check the settings file");
        return;
    }
    CheckSettingsFile(settingsPath, report);
    for (int i = 0; i < report->findingCount; ++i) {
        char text[600];
        FormatFinding(report->findings[i], text, sizeof text);
        LogLine("%s", text);
    }
    if (report->findingsLeftOut) {
        LogLine("and %d more findings: run TandrelCheck.exe", report->findingsLeftOut);
    }
    LogHotkeysAndPairs(*report);
    // Only the first must-fix finding reaches the screen; the log lines above carry the others.
    const SettingsFinding* first = FirstMustFix(*report);
    if (first) {
        ShowNotification("[%s] :%s, %s", PluginTitle, first->summary,
                         logOpen ? "see Tandrel.log" : "run TandrelCheck.exe");
    } else {
        LogLine("settings check: nothing to fix");
    }
    free(report);
}
