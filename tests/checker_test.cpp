// TandrelCheck.exe as players run it: its exit codes, its report, its repair, its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "stand_in_game/quote.h"
#include "test_bench.h"
#include "test_files.h"

namespace {

// The settings file's size limit, as the plugin has it.
const size_t SettingsSizeLimit = 16u * 1024 * 1024;

struct CheckerRun {
    DWORD exitCode;
    std::string output;
};

// Runs TandrelCheck.exe from folder, with the given argument (none when empty).
// Runs TandrelCheck.exe from folder with the arguments as they stand (quote paths).
CheckerRun RunCheckerWith(const std::string& folder, const std::string& arguments) {
    std::string outputPath = folder + "\\checker-output.txt";
    CheckerRun run = {};
    run.exitCode =
        RunProcess("\"" + folder + "\\TandrelCheck.exe\" " + arguments, folder, outputPath);
    run.output = ReadBytes(outputPath);
    return run;
}

CheckerRun RunChecker(const std::string& folder, const std::string& argument) {
    return RunCheckerWith(folder, argument.empty() ? "" : "\"" + argument + "\"");
}

// A path as long as the checker takes, named in letters of one, two and three bytes, in a
// folder that is not there: the path, and the finding that names it twice, stand whole.
TEST(Checker, ShowsAPathOf1023CharactersWholeInAnyLetters) {
    std::string folder = MakeScratchFolder("checker");
    CopyOrFail(BinFolder() + "\\TandrelCheck.exe", folder + "\\TandrelCheck.exe");
    for (const char* letter : {"x", "\xD0\x96", "\xE6\x97\xA5"}) {
        std::string missing = LongFolderPath("C:\\games", letter, 1023 - 12);
        std::string path = missing + "\\Tandrel.ini";
        ASSERT_EQ(1023u, Wide(path).size());
        for (const char* option : {"", "--repair "}) {
            CheckerRun run = RunCheckerWith(folder, option + ("\"" + path + "\""));
            EXPECT_EQ(1u, run.exitCode) << run.output;
            for (const std::string& line :
                 {"TandrelCheck " TANDREL_VERSION " checks the folder " + missing + "\r\n",
                  "file: " + path + "\r\n",
                  "must fix: no folder " + missing + ", so no file " + path +
                      ": check the path, or put Tandrel.ini beside Tandrel.asi in the folder the "
                      "script engine loads plugins from\r\n"}) {
                EXPECT_NE(std::string::npos, run.output.find(line)) << line << "\n" << run.output;
            }
        }
    }
}

TEST(Checker, ExitsZeroOnlyWhenNothingMustBeFixedAndNamesEachHotkeysKey) {
    std::string folder = MakeScratchFolder("checker");
    CopyOrFail(BinFolder() + "\\TandrelCheck.exe", folder + "\\TandrelCheck.exe");
    WriteBytes(folder + "\\shipped.ini", ShippedSettings());
    CheckerRun shipped = RunChecker(folder, folder + "\\shipped.ini");
    EXPECT_EQ(0u, shipped.exitCode) << shipped.output;
    for (const char* row : {"  pair1  stores pair 1   102              Numpad 6\r\n",
                            "  load4  equips pair 4   100              Numpad 4\r\n",
                            "  pair 1  left empty             right empty\r\n",
                            "settings check: nothing to fix, 1 note"}) {
        EXPECT_NE(std::string::npos, shipped.output.find(row)) << row << "\n" << shipped.output;
    }

    WriteBytes(folder + "\\function-keys.ini", WithFunctionKeys(ShippedSettings()));
    CheckerRun keys = RunChecker(folder, folder + "\\function-keys.ini");
    EXPECT_EQ(0u, keys.exitCode) << keys.output;
    EXPECT_NE(std::string::npos, keys.output.find("  load1  equips pair 1   116              F5"))
        << keys.output;

    // With no argument: the Tandrel.ini beside it, here one whose pair lines have moved.
    std::vector<std::string> moved = SplitLines(ShippedSettings());
    moved.erase(moved.begin() + 100);
    WriteBytes(folder + "\\Tandrel.ini", JoinLines(moved));
    CheckerRun besideIt = RunChecker(folder, "");
    EXPECT_EQ(1u, besideIt.exitCode) << besideIt.output;
    EXPECT_NE(std::string::npos,
              besideIt.output.find("TandrelCheck " TANDREL_VERSION " checks the folder " + folder +
                                   "\r\nfile: " + folder + "\\Tandrel.ini"))
        << besideIt.output;
    EXPECT_NE(std::string::npos,
              besideIt.output.find("must fix: line 221: the pair lines start at line 221 "
                                   "instead of 222"))
        << besideIt.output;
    // Beside the checker but not beside the plugin: the game does not read it.
    EXPECT_NE(std::string::npos,
              besideIt.output.find("must fix: the plugin is not in this folder (" + folder +
                                   "): no Tandrel.asi stands there"))
        << besideIt.output;
    EXPECT_NE(std::string::npos,
              shipped.output.find("note: the plugin is not in this folder (" + folder + ")"))
        << shipped.output;

    CheckerRun missing = RunChecker(folder, folder + "\\nowhere.ini");
    EXPECT_EQ(1u, missing.exitCode) << missing.output;
    EXPECT_NE(std::string::npos, missing.output.find("must fix: no file " + folder))
        << missing.output;
    RemoveTree(folder);
}

TEST(Checker, NamesTheMistakesOfTheCornersAndRepairsMovedPairLines) {
    std::string folder = MakeScratchFolder("checker");
    CopyOrFail(BinFolder() + "\\TandrelCheck.exe", folder + "\\TandrelCheck.exe");
    CopyOrFail(BinFolder() + "\\Tandrel.asi", folder + "\\Tandrel.asi");
    for (const char* help : {"--help", "-h", "/?"}) {
        CheckerRun run = RunCheckerWith(folder, help);
        EXPECT_EQ(0u, run.exitCode) << help;
        EXPECT_EQ(0u, run.output.find("usage: TandrelCheck.exe [Tandrel.ini]")) << run.output;
    }
    // A folder where the file should be.
    MakeFolder(folder + "\\Tandrel.ini");
    CheckerRun folderRun = RunChecker(folder, "");
    EXPECT_EQ(1u, folderRun.exitCode);
    EXPECT_NE(std::string::npos, folderRun.output.find("must fix: " + folder +
                                                       "\\Tandrel.ini is a folder, not a file"))
        << folderRun.output;
    RemoveDirectoryW(Wide(folder + "\\Tandrel.ini").c_str());

    // A good file by a path longer than the reader reads.
    std::string deep = folder;
    while (deep.size() < 265) {
        deep += "\\" + std::string(20, 'd');
        MakeFolder(deep);
    }
    WriteBytes(deep + "\\Tandrel.ini", ShippedSettings());
    CheckerRun longRun = RunChecker(folder, deep + "\\Tandrel.ini");
    EXPECT_EQ(1u, longRun.exitCode);
    EXPECT_NE(std::string::npos, longRun.output.find("is too long")) << longRun.output;
    EXPECT_EQ(std::string::npos, longRun.output.find("every hotkey")) << longRun.output;

    // Pair lines that moved, repaired from the command line; the plugin stands beside them.
    std::vector<std::string> moved = SplitLines(ShippedSettings());
    moved.erase(moved.begin() + 40);
    WriteBytes(folder + "\\Tandrel.ini", JoinLines(moved));
    CheckerRun repair = RunCheckerWith(folder, "--repair");
    EXPECT_EQ(0u, repair.exitCode) << repair.output;
    // It says what it changed, and where the old file is.
    EXPECT_EQ(0u, repair.output.find("repair: added 1 empty line above the pair lines, so they "
                                     "stand at lines 222 to 230 again; the old file is kept as " +
                                     folder + "\\Tandrel.ini.bak\r\n"))
        << repair.output;
    EXPECT_NE(std::string::npos, repair.output.find("settings check: nothing to fix"))
        << repair.output;
    EXPECT_EQ(JoinLines(moved), ReadBytes(folder + "\\Tandrel.ini.bak"));
    RemoveTree(folder);
}

TEST(Checker, WithItsOutputRedirectedItDoesNotWaitForEnterEvenInAConsoleOfItsOwn) {
    std::string folder = MakeScratchFolder("checker");
    CopyOrFail(BinFolder() + "\\TandrelCheck.exe", folder + "\\TandrelCheck.exe");
    WriteBytes(folder + "\\Tandrel.ini", ShippedSettings());
    // Its own console, as a double-click gives it, but output to a file and input an open pipe.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE readEnd = NULL;
    HANDLE writeEnd = NULL;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    std::string outputPath = folder + "\\report.txt";
    HANDLE output = CreateFileW(Wide(outputPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process = {};
    std::wstring command = Wide("\"" + folder + "\\TandrelCheck.exe\"");
    ASSERT_TRUE(CreateProcessW(NULL, &command[0], NULL, NULL, TRUE, CREATE_NEW_CONSOLE, NULL,
                               Wide(folder).c_str(), &startup, &process));
    DWORD waited = WaitForSingleObject(process.hProcess, 20000);
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 3);
    }
    EXPECT_EQ(WAIT_OBJECT_0, waited) << "it waited for Enter on a pipe";
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(output);
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    std::string report = ReadBytes(outputPath);
    EXPECT_EQ(std::string::npos, report.find("Press Enter")) << report;
    EXPECT_NE(std::string::npos, report.find("settings check:")) << report;
    RemoveTree(folder);
}

// What each command line does, as its exit code and its two outputs say.
TEST(Checker, EachCommandLineExitsAsItsUsageSays) {
    std::string folder = MakeScratchFolder("checker");
    CopyOrFail(BinFolder() + "\\TandrelCheck.exe", folder + "\\TandrelCheck.exe");
    CopyOrFail(BinFolder() + "\\Tandrel.asi", folder + "\\Tandrel.asi");
    // Sound, but pair1left is missing: no block that moved, so nothing to repair.
    std::vector<std::string> missingKey = SplitLines(ShippedSettings());
    missingKey[221] = "";
    WriteBytes(folder + "\\sound.ini", JoinLines(missingKey));
    // A folder given means the Tandrel.ini in it.
    MakeFolder(folder + "\\sub");
    WriteBytes(folder + "\\sub\\Tandrel.ini", ShippedSettings());
    // Exactly 16 MiB, its pair lines 2 lines too high: the repair would take it past the limit.
    std::vector<std::string> large = SplitLines(ShippedSettings());
    large.erase(large.begin() + 40, large.begin() + 43);
    large.insert(large.begin() + 1, ""); // the padding's line
    large[1] = "; " + std::string(SettingsSizeLimit - JoinLines(large).size() - 2, 'x');
    const std::string largeText = JoinLines(large);
    ASSERT_EQ(SettingsSizeLimit, largeText.size());
    WriteBytes(folder + "\\large.ini", largeText);
    const struct {
        const char* arguments;
        DWORD exitCode;
        const char* output; // at the start of standard output
        const char* errors; // at the start of standard error
    } cases[] = {
        {"--help", 0, "usage: TandrelCheck.exe [Tandrel.ini]", ""},
        {"sound.ini large.ini", 2, "", "TandrelCheck: one settings file at a time\r\nusage:"},
        {"--fix", 2, "",
         "TandrelCheck: no option --fix (to put moved pair lines back in place: --repair)\r\n"
         "usage: TandrelCheck.exe [Tandrel.ini]"},
        {"--repair sound.ini", 1, "repair: the pair lines are not one block that moved", ""},
        // As players type them.
        {"\"\"", 2, "",
         "TandrelCheck: the file name given is empty: give the path of Tandrel.ini, or nothing "
         "for the one beside TandrelCheck.exe\r\n"},
        {"repair", 2, "",
         "TandrelCheck: there is no file repair here: to use the option, type two dashes before "
         "it: TandrelCheck --repair\r\n"},
        {"--repair Q:\\Games\\Tandrel.ini", 1,
         "repair: the file cannot be repaired: there is no such file\r\n", ""},
        {"sub", 0, "TandrelCheck 1.0.0 checks the folder ", ""},
        {"--repair large.ini", 1,
         "repair: nothing was changed: the pair lines start at line 220 instead of 222, so no "
         "pair can be stored: add 2 empty lines above them and make the file smaller elsewhere: "
         "it would grow past the 16 MiB a settings file may have",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string outputPath = folder + "\\output.txt";
        const std::string errorPath = folder + "\\errors.txt";
        DWORD exitCode = RunProcess("\"" + folder + "\\TandrelCheck.exe\" " + c.arguments, folder,
                                    outputPath, errorPath);
        std::string output = ReadBytes(outputPath);
        std::string errors = ReadBytes(errorPath);
        EXPECT_EQ(c.exitCode, exitCode) << output << errors;
        EXPECT_EQ(0u, output.find(c.output)) << output;
        EXPECT_EQ(0u, errors.find(c.errors)) << errors;
        if (!c.errors[0]) {
            EXPECT_EQ("", errors);
        }
    }
    EXPECT_EQ(largeText, ReadBytes(folder + "\\large.ini"));
    EXPECT_FALSE(FileExists(folder + "\\large.ini.bak"));
    RemoveTree(folder);
}

// Where there is no file, the report is what to do: no tables, the missing folder or file
// named as such, and --new writes the file that comes with the plugin.
TEST(Checker, WithoutAFileItSaysWhatIsMissingAndWritesANewOne) {
    std::string folder = MakeScratchFolder("checker");
    CopyOrFail(BinFolder() + "\\TandrelCheck.exe", folder + "\\TandrelCheck.exe");
    CopyOrFail(BinFolder() + "\\Tandrel.asi", folder + "\\Tandrel.asi");
    CheckerRun noFolder = RunChecker(folder, folder + "\\nowhere\\Tandrel.ini");
    EXPECT_EQ(1u, noFolder.exitCode) << noFolder.output;
    EXPECT_NE(std::string::npos,
              noFolder.output.find("must fix: no folder " + folder + "\\nowhere, so no file"))
        << noFolder.output;
    EXPECT_EQ(std::string::npos, noFolder.output.find("cannot be read")) << noFolder.output;

    CheckerRun noFile = RunChecker(folder, "");
    EXPECT_EQ(1u, noFile.exitCode) << noFile.output;
    EXPECT_NE(std::string::npos, noFile.output.find("must fix: no file " + folder))
        << noFile.output;
    EXPECT_EQ(std::string::npos, noFile.output.find("Hotkeys:")) << noFile.output;

    CheckerRun written = RunCheckerWith(folder, "--new");
    EXPECT_EQ(0u, written.exitCode) << written.output;
    EXPECT_EQ(0u, written.output.find("new: " + folder + "\\Tandrel.ini is written"))
        << written.output;
    EXPECT_EQ(ShippedSettings(), ReadBytes(folder + "\\Tandrel.ini"));
    // Never over a file that is there.
    WriteBytes(folder + "\\Tandrel.ini", "[main]\r\npair1=112\r\n");
    CheckerRun again = RunCheckerWith(folder, "--new");
    EXPECT_EQ(0u, again.output.find("new: " + folder + "\\Tandrel.ini is there already"))
        << again.output;
    EXPECT_EQ("[main]\r\npair1=112\r\n", ReadBytes(folder + "\\Tandrel.ini"));
    RemoveTree(folder);
}

// Where the game stands: a copy of Tandrel.ini that Windows keeps for a game under Program
// Files, and the plugin put beside the engine in the game's own folder.
TEST(Checker, NamesACopyWindowsKeepsAndAPluginBesideTheEngine) {
    wchar_t programFiles[MAX_PATH];
    wchar_t local[MAX_PATH];
    ASSERT_TRUE(GetEnvironmentVariableW(L"ProgramFiles", programFiles, MAX_PATH));
    ASSERT_TRUE(GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH));
    const std::string game = Utf8(programFiles) + "\\Tandrel Test Game";
    const std::string copyFolder =
        Utf8(local) + "\\VirtualStore" + game.substr(2); // without the drive
    RemoveTree(game);
    RemoveTree(copyFolder);
    MakeFolder(game);
    // The game's plugins folder, which the advice names.
    MakeFolder(game + "\\plugins");
    for (size_t at = copyFolder.find('\\', 3); at != std::string::npos;
         at = copyFolder.find('\\', at + 1)) {
        CreateDirectoryW(Wide(copyFolder.substr(0, at)).c_str(), NULL);
    }
    MakeFolder(copyFolder);
    CopyOrFail(BinFolder() + "\\TandrelCheck.exe", game + "\\TandrelCheck.exe");
    CopyOrFail(BinFolder() + "\\Tandrel.asi", game + "\\Tandrel.asi");
    CopyOrFail(BinFolder() + "\\engines\\complete\\ScriptDragon.dll", game + "\\ScriptDragon.dll");
    WriteBytes(game + "\\Tandrel.ini", ShippedSettings());
    WriteBytes(copyFolder + "\\Tandrel.ini", ShippedSettings());
    CheckerRun run = RunChecker(game, "");
    EXPECT_EQ(1u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("must fix: Windows keeps a copy of this file at " +
                                                 copyFolder + "\\Tandrel.ini"))
        << run.output;
    EXPECT_NE(std::string::npos,
              run.output.find("delete the copy (after taking any pairs you want from it), or "
                              "move the game out of Program Files"))
        << run.output;
    // The game's own folder is no place for the plugin: that is to be fixed, not noted.
    EXPECT_NE(std::string::npos,
              run.output.find("must fix: ScriptDragon.dll, the script engine itself, stands in "
                              "this folder (" +
                              game +
                              "), so this is the game's own folder: the engine loads .asi "
                              "plugins from its plugins folder, not from beside itself: "
                              "move Tandrel.asi, Tandrel.ini and TandrelCheck.exe into " +
                              game + "\\plugins\r\n"))
        << run.output;
    RemoveTree(game);
    RemoveTree(copyFolder);
}

// The repair puts pair lines back; it makes nothing of the folder less to fix.
TEST(Checker, ARepairKeepsAMustFixOfTheFolderAMustFix) {
    GameFolder game = MakeGameFolder("checker-repair-folder", "complete", "");
    CopyOrFail(BinFolder() + "\\TandrelCheck.exe", game.pluginFolder + "\\TandrelCheck.exe");
    WriteBytes(game.settingsPath, ShippedSettings());
    const std::string mustFix = "must fix: ScriptDragon.dll, the script engine itself, stands in "
                                "this folder";
    for (const char* arguments : {"", "--repair"}) {
        SCOPED_TRACE(arguments);
        CheckerRun run = RunCheckerWith(game.pluginFolder, arguments);
        EXPECT_EQ(1u, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(mustFix)) << run.output;
    }
    RemoveTree(game.root);
}

} // namespace

