// The settings check in the game: the word at start, Tandrel.log beside the plugin with what
// the script did, and the check again after an edit during play.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "stand_in_game/quote.h"
#include "test_bench.h"
#include "test_files.h"

namespace {

// The shipped file with whole lines replaced ({old line, new line}).
std::string EditedShipped(const std::vector<std::pair<std::string, std::string>>& edits) {
    // A replacement is matched against the whole line, so an old line that stands nowhere in the
    // shipped file changes nothing and gives no error. The text given in a case must match the
    // shipped line exactly, such as "pair1=102".
    std::vector<std::string> lines = SplitLines(ShippedSettings());
    for (std::string& line : lines) {
        for (const auto& edit : edits) {
            // The edits run in list order on the same string, so a later edit sees what an earlier
            // one wrote: with {a, b} and {b, c}, a line "a" ends as "c".
            line = line == edit.first ? edit.second : line;
        }
    }
    return JoinLines(lines);
}

// Every case plays three passes in a game folder of its own and compares the full list of
// notifications, texts and order included. A second hint, a missing banner or a changed word
// therefore fails the case.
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
          "[Vexa]Tandrel] :No Tandrel.ini: double-click TandrelCheck.exe to write one"}},
        {"no hotkeys",
         ShippedSettingsWithoutHotkeys(),
         false,
         {"[Vexa]Tandrel] :Loaded!",
          "[Vexa]Tandrel] :No hotkey set: give pair1 to load4 key numbers"}},
        // The traps that act wrongly are said in the game too, each with its fix.
        {"the left mouse button",
         EditedShipped({{"pair1=102", "pair1=1"}}),
         false,
         {"[Vexa]Tandrel] :Loaded!",
          "[Vexa]Tandrel] :pair1=1 is Left mouse button: write pair1=49 for the 1 key"}},
        {"a value above 255",
         EditedShipped({{"pair2=103", "pair2=300"}}),
         false,
         {"[Vexa]Tandrel] :Loaded!",
          "[Vexa]Tandrel] :pair2=300 acts as Print Screen: write a number 1 to 255"}},
        {"one key for two actions",
         EditedShipped({{"load1=97", "load1=102"}}),
         false,
         {"[Vexa]Tandrel] :Loaded!",
          "[Vexa]Tandrel] :pair1 and load1 share one key: set one to 96"}},
        // Two things to fix: how many, and where to read them.
        {"two mistakes",
         EditedShipped({{"pair1=102", "pair1=K"}, {"load1=97", "load1=F5"}}),
         false,
         {"[Vexa]Tandrel] :Loaded!",
          "[Vexa]Tandrel] :2 things to fix in Tandrel.ini, see Tandrel.log"}},
        {"two mistakes and no log",
         EditedShipped({{"pair1=102", "pair1=K"}, {"load1=97", "load1=F5"}}),
         true,
         {"[Vexa]Tandrel] :Loaded!",
          "[Vexa]Tandrel] :2 things to fix in Tandrel.ini, run TandrelCheck.exe"}},
        {"the shipped file", ShippedSettings(), false, {"[Vexa]Tandrel] :Loaded!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder game = MakeGameFolder("start", "complete", "plugins");
        if (c.logBlocked) {
            // The blocking folder has to exist before Play starts the game, as the plugin opens
            // its log at the start. With it in place the hint for the same two mistakes names
            // TandrelCheck.exe instead of Tandrel.log.
            MakeFolder(game.pluginFolder + "\\Tandrel.log");
        }
        GameRun run = Play(game, c.settings, "pass 3 end\n");
        std::vector<std::string> expected;
        for (const std::string& text : c.shown) {
            expected.push_back("notification " + Quote(text));
        }
        // All of it before the first pass ends.
        std::vector<std::string> early;
        // The first "wait 0" in the trace marks where the script gives up its first pass. What was
        // collected up to there was shown at start, before any later pass could add to it.
        for (const std::string& line : run.trace) {
            if (line == "wait 0") {
                break;
            }
            // 13 is the length of "notification " with its trailing space, so the line has to
            // begin with that word.
            if (line.compare(0, 13, "notification ") == 0) {
                early.push_back(line);
            }
        }
        // Two comparisons with the same list: this one proves that the texts came in the first
        // pass, the next that passes 2 and 3 added none. Either one alone would let a late or a
        // repeated notification through.
        EXPECT_EQ(expected, early) << run.Dump();
        EXPECT_EQ(expected, run.Trace("notification ")) << run.Dump();
        RemoveTree(game.root);
    }
}

