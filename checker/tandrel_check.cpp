// TandrelCheck: the plugin's own settings check, for players to run before starting the game.
//
//   TandrelCheck.exe [FILE]            check FILE, or the Tandrel.ini beside TandrelCheck.exe
//   TandrelCheck.exe --repair [FILE]   put pair lines that moved as one block back in place
//   TandrelCheck.exe --new [FILE]      write the Tandrel.ini that comes with the plugin where
//                                      there is none
//   TandrelCheck.exe --keys [FILE]     the keys screen: a key's number found, and a hotkey
//                                      set, by pressing the key
//
// It prints the folder it checks, the eight hotkeys with the key each number stands for and
// the stored pairs, then every finding and a summary, so that a window's last lines say what
// to do; and exits 0 when nothing must be fixed, 1 otherwise, 2 when it could not run. Started
// by a double-click it waits for Enter, and offers to repair pair lines that moved, to write
// a missing file, or the keys screen.
#include <windows.h>

#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "base/plugin_base.h"
#include "diagnostics/diagnostics.h"
#include "keys/keys.h"
#include "repair/pair_repair.h"
#include "settings/settings_file.h"
#include "settings/settings_write.h"

// The shipped Tandrel.ini, built in.
extern const char ShippedSettingsText[];
extern const size_t ShippedSettingsLength;

// Room for a path given on the command line: longer than the reader reads, so the check can
// say so.
const DWORD GivenPathCapacity = 1024;

// What --new writes, as its record says.
static const WriteIntent NewFileIntent = {IntentNew, 0};

static const char Usage[] =
    "usage: TandrelCheck.exe [Tandrel.ini]\n"
    "       TandrelCheck.exe --repair [Tandrel.ini]\n"
    "       TandrelCheck.exe --new [Tandrel.ini]\n"
    "       TandrelCheck.exe --keys [Tandrel.ini]\n"
    "Checks the plugin's settings file (the Tandrel.ini beside TandrelCheck.exe unless one is\n"
    "given) and says what must be fixed; --repair puts pair lines that moved back in place,\n"
    "keeping a backup; --new writes the Tandrel.ini that comes with the plugin where there is\n"
    "none; --keys shows a key's number when you press it and sets a hotkey by pressing its new\n"
    "key. Exit code 0: nothing to fix; 1: something to fix; 2: it could not run.\n";

// The console window's width, for lines cut at blanks; 0 when the output is no console.
static int s_OutputWidth = 0;

// UTF-8 text to a standard handle (STD_OUTPUT_HANDLE or STD_ERROR_HANDLE): through
// WriteConsoleW to a console, whose code page would garble any letter outside it, and as the
// bytes themselves to a file or a pipe.
static void WriteTo(DWORD which, const char* text) {
    HANDLE out = GetStdHandle(which);
    DWORD mode = 0;
    if (!GetConsoleMode(out, &mode)) {
        fputs(text, which == STD_ERROR_HANDLE ? stderr : stdout);
        return;
    }
    wchar_t wide[MessageCapacity + sizeof Usage];
    int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, MessageCapacity + sizeof Usage);
    DWORD written = 0;
    if (units > 1) {
        WriteConsoleW(out, wide, static_cast<DWORD>(units - 1), &written, NULL);
    }
}

static void WriteOut(const char* text) {
    WriteTo(STD_OUTPUT_HANDLE, text);
}

// Why the checker could not run, to standard error: in a console the same way as the rest of
// its window, so the player's letters in a path or an option come out as they are.
static void PrintError(const char* format, ...) PRINTF_STYLE(1, 2);
static void PrintError(const char* format, ...) {
    char text[MessageCapacity + sizeof Usage];
    FORMAT_ARGUMENTS(text, format);
    WriteTo(STD_ERROR_HANDLE, text);
}

static void PrintLine(void* /*context*/, const char* line) {
    WriteOut(line);
    WriteOut("\n");
}