namespace {

// --repair and --new together are refused before anything is looked at or written, in either
// order.
TEST(CheckerOptions, RepairAndNewTogetherAreRefused) {
    std::string folder = MakeScratchFolder("checker-options");
    CopyOrFail(BinFolder() + "\\TandrelCheck.exe", folder + "\\TandrelCheck.exe");
    std::vector<std::string> moved = SplitLines(ShippedSettings());
    moved.erase(moved.begin() + 100);
    const std::string text = JoinLines(moved);
    WriteBytes(folder + "\\Tandrel.ini", text);
    for (const char* options : {"--repair --new", "--new --repair"}) {
        for (const char* file : {"Tandrel.ini", "new.ini"}) {
            SCOPED_TRACE(std::string(options) + " " + file);
            const std::string errors = folder + "\\errors.txt";
            DWORD exitCode = RunProcess("\"" + folder + "\\TandrelCheck.exe\" " + options + " \"" +
                                            folder + "\\" + file + "\"",
                                        folder, folder + "\\output.txt", errors);
            EXPECT_EQ(2u, exitCode);
            EXPECT_EQ(0u, ReadBytes(errors).find(
                              "TandrelCheck: one of --repair, --new and --keys at a time"))
                << ReadBytes(errors);
            EXPECT_EQ(text, ReadBytes(folder + "\\Tandrel.ini"));
            EXPECT_FALSE(FileExists(folder + "\\new.ini"));
            EXPECT_FALSE(FileExists(folder + "\\Tandrel.ini.bak"));
        }
    }
    RemoveTree(folder);
}

} // namespace