// Plays one session with a store that works, a store that is refused and a recall, then reads the
// log back. The function keys used are 112 to store pair 1, 113 to store pair 2 and 116 to equip
// pair 1.
TEST(PluginLog, HoldsTheStartTheCapturesSavedOrNotAndTheRecallsEachAlsoOnTheDebuggerOutput) {
    GameFolder game = MakeGameFolder("log", "complete", "plugins");
    std::vector<std::string> lines = SplitLines(WithFunctionKeys(ShippedSettings()));
    lines[222] = "; pair 2's line, taken by a note";
    GameRun run = Play(game, JoinLines(lines),
                       "object Sword 700\npass 1 left weapon Sword\npass 1 hold 112\n"
                       "pass 2 release 112\npass 2 hold 113\npass 3 release 113\n"
                       "pass 3 hold 116\npass 4 end\n");
    std::vector<std::string> logged = SplitLines(ReadBytes(game.pluginFolder + "\\Tandrel.log"));
    ASSERT_FALSE(logged.empty()) << run.Dump();
    // A log line is a time in seconds with three decimals, right-aligned with blanks, then " s  "
    // and the text. The one group catches the text, so that the comparisons below don't depend on
    // timing.
    const std::regex timed("^ *[0-9]+\\.[0-9]{3} s  (.*)$");
    std::vector<std::string> events;
    for (const std::string& line : logged) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, timed)) << line;
        events.push_back(match[1]);
        // The count must be exactly one, so this also requires that no two log lines of this run
        // have the same text: a line logged twice would be found twice in the debugger output.
        EXPECT_EQ(1u, run.Log("debugger: output " + Quote("Tandrel: " + match[1].str())).size())
            << line;
    }
    // These are the lines that must appear in this order; others may stand between them. The item
    // number 700 is written as 000002BC in the log, since 2 * 256 + 188 = 700, but stays decimal
    // in the settings file.
    const std::vector<std::string> wanted = {
        "Tandrel " TANDREL_VERSION " started in " + game.pluginFolder + "\\",
        "settings file " + game.settingsPath,
        "must fix: line 223: storing pair 2 fails: line 223, where pair2left belongs, holds a "
        "comment: \"; pair 2's line, taken by a note\"; write pair2left=0 over line 223 (to "
        "keep what stands there, copy it onto an empty line above line 221 first)",
        "settings check: 1 thing to fix",
        "pair1left=700 stored at line 222: pair 1 equips item ID 000002BC in the left hand",
        "store pair 1: left hand stored, right hand empty (its stored item stays)",
        "pair2left not saved: " + game.settingsPath +
            ": line 223, where pair2left belongs, holds a comment: \"; pair 2's line, taken by "
            "a note\"; the file is left as it is",
        "store pair 2: left hand not saved, right hand empty (its stored item stays)",
        "equip pair 1: left item ID 000002BC, right empty",
    };
    // Start of the part of the log still to be searched.
    size_t at = 0;
    for (const std::string& line : wanted) {
        auto found = std::find(events.begin() + at, events.end(), line);
        EXPECT_NE(events.end(), found) << "not in order in the log: " << line << "\n"
                                       << JoinLines(events, "\n");
        // After a match the search goes on behind it: a line found at index 4 sets the start to 5,
        // which enforces the order. After a miss the start stays, so one absent line doesn't make
        // the ones after it fail as well.
        at = found == events.end() ? at : found - events.begin() + 1;
    }
    RemoveTree(game.root);
}

// Without a log, the store, the write to the settings file, the recall and the debugger output
// must all still work; one check below stands for each of them.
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
    // The console command takes the item number in hexadecimal without leading zeros: 700 is 2bc.
    EXPECT_EQ(1u, run.Trace("console \"equipitem 2bc 1 Left\"").size()) << run.Dump();
    // The closing quote is left out on purpose, because the logged text goes on after the item
    // number with the state of the right hand.
    EXPECT_EQ(1u, run.Log("debugger: output \"Tandrel: equip pair 1: left item ID 000002BC").size())
        << run.Dump();
    RemoveTree(game.root);
}

