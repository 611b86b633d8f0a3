// What players see when something is wrong: the word in the game at start, Tandrel.log beside
// the plugin, and TandrelCheck.exe.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "stand_in_game/quote.h"
#include "test_bench.h"
#include "test_files.h"

namespace {

// The shipped file with F1 and F2 storing pairs 1 and 2 and F5 equipping pair 1.
std::string WithFunctionKeys(std::string text) {
    // Each edit's first six characters, such as "pair1=", serve as the key to look for, so each
    // entry here needs a key name of five letters and digits before the equals sign.
    for (const char* edit : {"pair1=112", "pair2=113", "load1=116"}) {
        std::string key = std::string(edit).substr(0, 6);
        // The line break in front of the key ties the match to the start of a line, and the equals
        // sign in the key keeps pair1left from matching pair1. Adding 2 steps over the break. The
        // text must hold the key on a line other than its first.
        size_t at = text.find("\r\n" + key) + 2;
        text.replace(at, text.find("\r\n", at) - at, edit);
    }
    return text;
}

// Empty settings write nothing, so the game starts with the folder as MakeGameFolder left it. A
// bad exit code is reported without stopping the caller, because gtest's ASSERT macros cannot be
// used in a function that returns a value.
GameRun Play(GameFolder& game, const std::string& settings, const std::string& scenario) {
    if (!settings.empty()) {
        WriteBytes(game.settingsPath, settings);
    }
    RunOptions options;
    options.scenario = scenario;
    GameRun run = RunGame(game, options);
    EXPECT_EQ(0u, run.exitCode) << run.Dump();
    return run;
}

TEST(AtStart, OneNotificationNamesWhatAPlayerMustFixAndNoneWhenAllIsWell) {
    const struct {
        const char* name;
        std::string settings; // empty: no file
        bool logBlocked;      // a folder where the log should go
        std::vector<std::string> shown;
    } cases[] = {
        {"no file",
         "",
         false,
         {"[Vexa]Tandrel] :Loaded!",
          "[Vexa]Tandrel] :No Tandrel.ini beside the plugin, see Tandrel.log"}},
        {"no hotkeys",
         ShippedSettingsWithoutHotkeys(),
         false,
         {"[Vexa]Tandrel] :Loaded!",
          "[Vexa]Tandrel] :No hotkey set in Tandrel.ini, see Tandrel.log"}},
        {"no hotkeys and no log",
         ShippedSettingsWithoutHotkeys(),
         true,
         {"[Vexa]Tandrel] :Loaded!",
          "[Vexa]Tandrel] :No hotkey set in Tandrel.ini, run TandrelCheck.exe"}},
        {"the shipped file", ShippedSettings(), false, {"[Vexa]Tandrel] :Loaded!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the settings file, the log or the blocking folder of
        // one case away from the next.
        GameFolder game = MakeGameFolder("start", "complete", "plugins");
        if (c.logBlocked) {
            MakeFolder(game.pluginFolder + "\\Tandrel.log");
        }
        GameRun run = Play(game, c.settings, "pass 3 end\n");
        std::vector<std::string> expected;
        for (const std::string& text : c.shown) {
            expected.push_back("notification " + Quote(text));
        }
        // All of it before the first pass ends.
        std::vector<std::string> early;
        // Only the trace up to the first "wait 0" is collected, which is where the first pass
        // hands control back to the game.
        for (const std::string& line : run.trace) {
            if (line == "wait 0") {
                break;
            }
            // 13 is the length of "notification " with its space, so this is a test for lines that
            // begin with that word.
            if (line.compare(0, 13, "notification ") == 0) {
                early.push_back(line);
            }
        }
        // Two comparisons with the same list: this one demands that every expected notification
        // came before the first wait, the next one that none followed later in the run. Both
        // compare order and number as well as text.
        EXPECT_EQ(expected, early) << run.Dump();
        EXPECT_EQ(expected, run.Trace("notification ")) << run.Dump();
        RemoveTree(game.root);
    }
}

TEST(PluginLog, HoldsTheStartTheCapturesSavedOrNotAndTheRecallsEachAlsoOnTheDebuggerOutput) {
    GameFolder game = MakeGameFolder("log", "complete", "plugins");
    std::vector<std::string> lines = SplitLines(WithFunctionKeys(ShippedSettings()));
    lines[222] = "; pair 2's line, taken by a note";
    // Key 112 stores pair 1, 113 stores pair 2 and 116 equips pair 1. Each key is released before
    // the next is held. The sword's ID 700 is 2BC in hexadecimal, which is how the log writes it.
    // Nothing is put in the right hand.
    GameRun run = Play(game, JoinLines(lines),
                       "object Sword 700\npass 1 left weapon Sword\npass 1 hold 112\n"
                       "pass 2 release 112\npass 2 hold 113\npass 3 release 113\n"
                       "pass 3 hold 116\npass 4 end\n");
    std::vector<std::string> logged = SplitLines(ReadBytes(game.pluginFolder + "\\Tandrel.log"));
    ASSERT_FALSE(logged.empty()) << run.Dump();
    // A log line is a time in seconds with three decimals, then " s  ", then the event. From "
    // 1.234 s  settings file X" the group captures "settings file X", so the events can be
    // compared without their changing times.
    const std::regex timed("^ *[0-9]+\\.[0-9]{3} s  (.*)$");
    std::vector<std::string> events;
    for (const std::string& line : logged) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, timed)) << line;
        events.push_back(match[1]);
        // The debugger gets the event without the time but with "Tandrel: " in front. The count
        // must be exactly one, so an event text that occurred twice in this run would fail here
        // too.
        EXPECT_EQ(1u, run.Log("debugger: output " + Quote("Tandrel: " + match[1].str())).size())
            << line;
    }
    const std::vector<std::string> wanted = {
        "Tandrel " TANDREL_VERSION " started in " + game.pluginFolder + "\\",
        "settings file " + game.settingsPath,
        "must fix: line 223: storing pair 2 fails: line 223, where pair2left belongs, holds a "
        "comment: \"; pair 2's line, taken by a note\"; make line 223 hold pair2left alone: "
        "move what stands there to a line of its own",
        "settings check: 1 thing to fix",
        "pair1left=700 stored at line 222: pair 1 equips item ID 000002BC in the left hand",
        "store pair 1: left hand stored, right hand empty (its stored item stays)",
        "pair2left not saved: " + game.settingsPath +
            ": line 223, where pair2left belongs, holds a comment: \"; pair 2's line, taken by "
            "a note\"; the file is left as it is",
        "store pair 2: left hand not saved, right hand empty (its stored item stays)",
        "equip pair 1: left item ID 000002BC, right empty",
    };
    // The wanted lines must appear in this order, but other events may stand between them. The
    // search resumes just after the last hit: a line found at index 4 makes the next search start
    // at 5, so one event cannot satisfy two wanted lines. After a miss the position stays, so the
    // remaining lines are still checked and reported.
    size_t at = 0;
    for (const std::string& line : wanted) {
        auto found = std::find(events.begin() + at, events.end(), line);
        EXPECT_NE(events.end(), found) << "not in order in the log: " << line << "\n"
                                       << JoinLines(events, "\n");
        at = found == events.end() ? at : found - events.begin() + 1;
    }
    RemoveTree(game.root);
}