// One line of the report or of the checker's own, cut to the window.
static void PrintReportLine(void* /*context*/, const char* line) {
    WrapLine(line, s_OutputWidth, PrintLine, NULL);
}

static int ConsoleWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return 0;
    }
    // One column less: a line that fills the row would leave an empty row behind it.
    return info.srWindow.Right - info.srWindow.Left;
}

// Whether the checker runs in a console window of its own, typed at and read by a person: a
// double-click, not a command prompt, a script or a redirection. Asked once, at the start: a
// program that attaches to the window later (a screen reader, a test) changes nothing.
static bool s_OwnsConsole = false;

static bool StartedInOwnConsole() {
    DWORD processes[2];
    DWORD mode = 0;
    return GetConsoleProcessList(processes, 2) == 1 &&
           GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
           GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

static bool OwnsItsConsole() {
    return s_OwnsConsole;
}

static bool IsHelp(const wchar_t* argument) {
    return wcscmp(argument, L"--help") == 0 || wcscmp(argument, L"-h") == 0 ||
           wcscmp(argument, L"/?") == 0 || wcscmp(argument, L"-?") == 0;
}

// Checks the file, prints the report; returns the exit code.
static int CheckAndPrint(const wchar_t* path, bool fileGiven, SettingsReport* report) {
    CheckSettingsFile(path, report);
    CheckPluginBeside(path, fileGiven ? FindingNote : FindingMustFix, report);
    char file[PathTextCapacity];
    PathAsUtf8(path, file, sizeof file);
    char folder[PathTextCapacity];
    FolderAsUtf8(path, folder, sizeof folder);
    char line[MessageCapacity];
    FormatText(line, sizeof line, "TandrelCheck %s checks the folder %s", PluginVersion, folder);
    PrintReportLine(NULL, line);
    FormatText(line, sizeof line, "file: %s", file);
    PrintReportLine(NULL, line);
    WriteOut("\n");
    DescribeReport(*report, PrintReportLine, NULL);
    return FirstMustFix(*report) ? 1 : 0;
}

// Resolves a write of the file that was cut short, and says what became of it behind the
// action's name.
static void RecoverAndPrint(const wchar_t* path, const char* action) {
    char recovery[MessageCapacity];
    char summary[SummaryCapacity];
    if (RecoverSettingsFile(path, RecoveryInTheChecker, recovery, sizeof recovery, summary,
                            sizeof summary)) {
        char line[sizeof recovery + 16];
        FormatText(line, sizeof line, "%s: %s", action, recovery);
        PrintReportLine(NULL, line);
    }
}

// The check afterwards weighs the folder as a check without --repair would: a must-fix stays one.
static int Repair(const wchar_t* path, bool fileGiven, SettingsReport* report) {
    // A store the game cut short is set right first, as the game's start would.
    RecoverAndPrint(path, "repair");
    char message[MessageCapacity];
    RepairOutcome outcome = RepairPairBlock(path, message, sizeof message);
    char line[MessageCapacity];
    FormatText(line, sizeof line, "repair: %s", message);
    PrintReportLine(NULL, line);
    WriteOut("\n");
    int status = CheckAndPrint(path, fileGiven, report);
    // A refusal would have scrolled off behind the check: the last screen says it again.
    if (outcome == RepairRefused) {
        WriteOut("\n");
        PrintReportLine(NULL, line);
    }
    // Success is the block back in place, as the check sees it afterwards.
    bool inPlace = outcome != RepairRefused && !report->pairBlockOutOfPlace;
    return inPlace ? status : 1;
}

// The keys screen, after a store the game cut short is set right: its record would stand in
// the way of the screen's writes.
static int KeysScreen(const wchar_t* path) {
    RecoverAndPrint(path, "keys");
    return RunKeysScreen(path, PrintReportLine, NULL);
}

// Writes the shipped Tandrel.ini at path, where there is no file, then checks it.
static int WriteNew(const wchar_t* path, bool fileGiven, SettingsReport* report) {
    // A record an earlier write left would stand in the way of this one.
    RecoverAndPrint(path, "new");
    char reason[MessageCapacity] = "";
    char file[PathTextCapacity];
    PathAsUtf8(path, file, sizeof file);
    char line[MessageCapacity];
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
        FormatText(line, sizeof line, "new: %s is there already, so nothing was written", file);
    } else if (CreateSettingsText(path, NewFileIntent, NULL, ShippedSettingsText,
                                  ShippedSettingsLength, reason, sizeof reason) == FileWritten) {
        FormatText(line, sizeof line,
                   "new: %s is written: the one that comes with the plugin, with its keys", file);
    } else {
        FormatText(line, sizeof line, "new: %s could not be written: %s", file, reason);
    }
    PrintReportLine(NULL, line);
    WriteOut("\n");
    return CheckAndPrint(path, fileGiven, report);
}

