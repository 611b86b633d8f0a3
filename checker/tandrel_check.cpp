// TandrelCheck: the plugin's own settings check, for players to run before starting the game.
//
//   TandrelCheck.exe [FILE]
//
// With no argument it checks Tandrel.ini beside itself, where the plugin reads it when both
// lie in the plugin folder. It prints every finding, the eight hotkeys with the key each code
// stands for, and the stored pairs, and exits 0 when nothing must be fixed, 1 otherwise.
#include <windows.h>

#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>

#include "diagnostics/diagnostics.h"
#include "plugin/plugin_base.h"
#include "settings/settings_file.h"

static void PrintReportLine(void* /*context*/, const char* line) {
    printf("%s\n", line);
}

int main() {
    SetConsoleOutputCP(CP_UTF8);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    wchar_t path[PluginFilePathCapacity];
    if (argc > 2) {
        fprintf(stderr, "usage: TandrelCheck.exe [Tandrel.ini]\n");
        return 2;
    }
    if (argc == 2) {
        DWORD length = GetFullPathNameW(argv[1], PluginFilePathCapacity, path, NULL);
        if (length == 0 || length >= static_cast<DWORD>(PluginFilePathCapacity)) {
            fprintf(stderr, "TandrelCheck: the path given is too long\n");
            return 2;
        }
    } else if (!LocatePluginFolder(NULL) ||
               !PathBesidePlugin(SettingsFileName, path, PluginFilePathCapacity)) {
        fprintf(stderr, "TandrelCheck: its own folder is unknown; give the file's path\n");
        return 2;
    }
    SettingsReport* report = static_cast<SettingsReport*>(malloc(sizeof(SettingsReport)));
    if (!report) {
        fprintf(stderr, "TandrelCheck: out of memory\n");
        return 2;
    }
    CheckSettingsFile(path, report);

    char file[Utf8PathCapacity];
    PathAsUtf8(path, file, sizeof file);
    printf("TandrelCheck %s: %s\n\n", PluginVersion, file);
    int mustFix = 0;
    for (int i = 0; i < report->findingCount; ++i) {
        mustFix += report->findings[i].severity == FindingMustFix;
    }
    DescribeReport(*report, PrintReportLine, NULL);
    if (mustFix) {
        printf("\n%d finding%s must be fixed before the plugin can do its work.\n", mustFix,
               mustFix == 1 ? "" : "s");
    } else {
        printf("\nNothing must be fixed.\n");
    }
    free(report);
    // Started by a double-click, the console window would close before anyone could read it.
    DWORD consoleProcesses[2];
    if (GetConsoleProcessList(consoleProcesses, 2) == 1) {
        printf("\nPress Enter to close.");
        fflush(stdout);
        getchar();
    }
    return mustFix ? 1 : 0;
}