TEST(PluginLog, APluginWhoseLogCannotBeWrittenWorksOn) {
    GameFolder game = MakeGameFolder("no-log", "complete", "plugins");
    // A folder where the log should go: it cannot be created.
    MakeFolder(game.pluginFolder + "\\Tandrel.log");
    GameRun run = Play(game, WithFunctionKeys(ShippedSettings()),
                       "object Sword 700\npass 1 left weapon Sword\npass 1 hold 112\n"
                       "pass 2 release 112\npass 2 hold 116\npass 3 end\n");
    EXPECT_EQ(1u, run.Trace("notification " + Quote("[Vexa]Tandrel] :Pair 1 set!")).size())
        << run.Dump();
    EXPECT_EQ("pair1left=700", SplitLines(ReadBytes(game.settingsPath))[221]);
    // The ID just stored comes back in the console command in hexadecimal: 700 is 2bc. This shows
    // that the recall works on the value captured two steps earlier.
    EXPECT_EQ(1u, run.Trace("console \"equipitem 2bc 1 Left\"").size()) << run.Dump();
    EXPECT_EQ(1u, run.Log("debugger: output \"Tandrel: equip pair 1: left item ID 000002BC").size())
        << run.Dump();
    RemoveTree(game.root);
}

struct CheckerRun {
    DWORD exitCode;
    std::string output;
};