// Asks a yes-or-no question in the window; true for yes.
static bool Ask(const char* question) {
    WriteOut("\n");
    PrintReportLine(NULL, question);
    fflush(stdout);
    int answer = getchar();
    bool yes = answer == 'y' || answer == 'Y';
    while (answer != '\n' && answer != EOF) {
        answer = getchar();
    }
    // A no is answered too: an empty reply would leave the player wondering.
    WriteOut(yes ? "\n" : "Nothing was changed.\n");
    return yes;
}

// What the command line asks for.
struct Request {
    bool repair;
    bool writeNew;
    bool keys;
    const wchar_t* file; // NULL: the Tandrel.ini beside the checker
};

// Reads the arguments; returns -1 to go on, else the exit code after usage was printed.
static int ReadArguments(int argc, wchar_t** argv, Request* request) {
    *request = {false, false, false, NULL};
    for (int i = 1; i < argc; ++i) {
        const wchar_t* argument = argv[i];
        if (IsHelp(argument)) {
            WriteOut(Usage);
            return 0;
        }
        if (wcscmp(argument, L"--repair") == 0) {
            request->repair = true;
        } else if (wcscmp(argument, L"--new") == 0) {
            request->writeNew = true;
        } else if (wcscmp(argument, L"--keys") == 0) {
            request->keys = true;
        } else if (argument[0] == L'-' || (argument[0] == L'/' && argument[1] != L'\0')) {
            char shown[MessageCapacity];
            WideCharToMultiByte(CP_UTF8, 0, argument, -1, shown, sizeof shown, NULL, NULL);
            shown[sizeof shown - 1] = '\0';
            PrintError("TandrelCheck: no option %s (to put moved pair lines back in place: "
                       "--repair)\n%s",
                       shown, Usage);
            return 2;
        } else if (request->file) {
            PrintError("TandrelCheck: one settings file at a time\n%s", Usage);
            return 2;
        } else {
            request->file = argument;
        }
    }
    if (request->repair + request->writeNew + request->keys > 1) {
        PrintError("TandrelCheck: one of --repair, --new and --keys at a time\n%s", Usage);
        return 2;
    }
    return -1;
}

// The console's output code page as the checker found it, set back when it ends; 0 for none.
static UINT s_FoundCodePage = 0;

// Set where the window's last question was already answered with Enter.
static bool s_CloseAnswered = false;

// In a window of its own the checker's last screen stays until Enter, whatever the ending.
static int Ended(int status) {
    if (OwnsItsConsole() && !s_CloseAnswered) {
        WriteOut("\nPress Enter to close.");
        fflush(stdout);
        getchar();
    }
    // The command prompt it ran in goes on with its own code page.
    if (s_FoundCodePage) {
        SetConsoleOutputCP(s_FoundCodePage);
    }
    return status;
}

// The options a player may type without their dashes.
static bool IsOptionWord(const wchar_t* argument) {
    return _wcsicmp(argument, L"repair") == 0 || _wcsicmp(argument, L"new") == 0 ||
           _wcsicmp(argument, L"keys") == 0 || _wcsicmp(argument, L"help") == 0;
}

