// TandrelCheck: the plugin's own settings check, for players to run before starting the game.
//
//   TandrelCheck.exe [FILE]            check FILE, or the Tandrel.ini beside TandrelCheck.exe
//   TandrelCheck.exe --repair [FILE]   put pair lines that moved as one block back in place
//
// It prints the folder it checks, every finding, the eight hotkeys with the key each code
// stands for, the stored pairs and a summary, and exits 0 when nothing must be fixed, 1
// otherwise, 2 when it could not run. Started by a double-click it waits for Enter, and offers
// to repair pair lines that moved.
#include <windows.h>

#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "base/plugin_base.h"
#include "diagnostics/diagnostics.h"
#include "repair/pair_repair.h"
#include "settings/settings_file.h"

// Room for a path given on the command line: longer than the reader reads, so the check can
// say so.
const DWORD GivenPathCapacity = 1024;

static const char Usage[] =
    "usage: TandrelCheck.exe [Tandrel.ini]\n"
    "       TandrelCheck.exe --repair [Tandrel.ini]\n"
    "Checks the plugin's settings file (the Tandrel.ini beside TandrelCheck.exe unless one is\n"
    "given) and says what must be fixed; --repair puts pair lines that moved back in place,\n"
    "keeping a backup. Exit code 0: nothing to fix; 1: something to fix; 2: it could not run.\n";

static void PrintReportLine(void* /*context*/, const char* line) {
    printf("%s\n", line);
}

// Whether the checker runs in a console window of its own, typed at and read by a person: a
// double-click, not a command prompt, a script or a redirection.
static bool OwnsItsConsole() {
    DWORD processes[2];
    DWORD mode = 0;
    return GetConsoleProcessList(processes, 2) == 1 &&
           GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
           GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

static bool IsHelp(const wchar_t* argument) {
    return wcscmp(argument, L"--help") == 0 || wcscmp(argument, L"-h") == 0 ||
           wcscmp(argument, L"/?") == 0 || wcscmp(argument, L"-?") == 0;
}

// Checks the file, prints the report; returns the exit code.
static int CheckAndPrint(const wchar_t* path, bool fileGiven, SettingsReport* report) {
    CheckSettingsFile(path, report);
    CheckPluginBeside(path, fileGiven ? FindingNote : FindingMustFix, report);
    char file[Utf8PathCapacity * 4];
    PathAsUtf8(path, file, sizeof file);
    char folder[Utf8PathCapacity * 4];
    FolderAsUtf8(path, folder, sizeof folder);
    printf("TandrelCheck %s checks the folder %s\nfile: %s\n\n", PluginVersion, folder, file);
    DescribeReport(*report, PrintReportLine, NULL);
    return FirstMustFix(*report) ? 1 : 0;
}

static int Repair(const wchar_t* path, SettingsReport* report) {
    char message[Utf8PathCapacity + 600];
    RepairOutcome outcome = RepairPairBlock(path, message, sizeof message);
    printf("repair: %s\n\n", message);
    int status = CheckAndPrint(path, true, report);
    // Success is the block back in place, as the check sees it afterwards.
    bool inPlace = outcome != RepairRefused && report->pairBlockShift == 0;
    return inPlace ? status : 1;
}

int main() {
    SetConsoleOutputCP(CP_UTF8);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    int first = 1;
    bool repair = argc > 1 && wcscmp(argv[1], L"--repair") == 0;
    first += repair ? 1 : 0;
    if (argc > first + 1 || (argc > 1 && IsHelp(argv[1]))) {
        fprintf(argc > first + 1 ? stderr : stdout, "%s", Usage);
        return argc > first + 1 ? 2 : 0;
    }
    wchar_t path[GivenPathCapacity];
    bool fileGiven = argc == first + 1;
    if (fileGiven) {
        DWORD length = GetFullPathNameW(argv[first], GivenPathCapacity, path, NULL);
        if (length == 0 || length >= GivenPathCapacity) {
            fprintf(stderr, "TandrelCheck: the path given is too long\n");
            return 2;
        }
    } else if (!LocatePluginFolder(NULL) ||
               !PathBesidePlugin(SettingsFileName, path, GivenPathCapacity)) {
        fprintf(stderr, "TandrelCheck: its own folder is unknown; give the file's path\n");
        return 2;
    }
    SettingsReport* report = static_cast<SettingsReport*>(malloc(sizeof(SettingsReport)));
    if (!report) {
        fprintf(stderr, "TandrelCheck: out of memory\n");
        return 2;
    }
    int status = repair ? Repair(path, report) : CheckAndPrint(path, fileGiven, report);
    if (OwnsItsConsole()) {
        // Started by a double-click: the window would close before anyone could read it.
        if (!repair && report->pairBlockShift != 0) {
            printf("\nThe pair lines have moved. Put them back in place now (a backup of "
                   "Tandrel.ini is kept)? Press Y and Enter for yes, Enter for no: ");
            fflush(stdout);
            int answer = getchar();
            if (answer == 'y' || answer == 'Y') {
                printf("\n");
                status = Repair(path, report);
            }
            while (answer != '\n' && answer != EOF) {
                answer = getchar();
            }
        }
        printf("\nPress Enter to close.");
        fflush(stdout);
        getchar();
    }
    free(report);
    return status;
}