// Runs TandrelCheck.exe from folder, with the given argument (none when empty).
// Runs TandrelCheck.exe from folder with the arguments as they stand (quote paths).
CheckerRun RunCheckerWith(const std::string& folder, const std::string& arguments) {
    // The output is caught in a file inside the folder itself, so removing the folder at the end
    // of a test removes it as well.
    std::string outputPath = folder + "\\checker-output.txt";
    CheckerRun run = {};
    run.exitCode =
        RunProcess("\"" + folder + "\\TandrelCheck.exe\" " + arguments, folder, outputPath);
    run.output = ReadBytes(outputPath);
    return run;
}

// The quotes keep a path with spaces together as one argument. An empty argument must add nothing
// at all, since a quoted empty string would reach the checker as an argument of its own.
CheckerRun RunChecker(const std::string& folder, const std::string& argument) {
    return RunCheckerWith(folder, argument.empty() ? "" : "\"" + argument + "\"");
}

TEST(Checker, ExitsZeroOnlyWhenNothingMustBeFixedAndNamesEachHotkeysKey) {
    std::string folder = MakeScratchFolder("checker");
    CopyOrFail(BinFolder() + "\\TandrelCheck.exe", folder + "\\TandrelCheck.exe");
    WriteBytes(folder + "\\shipped.ini", ShippedSettings());
    // Tandrel.asi is not copied into this folder. For a file named on the command line that is
    // only a note, so the exit code stays 0; for the Tandrel.ini found beside the checker, further
    // down, it is something to fix.
    CheckerRun shipped = RunChecker(folder, folder + "\\shipped.ini");
    EXPECT_EQ(0u, shipped.exitCode) << shipped.output;
    // The first three rows include their spacing and line end, so a changed column width or extra
    // text after the row fails the test too.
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
    // This looks at the first run's output again, to set its note against the "must fix" that the
    // same absent plugin caused just above.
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
    // With the plugin beside the checker, its absence cannot count as something to fix, which the
    // exit code 0 of the repair below depends on.
    CopyOrFail(BinFolder() + "\\Tandrel.asi", folder + "\\Tandrel.asi");
    for (const char* help : {"--help", "-h", "/?"}) {
        CheckerRun run = RunCheckerWith(folder, help);
        EXPECT_EQ(0u, run.exitCode) << help;
        // Position 0 means that the output begins with the usage line; finding it further down
        // would not do.
        EXPECT_EQ(0u, run.output.find("usage: TandrelCheck.exe [Tandrel.ini]")) << run.output;
    }
    // A folder where the file should be.
    MakeFolder(folder + "\\Tandrel.ini");
    CheckerRun folderRun = RunChecker(folder, "");
    EXPECT_EQ(1u, folderRun.exitCode);
    EXPECT_NE(std::string::npos, folderRun.output.find("must fix: " + folder +
                                                       "\\Tandrel.ini is a folder, not a file"))
        << folderRun.output;
    // The folder has to go before a file of the same name can be written for the repair below.
    // This call removes only an empty folder, which this one is.
    RemoveDirectoryW(Wide(folder + "\\Tandrel.ini").c_str());

    // A good file by a path longer than the reader reads.
    std::string deep = folder;
    // Each round adds 21 characters and creates that level at once, since a folder needs its
    // parent first. From 60 characters it takes ten rounds to reach 270. The file name adds 12
    // more, so the full path has at least 277, beyond the classic Windows limit of 260.
    while (deep.size() < 265) {
        deep += "\\" + std::string(20, 'd');
        MakeFolder(deep);
    }
    WriteBytes(deep + "\\Tandrel.ini", ShippedSettings());
    CheckerRun longRun = RunChecker(folder, deep + "\\Tandrel.ini");
    EXPECT_EQ(1u, longRun.exitCode);
    EXPECT_NE(std::string::npos, longRun.output.find("is too long")) << longRun.output;
    // The file is good but was not read, so the report must not go on to say anything about "every
    // hotkey".
    EXPECT_EQ(std::string::npos, longRun.output.find("every hotkey")) << longRun.output;

    // Pair lines that moved, repaired from the command line; the plugin stands beside them.
    std::vector<std::string> moved = SplitLines(ShippedSettings());
    moved.erase(moved.begin() + 40);
    WriteBytes(folder + "\\Tandrel.ini", JoinLines(moved));
    CheckerRun repair = RunCheckerWith(folder, "--repair");
    EXPECT_EQ(0u, repair.exitCode) << repair.output;
    // The repair line comes first and the check of the settings follows in the same output, so
    // "nothing to fix" below speaks of the repaired file.
    EXPECT_EQ(0u, repair.output.find("repair: the old file is kept as " + folder +
                                     "\\Tandrel.ini.bak\r\n"))
        << repair.output;
    EXPECT_NE(std::string::npos, repair.output.find("settings check: nothing to fix"))
        << repair.output;
    // The backup must equal the text from before the repair byte for byte.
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
    // The child must not inherit the write end. This process keeps it open until the wait is over,
    // so a read from the pipe would block instead of meeting the end of input, and a checker that
    // waits for Enter would show up as a timeout.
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
    // CreateProcessW may write into the command line it is given, so it needs a modifiable buffer
    // and not a literal.
    std::wstring command = Wide("\"" + folder + "\\TandrelCheck.exe\"");
    // Handle inheritance must be on, or the standard handles set in startup would mean nothing in
    // the child.
    ASSERT_TRUE(CreateProcessW(NULL, &command[0], NULL, NULL, TRUE, CREATE_NEW_CONSOLE, NULL,
                               Wide(folder).c_str(), &startup, &process));
    DWORD waited = WaitForSingleObject(process.hProcess, 20000);
    // A checker that still runs after 20 seconds is ended here, so that it does not outlive the
    // test and keep its folder in use.
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 3);
    }
    EXPECT_EQ(WAIT_OBJECT_0, waited) << "it waited for Enter on a pipe";
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The report was opened without sharing for deletion, so this handle must be closed before
    // RemoveTree can delete the file.
    CloseHandle(output);
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    std::string report = ReadBytes(outputPath);
    EXPECT_EQ(std::string::npos, report.find("Press Enter")) << report;
    EXPECT_NE(std::string::npos, report.find("settings check:")) << report;
    RemoveTree(folder);
}