// The settings file the checker looks at: the one given (a folder means its Tandrel.ini), or
// the one beside it; false, said, where there is none to look at.
static bool SettingsPathOf(const Request& request, wchar_t* path, size_t size) {
    if (!request.file) {
        if (!LocatePluginFolder(NULL) || !PathBesidePlugin(SettingsFileName, path, size)) {
            PrintError("TandrelCheck: its own folder is unknown; give the file's path\n");
            return false;
        }
        return true;
    }
    if (request.file[0] == L'\0') {
        PrintError("TandrelCheck: the file name given is empty: give the path of "
                   "Tandrel.ini, or nothing for the one beside TandrelCheck.exe\n");
        return false;
    }
    DWORD length = GetFullPathNameW(request.file, static_cast<DWORD>(size), path, NULL);
    if (length == 0 || length >= size) {
        PrintError("TandrelCheck: the path given is too long\n");
        return false;
    }
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES && IsOptionWord(request.file)) {
        char shown[NameCapacity];
        WideCharToMultiByte(CP_UTF8, 0, request.file, -1, shown, sizeof shown, NULL, NULL);
        shown[sizeof shown - 1] = '\0';
        PrintError("TandrelCheck: there is no file %s here: to use the option, type two "
                   "dashes before it: TandrelCheck --%s\n",
                   shown, shown);
        return false;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // A folder means the Tandrel.ini in it.
        size_t used = wcslen(path);
        const wchar_t* name = path[used - 1] == L'\\' ? L"Tandrel.ini" : L"\\Tandrel.ini";
        if (used + wcslen(name) >= size) {
            PrintError("TandrelCheck: the path given is too long\n");
            return false;
        }
        wcscat(path, name);
    }
    return true;
}

// The offer of the keys screen in a window of its own, in place of its closing question:
// true for K and Enter; Enter alone closes the window.
static bool KeysWanted() {
    WriteOut("\n");
    PrintReportLine(NULL, "Press K and Enter to change a hotkey by pressing it, Enter to close.");
    fflush(stdout);
    int answer = getchar();
    bool keys = answer == 'k' || answer == 'K';
    while (answer != '\n' && answer != EOF) {
        answer = getchar();
    }
    s_CloseAnswered = !keys;
    return keys;
}

int main() {
    s_FoundCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    s_OwnsConsole = StartedInOwnConsole();
    s_OutputWidth = ConsoleWidth();
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    Request request;
    int usage = ReadArguments(argc, argv, &request);
    if (usage >= 0) {
        return Ended(usage);
    }
    wchar_t path[GivenPathCapacity];
    if (!SettingsPathOf(request, path, GivenPathCapacity)) {
        return Ended(2);
    }
    bool fileGiven = request.file != NULL;
    SettingsReport* report = static_cast<SettingsReport*>(malloc(sizeof(SettingsReport)));
    if (!report) {
        PrintError("TandrelCheck: out of memory\n");
        return Ended(2);
    }
    int status = request.repair     ? Repair(path, fileGiven, report)
                 : request.writeNew ? WriteNew(path, fileGiven, report)
                 : request.keys     ? KeysScreen(path)
                                    : CheckAndPrint(path, fileGiven, report);
    // Started by a double-click: the offers that help, one at a time.
    if (OwnsItsConsole()) {
        if (!request.repair && report->pairBlockRepairable &&
            Ask("The pair lines are out of place. Put them back in order now (a backup of "
                "Tandrel.ini is kept)? Press Y and Enter for yes, Enter for no:")) {
            status = Repair(path, fileGiven, report);
        } else if (!request.writeNew && report->missing &&
                   Ask("There is no Tandrel.ini here. Write the one that comes with the plugin "
                       "now? Press Y and Enter for yes, Enter for no:")) {
            status = WriteNew(path, fileGiven, report);
        } else if (!request.keys && report->found && KeysWanted()) {
            status = KeysScreen(path);
        }
    }
    free(report);
    return Ended(status);
}