// The empty engine name sets up a game without a usable ScriptDragon.dll, so the plugin fails
// while loading it and no script gets to run.
TEST(PluginLog, AFatalErrorOfTheEngineIsLoggedBeforeTheBox) {
    GameFolder game = MakeGameFolder("fatal", "", "plugins");
    GameRun run = RunGame(game, RunOptions());
    EXPECT_EQ(1u, run.Log("debugger: message-box").size()) << run.Dump();
    std::vector<std::string> logged = SplitLines(ReadBytes(game.pluginFolder + "\\Tandrel.log"));
    // The fatal error must be the whole log. ASSERT stops the test here if the log is empty, since
    // the next check reads its first line.
    ASSERT_EQ(1u, logged.size()) << run.Dump();
    EXPECT_NE(
        std::string::npos,
        logged[0].find(" s  ScriptDragon plugin critical error: Can't load "
                       "ScriptDragon.dll, download latest version from " EXPECTED_DOWNLOAD_PAGE))
        << logged[0];
    RemoveTree(game.root);
}

// Makes two edits during play, a bad value at pass 3 and a good one at pass 150, and runs on to
// pass 260 so that a repeated notification would have time to show up.
TEST(PluginLog, AnEditDuringPlayIsCheckedAgainAndShownOnce) {
    GameFolder game = MakeGameFolder("edit", "complete", "plugins");
    GameRun run = Play(game, ShippedSettings(),
                       "pass 3 setting load2 K\npass 150 setting load2 98\npass 260 end\n");
    std::vector<std::string> shown;
    // The timed trace puts the time and the pass, as " p=N", before the event. That is why the
    // word is searched for inside the line and not at its start.
    for (const std::string& line : run.timedTrace) {
        if (line.find(" notification ") != std::string::npos) {
            shown.push_back(line);
        }
    }
    // Banner, complaint and all-clear: the exact count proves that neither answer to an edit is
    // repeated, and it guards the indexes 0 to 2 used below.
    ASSERT_EQ(3u, shown.size()) << run.Dump();
    EXPECT_NE(std::string::npos, shown[0].find(Quote("[Vexa]Tandrel] :Loaded!")));
    EXPECT_NE(std::string::npos,
              shown[1].find(Quote("[Vexa]Tandrel] :load2=K is no key number: write load2=75")))
        << shown[1];
    // The edit that mends it is said once too.
    EXPECT_NE(std::string::npos,
              shown[2].find(Quote("[Vexa]Tandrel] :Tandrel.ini is in order again: nothing to fix")))
        << shown[2];
    // Adding 3 steps over " p=" to the digits, and atoi stops at the first character that is no
    // digit. A pass below 150 would mean that the all-clear came before the edit that mends the
    // line.
    EXPECT_GE(atoi(shown[2].c_str() + shown[2].find(" p=") + 3), 150);
    // Within about 100 passes of the edit.
    int pass = atoi(shown[1].c_str() + shown[1].find(" p=") + 3);
    EXPECT_GT(pass, 3);
    // The edit is made at pass 3, so 110 allows the 100 passes between checks and a few more for
    // the work itself.
    EXPECT_LE(pass, 110);
    std::string log = ReadBytes(game.pluginFolder + "\\Tandrel.log");
    EXPECT_NE(std::string::npos, log.find("Tandrel.ini was changed: checking it again")) << log;
    EXPECT_NE(std::string::npos,
              log.find("must fix: line 21: load2=K is not a key number but a name, so that key is "
                       "off: write load2=75, the number of K"))
        << log;
    RemoveTree(game.root);
}

// The full disk comes from the full_disk fixture: a small file system, nearly full.
TEST(AtStart, ALogThatOpensButCannotBeWrittenIsNotPointedTo) {
    const std::string disk = BinFolder() + "\\..\\full_disk";
    ASSERT_TRUE(FileExists(disk)) << "run through ctest: full_disk mounts " << disk;
    GameFolder game = MakeGameFolder("full-disk", "complete", disk);
    // The settings must be written before the disk is filled, or there would be no room for them.
    // For the same reason the game is then started with RunGame and a scenario, with the file
    // already in place.
    WriteBytes(game.settingsPath,
               EditedShipped({{"pair1=102", "pair1=K"}, {"load1=97", "load1=F5"}}));
    // Fill what is left, so the log can be made but takes no line.
    FillDisk(disk);
    RunOptions options;
    options.scenario = "pass 3 end\n";
    GameRun run = RunGame(game, options);
    EXPECT_EQ(1u, run.Trace("notification " + Quote("[Vexa]Tandrel] :2 things to fix in "
                                                    "Tandrel.ini, run TandrelCheck.exe"))
                      .size())
        << run.Dump();
    EXPECT_TRUE(FileExists(disk + "\\Tandrel.log")) << "the log could be made";
    // An existing but empty log shows that opening it worked and writing failed. The hint must
    // therefore depend on whether lines reach the log, not on whether the file could be opened.
    EXPECT_EQ("", ReadBytes(disk + "\\Tandrel.log"));
    // The disk is a mount shared with other runs, not a scratch folder, so it is emptied and stays
    // in place.
    EmptyFolder(disk);
    RemoveTree(game.root);
}