TEST(PluginLog, AFatalErrorOfTheEngineIsLoggedBeforeTheBox) {
    GameFolder game = MakeGameFolder("fatal", "", "plugins");
    // Play is not used because it expects exit code 0; here the exit code is left open.
    GameRun run = RunGame(game, RunOptions());
    EXPECT_EQ(1u, run.Log("debugger: message-box").size()) << run.Dump();
    std::vector<std::string> logged = SplitLines(ReadBytes(game.pluginFolder + "\\Tandrel.log"));
    // The fatal error must be the only line in the log, so reading logged[0] below is both
    // possible and enough.
    ASSERT_EQ(1u, logged.size()) << run.Dump();
    EXPECT_NE(
        std::string::npos,
        logged[0].find(" s  ScriptDragon plugin critical error: Can't load "
                       "ScriptDragon.dll, download latest version from " EXPECTED_DOWNLOAD_PAGE))
        << logged[0];
    RemoveTree(game.root);
}

TEST(PluginLog, AnEditDuringPlayIsCheckedAgainAndShownOnce) {
    GameFolder game = MakeGameFolder("edit", "complete", "plugins");
    // The setting changes at pass 3 and the game runs on to pass 260. That leaves room for more
    // than one later check, so a notice repeated at each of them would be counted below.
    GameRun run = Play(game, ShippedSettings(), "pass 3 setting load2 K\npass 260 end\n");
    std::vector<std::string> shown;
    for (const std::string& line : run.timedTrace) {
        if (line.find(" notification ") != std::string::npos) {
            shown.push_back(line);
        }
    }
    ASSERT_EQ(2u, shown.size()) << run.Dump();
    EXPECT_NE(std::string::npos, shown[0].find(Quote("[Vexa]Tandrel] :Loaded!")));
    EXPECT_NE(std::string::npos,
              shown[1].find(Quote("[Vexa]Tandrel] :load2 is not a key code, see Tandrel.log")))
        << shown[1];
    // Within about 100 passes of the edit.
    int pass = atoi(shown[1].c_str() + shown[1].find(" p=") + 3);
    EXPECT_GT(pass, 3);
    // A check about every 100 passes would notice an edit made at pass 3 by about pass 103; 110
    // leaves a little slack.
    EXPECT_LE(pass, 110);
    std::string log = ReadBytes(game.pluginFolder + "\\Tandrel.log");
    EXPECT_NE(std::string::npos, log.find("Tandrel.ini was changed: checking it again")) << log;
    EXPECT_NE(std::string::npos,
              log.find("must fix: line 21: load2=K is not a key code but a name, so that key is "
                       "off: write load2=75, the code of K"))
        << log;
    RemoveTree(game.root);
}

