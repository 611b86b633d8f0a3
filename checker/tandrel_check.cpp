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

#include "hotkeys/hotkeys.h"
#include "settings/settings_file.h"

static void PrintHotkeys(const SettingsReport& report) {
    printf("\nHotkeys:\n");
    for (int kind = 0; kind < 2; ++kind) {
        for (int i = 0; i < 4; ++i) {
            int value = report.hotkeys[kind][i];
            uint8_t code = static_cast<uint8_t>(value);
            char name[32];
            VirtualKeyName(code, name, sizeof name);
            char shown[40];
            snprintf(shown, sizeof shown, value == code ? "%d" : "%d (acts as %d)", value, code);
            printf("  %-6s %s %d   %-16s %s\n", HotkeyKey(kind, i),
                   kind == 0 ? "stores pair" : "equips pair", i + 1, shown, name);
        }
    }
}

static void PrintPairs(const SettingsReport& report) {
    printf("\nStored pairs, as a recall sends them to the console:\n");
    for (int pair = 1; pair <= 4; ++pair) {
        printf("  pair %d  left %-8x right %x\n", pair, report.pairs[pair - 1][0],
               report.pairs[pair - 1][1]);
    }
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

    char file[3 * PluginFilePathCapacity];
    PathAsUtf8(path, file, sizeof file);
    printf("TandrelCheck %s: %s\n\n", PluginVersion, file);
    int mustFix = 0;
    for (int i = 0; i < report->findingCount; ++i) {
        char text[600];
        FormatFinding(report->findings[i], text, sizeof text);
        printf("%s\n", text);
        mustFix += report->findings[i].severity == FindingMustFix;
    }
    if (report->findingsLeftOut) {
        printf("and %d more findings\n", report->findingsLeftOut);
    }
    if (report->findingCount == 0) {
        printf("No findings.\n");
    }
    PrintHotkeys(*report);
    PrintPairs(*report);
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