// The store comes one pass after the edit, far sooner than the regular check would. The complaint
// about load2 must still come before "Pair 1 set!", and running to pass 120 gives the regular
// check time to reveal a second complaint.
TEST(PluginLog, AnEditRightBeforeAStoreIsCheckedBeforeTheStoreWritesTheFile) {
    GameFolder game = MakeGameFolder("edit-store", "complete", "plugins");
    GameRun run = Play(game, ShippedSettings(),
                       "object Sword 700\npass 1 left weapon Sword\npass 3 setting load2 K\n"
                       "pass 4 hold 102\npass 5 release 102\npass 120 end\n");
    const std::vector<std::string> shown = {
        "notification " + Quote("[Vexa]Tandrel] :Loaded!"),
        "notification " + Quote("[Vexa]Tandrel] :load2=K is no key number: write load2=75"),
        "notification " + Quote("[Vexa]Tandrel] :Pair 1 set!")};
    EXPECT_EQ(shown, run.Trace("notification ")) << run.Dump();
    RemoveTree(game.root);
}

} // namespace

namespace {

// Lines added under [main] move the pair lines down, a cleared pair line hides nothing, and a
// note typed inside them stands out: the game, the log and the checker name the same fix,
// nothing is written until TandrelCheck.exe --repair puts them back, and then the pair is
// stored.
TEST(MovedPairLines, AStoreIsRefusedUntilTheRepairPutsThemBack) {
    const std::vector<std::string> shipped = SplitLines(WithFunctionKeys(ShippedSettings()));
    struct Case {
        std::string name;
        std::vector<std::string> lines;
        std::string note;    // the game's notification after the banner
        std::string finding; // the log's reason and the checker's finding
    };
    std::vector<Case> cases;
    for (int added : {2, 12}) {
        std::vector<std::string> lines = shipped;
        for (int i = 0; i < added; ++i) {
            // Index 2 places the notes after the first two lines. The position is taken anew from
            // begin() in each round, because an insert invalidates the vector's iterators.
            lines.insert(lines.begin() + 2, "; a note of mine " + std::to_string(i));
        }
        // Both numbers follow from the count of notes: with 12 of them the pair lines start at 222
        // + 12 = 234, and 12 empty lines have to go.
        cases.push_back(
            {std::to_string(added) + " notes above", lines,
             "The pair lines moved: double-click TandrelCheck.exe",
             "the pair lines start at line " + std::to_string(222 + added) +
                 " instead of 222, so no pair can be stored: remove " + std::to_string(added) +
                 " empty lines above them (TandrelCheck.exe --repair does it for you)"});
    }
    {
        std::vector<std::string> lines = shipped;
        lines[227] = "";
        lines.insert(lines.begin() + 2, 8, "; note");
        cases.push_back({"pair2right cleared and 8 notes above", lines,
                         "The pair lines moved: double-click TandrelCheck.exe",
                         "the pair lines start at line 230 instead of 222, so no pair can be "
                         "stored: remove 8 empty lines above them (TandrelCheck.exe --repair does "
                         "it for you)"});
    }
    {
        std::vector<std::string> lines = shipped;
        lines.insert(lines.begin() + 223, "; my note");
        cases.push_back({"a note inside the pair lines", lines,
                         "Line 224 is inside the pair lines: double-click TandrelCheck.exe",
                         "line 224 (\"; my note\") stands inside the pair lines and belongs to no "
                         "pair, so no pair can be stored: move it above line 221, then remove 1 "
                         "empty line above them (TandrelCheck.exe --repair does it for you)"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder game = MakeGameFolder("moved", "complete", "plugins");
        const std::string moved = JoinLines(c.lines);
        const std::string store = "object Sword 700\npass 1 left weapon Sword\npass 1 hold 112\n"
                                  "pass 2 release 112\npass 3 end\n";
        GameRun refused = Play(game, moved, store);
        // The start says what the store then finds.
        EXPECT_EQ((std::vector<std::string>{"notification " + Quote("[Vexa]Tandrel] :Loaded!"),
                                            "notification " + Quote("[Vexa]Tandrel] :" + c.note),
                                            "notification " +
                                                Quote("[Vexa]Tandrel] :Pair 1 not saved!")}),
                  refused.Trace("notification "))
            << refused.Dump();
        // Comparing the whole file byte for byte shows that the refused store changed nothing at
        // all, not even line ends.
        EXPECT_EQ(moved, ReadBytes(game.settingsPath));
        std::string log = ReadBytes(game.pluginFolder + "\\Tandrel.log");
        EXPECT_NE(std::string::npos, log.find("pair1left not saved: " + game.settingsPath + ": " +
                                              c.finding + "; the file is left as it is"))
            << log;

        // The checker is run from a copy in the plugin folder, with that folder as its working
        // directory, so that it works on this game's settings file.
        CopyOrFail(BinFolder() + "\\TandrelCheck.exe", game.pluginFolder + "\\TandrelCheck.exe");
        const std::string checked = game.pluginFolder + "\\check.txt";
        // The exit code is 1 when the checker finds something to fix; the repair below must end
        // with 0.
        EXPECT_EQ(1u, RunProcess("\"" + game.pluginFolder + "\\TandrelCheck.exe\"",
                                 game.pluginFolder, checked));
        // The checker's line holds the same words: redirected, it cuts no line.
        EXPECT_NE(std::string::npos, ReadBytes(checked).find(": " + c.finding + "\r\n"))
            << ReadBytes(checked);
        const std::string output = game.pluginFolder + "\\repair.txt";
        EXPECT_EQ(0u, RunProcess("\"" + game.pluginFolder + "\\TandrelCheck.exe\" --repair",
                                 game.pluginFolder, output))
            << ReadBytes(output);

        // Empty settings leave the file as the repair wrote it. The same key presses that were
        // refused before must now store the pair, which shows that the repair was enough.
        GameRun stored = Play(game, "", store);
        EXPECT_EQ(1u, stored.Trace("notification " + Quote("[Vexa]Tandrel] :Pair 1 set!")).size())
            << stored.Dump();
        std::vector<std::string> after = SplitLines(ReadBytes(game.settingsPath));
        // ASSERT guards the index below: entry 221 exists from 222 lines on.
        ASSERT_GE(after.size(), 222u);
        EXPECT_EQ("pair1left=700", after[221]);
        RemoveTree(game.root);
    }
}

} // namespace

namespace {

// A store refused for one hand says which hand was stored and which was not, either way.
TEST(OneHandRefused, TheGameNamesTheHandThatWasNotSaved) {
    const struct {
        const char* folder;
        int refusedLine; // index of the slot line a note of the player's holds
        const char* refusal;
        const char* outcome;
        int storedLine;
        const char* stored;
    } cases[] = {
        {"one-hand", 226, "Pair 1 cannot be stored: mend line 227",
         "Pair 1: left hand set, right hand not saved!", 221, "pair1left=700"},
        {"one-hand-left", 221, "Pair 1 cannot be stored: mend line 222",
         "Pair 1: right hand set, left hand not saved!", 226, "pair1right=800"},
    };
    // Both hands hold an item, so one press asks for two writes, 700 for the left and 800 for the
    // right, and exactly one of them can succeed.
    const std::string store = "object Sword 700\nobject Staff 800\npass 1 left weapon Sword\n"
                              "pass 1 right weapon Staff\npass 1 hold 112\npass 2 release 112\n"
                              "pass 3 end\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        GameFolder game = MakeGameFolder(c.folder, "complete", "plugins");
        std::vector<std::string> lines = SplitLines(WithFunctionKeys(ShippedSettings()));
        lines[c.refusedLine] = c.refusedLine == 221 ? "; my left hand" : "; my right hand";
        GameRun run = Play(game, JoinLines(lines), store);
        // The start already warns about the blocked line, and the store then reports both hands in
        // one notification instead of one for each.
        EXPECT_EQ((std::vector<std::string>{
                      "notification " + Quote("[Vexa]Tandrel] :Loaded!"),
                      "notification " + Quote(std::string("[Vexa]Tandrel] :") + c.refusal),
                      "notification " + Quote(std::string("[Vexa]Tandrel] :") + c.outcome)}),
                  run.Trace("notification "))
            << run.Dump();
        // The free hand must really be in the file: a refusal for one hand must not hold back or
        // undo the write for the other, whichever of the two is blocked.
        EXPECT_EQ(c.stored, SplitLines(ReadBytes(game.settingsPath))[c.storedLine]);
        RemoveTree(game.root);
    }
}

} // namespace