// The full disk comes from the full_disk fixture: a small file system, nearly full.
TEST(AtStart, ALogThatOpensButCannotBeWrittenIsNotPointedTo) {
    const std::string disk = BinFolder() + "\\..\\full_disk";
    ASSERT_TRUE(FileExists(disk)) << "run through ctest: full_disk mounts " << disk;
    GameFolder game = MakeGameFolder("full-disk", "complete", disk);
    // The settings must be written before the disk is filled, as there is no room for them
    // afterwards.
    WriteBytes(game.settingsPath, ShippedSettingsWithoutHotkeys());
    // Fill what is left, so the log can be made but takes no line.
    FillDisk(disk);
    RunOptions options;
    options.scenario = "pass 3 end\n";
    GameRun run = RunGame(game, options);
    // The player is sent to TandrelCheck.exe, as when the log cannot be created at all, because a
    // log without lines would tell nothing.
    EXPECT_EQ(1u, run.Trace("notification " + Quote("[Vexa]Tandrel] :No hotkey set in "
                                                    "Tandrel.ini, run TandrelCheck.exe"))
                      .size())
        << run.Dump();
    EXPECT_TRUE(FileExists(disk + "\\Tandrel.log")) << "the log could be made";
    EXPECT_EQ("", ReadBytes(disk + "\\Tandrel.log"));
    // The disk is emptied but not removed, since it belongs to the fixture that mounted it. This
    // also frees the space that FillDisk took.
    EmptyFolder(disk);
    RemoveTree(game.root);
}

TEST(PluginLog, AnEditRightBeforeAStoreIsCheckedBeforeTheStoreWritesTheFile) {
    GameFolder game = MakeGameFolder("edit-store", "complete", "plugins");
    // The edit at pass 3 is followed by the store key, 102 in the shipped file, at pass 4, long
    // before a check every 100 passes or so would notice it. Running to pass 120 goes beyond that
    // check, so a second notice about the same edit would appear in the trace.
    GameRun run = Play(game, ShippedSettings(),
                       "object Sword 700\npass 1 left weapon Sword\npass 3 setting load2 K\n"
                       "pass 4 hold 102\npass 5 release 102\npass 120 end\n");
    const std::vector<std::string> shown = {
        "notification " + Quote("[Vexa]Tandrel] :Loaded!"),
        "notification " + Quote("[Vexa]Tandrel] :load2 is not a key code, see Tandrel.log"),
        "notification " + Quote("[Vexa]Tandrel] :Pair 1 set!")};
    // The order is the point: the notice about load2 must precede "Pair 1 set!", which shows that
    // the edited file was checked before the store reported success.
    EXPECT_EQ(shown, run.Trace("notification ")) << run.Dump();
    RemoveTree(game.root);
}

} // namespace
