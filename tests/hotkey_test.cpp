// The whole job end to end: the built Tandrel.asi in the stand-in host, a scenario in and the
// engine's trace out.
#include <gtest/gtest.h>

#include "stand_in_game/quote.h"
#include "test_bench.h"
#include "test_files.h"

namespace {

// Call lines in the trace show the handle in this form. Console lines pad it to eight digits,
// which is why Console() spells it out again.
const std::string Player = "0xff0014";
// The stand-in gives objects handles from 0xa00010 up, 0x10 apart, in the order declared.
const std::string FirstObject = "0xa00010";
const std::string SecondObject = "0xa00020";
const std::string ThirdObject = "0xa00030";

std::string Notification(const std::string& text) {
    return "notification " + Quote(text);
}

std::string Console(const std::string& command) {
    return "console " + Quote(command) + " target=0x00ff0014 (player)";
}

std::string SettingLine(int line, const std::string& before, const std::string& after) {
    return "setting-line " + std::to_string(line) + " " + Quote(before) + " -> " + Quote(after);
}

// F1 to F4 store pairs 1 to 4, F5 to F8 equip them.
std::vector<std::string> Hotkeys(std::vector<std::string> lines = SampleSettingsLines(230)) {
    const char* keys[] = {"pair1=112", "pair2=113", "pair3=114", "pair4=115",
                          "load1=116", "load2=117", "load3=118", "load4=119"};
    // Entry i goes to index i + 1, so index 0 keeps the sample's own first line: pair1=112 lands
    // at index 1 and load4=119 at index 8. Tests that change a hotkey use these indexes, so the
    // order of the keys matters.
    for (int i = 0; i < 8; ++i) {
        lines[i + 1] = keys[i];
    }
    return lines;
}

// The fixture owns one game folder at a time. Play replaces it and TearDown removes the last one,
// so a test can still read the files of its latest run after Play returns.
class HotkeyLoop : public ::testing::Test {
  protected:
    // GoogleTest calls this after a failed ASSERT as well, so the folder goes either way. The root
    // is empty when the test never called Play.
    void TearDown() override {
        if (!game.root.empty()) {
            RemoveTree(game.root);
        }
    }

    // Removing the folder of the run before lets a test loop over cases, each starting from fresh
    // files. Paths taken from game before this call are stale after it.
    GameRun Play(const std::string& settings, const std::string& scenario) {
        if (!game.root.empty()) {
            RemoveTree(game.root);
        }
        game = MakeGameFolder("hotkeys", "complete", "plugins");
        // The member hides the free function of the same name, so the call needs the leading "::"
        // to reach the test bench's Play.
        return ::Play(game, settings, scenario);
    }

    // The trace lines of the kinds a test follows, in order.
    static std::vector<std::string> Events(const GameRun& run,
                                           const std::vector<std::string>& kinds) {
        // A kind is a prefix of the line: "wait" takes waits of every length, "wait 500" the
        // notification's wait alone. The break keeps a line that matches two kinds from being
        // listed twice, and the result follows the trace's order, not the order of the kinds.
        std::vector<std::string> events;
        for (const std::string& line : run.trace) {
            for (const std::string& kind : kinds) {
                if (line.compare(0, kind.size(), kind) == 0) {
                    events.push_back(line);
                    break;
                }
            }
        }
        return events;
    }

    GameFolder game;
};

TEST_F(HotkeyLoop, ShowsTheBannerOnceThenPollsWithAZeroWaitAPass) {
    // The scenario ends as pass 4 begins, so passes 1 to 3 leave one zero wait each. The banner
    // comes before the first of them and is not repeated.
    GameRun run = Play(JoinLines(Hotkeys()), "pass 4 end\n");
    const std::vector<std::string> expected = {Notification("[Vexa]Tandrel] :Loaded!"), "wait 0",
                                               "wait 0", "wait 0", "end"};
    EXPECT_EQ(expected, Events(run, {"notification", "wait", "console", "end"})) << run.Dump();
}

TEST_F(HotkeyLoop, CaptureStoresWhatEachHandHoldsAskingInTheOrderOfPreference) {
    const std::string getPlayer = "call Game.GetPlayer count=1 args=0x0 result=" + Player;
    // The hand argument differs between the two functions. GetEquippedWeapon takes 0x1 for left
    // and 0x0 for right, GetEquippedSpell takes 0x0 for left and 0x1 for right. Swapping them
    // would store one hand's spell under the other hand.
    const std::string noRightWeapon =
        "call Actor.GetEquippedWeapon count=2 args=" + Player + ",0x0 result=0x0";
    const std::string noRightSpell =
        "call Actor.GetEquippedSpell count=2 args=" + Player + ",0x1 result=0x0";
    const struct {
        const char* name;
        std::string holds;
        // The calls in full and in order. The first question that finds something ends the search
        // for its hand, so the later ones must be absent. The left hand is asked for weapon,
        // shield, then spell, the right hand for weapon, then spell.
        std::vector<std::string> calls;
        // An empty hand gives no entry here, as its line in the file is not written. Form IDs are
        // stored as signed 32-bit decimals: 0xff000000 is 4278190080, and less 2^32 that is
        // -16777216.
        std::vector<std::string> lines;
    } cases[] = {
        {"left weapon wins over shield and spell",
         "pass 1 left weapon W\npass 1 left shield S\npass 1 left spell P\n",
         {getPlayer,
          "call Actor.GetEquippedWeapon count=2 args=" + Player + ",0x1 result=" + FirstObject,
          "call Form.GetFormID count=1 args=" + FirstObject + " result=0x100", noRightWeapon,
          noRightSpell},
         {SettingLine(222, "pair1left=0", "pair1left=256")}},
        {"shield wins over the left spell",
         "pass 1 left shield S\npass 1 left spell P\n",
         {getPlayer, "call Actor.GetEquippedWeapon count=2 args=" + Player + ",0x1 result=0x0",
          "call Actor.GetEquippedShield count=1 args=" + Player + " result=" + SecondObject,
          "call Form.GetFormID count=1 args=" + SecondObject + " result=0x200", noRightWeapon,
          noRightSpell},
         {SettingLine(222, "pair1left=0", "pair1left=512")}},
        {"left spell",
         "pass 1 left spell P\n",
         {getPlayer, "call Actor.GetEquippedWeapon count=2 args=" + Player + ",0x1 result=0x0",
          "call Actor.GetEquippedShield count=1 args=" + Player + " result=0x0",
          "call Actor.GetEquippedSpell count=2 args=" + Player + ",0x0 result=" + ThirdObject,
          "call Form.GetFormID count=1 args=" + ThirdObject + " result=0xff000000", noRightWeapon,
          noRightSpell},
         {SettingLine(222, "pair1left=0", "pair1left=-16777216")}},
        {"right weapon wins over the right spell, left hand empty",
         "pass 1 right weapon W\npass 1 right spell P\n",
         {getPlayer, "call Actor.GetEquippedWeapon count=2 args=" + Player + ",0x1 result=0x0",
          "call Actor.GetEquippedShield count=1 args=" + Player + " result=0x0",
          "call Actor.GetEquippedSpell count=2 args=" + Player + ",0x0 result=0x0",
          "call Actor.GetEquippedWeapon count=2 args=" + Player + ",0x0 result=" + FirstObject,
          "call Form.GetFormID count=1 args=" + FirstObject + " result=0x100"},
         {SettingLine(227, "pair1right=0", "pair1right=256")}},
        {"right spell",
         "pass 1 left weapon W\npass 1 right spell P\n",
         {getPlayer,
          "call Actor.GetEquippedWeapon count=2 args=" + Player + ",0x1 result=" + FirstObject,
          "call Form.GetFormID count=1 args=" + FirstObject + " result=0x100", noRightWeapon,
          "call Actor.GetEquippedSpell count=2 args=" + Player + ",0x1 result=" + ThirdObject,
          "call Form.GetFormID count=1 args=" + ThirdObject + " result=0xff000000"},
         {SettingLine(222, "pair1left=0", "pair1left=256"),
          SettingLine(227, "pair1right=0", "pair1right=-16777216")}},
    };
    for (const auto& c : cases) {
        // All three objects are declared in every case, even when a hand holds just one, so W, S
        // and P keep the first, second and third handle. The key goes down in pass 2, after the
        // hands are filled, and up in pass 3, for a single capture.
        GameRun run = Play(JoinLines(Hotkeys()),
                           "object W 0x100\nobject S 0x200\nobject P 0xff000000\n" + c.holds +
                               "pass 2 hold 112\npass 3 release 112\npass 4 end\n");
        std::vector<std::string> calls = Events(run, {"call Game", "call Actor", "call Form"});
        EXPECT_EQ(c.calls, calls) << c.name << "\n" << run.Dump();
        // The prefix used to pick these lines includes "Pair", which leaves the banner out.
        const std::vector<std::string> shown = {Notification("[Vexa]Tandrel] :Pair 1 set!"),
                                                "wait 500"};
        EXPECT_EQ(shown, Events(run, {"notification \"[Vexa]Tandrel] :Pair", "wait 500"}))
            << c.name;
        EXPECT_EQ(c.lines, Events(run, {"setting-line"})) << c.name << "\n" << run.Dump();
        EXPECT_FALSE(FileExists(game.root + "\\Tandrel.ini"))
            << "written in the game's current directory, not beside the plugin";
    }
}

TEST_F(HotkeyLoop, CaptureFindingNothingLeavesTheFileUntouchedButStillConfirms) {
    // The lines are joined with a bare "\n", so a store that rewrote the file with other line ends
    // would show up in the byte comparison as well.
    const std::string settings = JoinLines(Hotkeys(), "\n");
    GameRun run = Play(settings, "pass 2 hold 113\npass 3 release 113\npass 4 end\n");
    EXPECT_EQ(settings, ReadBytes(game.settingsPath));
    // No setting-line is listed although the filter asks for that kind, so a write would break the
    // match. Pass 2 holds the notification and its 500 ms wait before its own zero wait.
    const std::vector<std::string> expected = {Notification("[Vexa]Tandrel] :Loaded!"),
                                               "wait 0",
                                               Notification("[Vexa]Tandrel] :Pair 2 set!"),
                                               "wait 500",
                                               "wait 0",
                                               "wait 0",
                                               "end"};
    EXPECT_EQ(expected, Events(run, {"notification", "wait", "setting-line", "end"})) << run.Dump();
}

TEST_F(HotkeyLoop, RecallSendsBothCommandsForEachHandToTheFreshlyFetchedPlayer) {
    std::vector<std::string> lines = Hotkeys();
    // Left hands stand at index 220 + pair and right hands at 225 + pair, so these three are pair
    // 1 left, pair 1 right and pair 3 left.
    lines[221] = "pair1left=700";
    lines[226] = "pair1right=-16777216";
    lines[223] = "pair3left=-1";
    // pair3right stays 0, as nothing was ever stored there.
    GameRun run = Play(JoinLines(lines), "pass 1 hold 116 118\npass 2 end\n");
    const std::vector<std::string> getPlayer = {"call Game.GetPlayer count=1 args=0x0 result=" +
                                                Player};
    // The stored decimals go out as the hexadecimal of their 32 bits: 700 becomes 2bc, -16777216
    // becomes ff000000 and -1 becomes ffffffff. A stored 0 is sent like any other number. Each
    // hand gets the item command, the spell command and a 1000 ms wait.
    const std::vector<std::string> expected = {Console("equipitem 2bc 1 Left"),
                                               Console("equipspell 2bc Left"),
                                               "wait 1000",
                                               Console("equipitem ff000000 1 Right"),
                                               Console("equipspell ff000000 right"),
                                               "wait 1000",
                                               Console("equipitem ffffffff 1 Left"),
                                               Console("equipspell ffffffff left"),
                                               "wait 1000",
                                               Console("equipitem 0 1 Right"),
                                               Console("equipspell 0 right"),
                                               "wait 1000",
                                               "wait 0"};
    EXPECT_EQ(expected, Events(run, {"console", "wait 1000", "wait 0"})) << run.Dump();
    std::vector<std::string> beforeEachCommand = Events(run, {"call Game", "console"});
    // Two pairs, two hands and two commands make 8 commands, each with a GetPlayer call before it:
    // 16 lines. The loop below relies on that even count, with the calls at the even indexes.
    ASSERT_EQ(16u, beforeEachCommand.size()) << run.Dump();
    for (size_t i = 0; i < beforeEachCommand.size(); i += 2) {
        EXPECT_EQ(getPlayer[0], beforeEachCommand[i]) << run.Dump();
    }
    // Both recalls ran in the first pass.
    for (const std::string& line : run.timedTrace) {
        if (line.find(" console ") != std::string::npos) {
            EXPECT_NE(std::string::npos, line.find(" p=1 ")) << line;
        }
    }
}

TEST_F(HotkeyLoop, ARecallPutsTheStoredPairBackInThePlayersHands) {
    GameRun run = Play(JoinLines(Hotkeys()),
                       "object Sword 700 weapon\nobject Healing 0x51a spell\n"
                       "pass 1 left weapon Sword\npass 1 right spell Healing\npass 1 hold 112\n"
                       "pass 2 release 112\npass 2 left weapon none\npass 2 right spell none\n"
                       "pass 3 hold 116\npass 4 end\n");
    // The list also has the changes the scenario makes itself, so just the last two entries are
    // compared. Pass 2 empties both hands, so what they hold at the end must come from the recall.
    std::vector<std::string> holds = Events(run, {"holds"});
    const std::vector<std::string> last = {
        "holds left weapon Sword (handle 0x00a00010, form 700 = 0x2bc) (by console)",
        "holds right spell Healing (handle 0x00a00020, form 1306 = 0x51a) (by console)"};
    // Has to stop the test, since end() - 2 below is undefined on a shorter list.
    ASSERT_GE(holds.size(), 2u) << run.Dump();
    EXPECT_EQ(last, std::vector<std::string>(holds.end() - 2, holds.end())) << run.Dump();
}

TEST_F(HotkeyLoop, EveryPairHasItsOwnKeysAndOnlyPairOneSaysLeftWithACapital) {
    std::vector<std::string> lines = Hotkeys();
    for (int pair = 1; pair <= 4; ++pair) {
        // Every hand gets its own number, 1 to 4 on the left and 11 to 14 on the right, so a
        // command built from the wrong line shows. The last one, pair4right, is at index 229, the
        // end of the 230 lines.
        lines[220 + pair] = "pair" + std::to_string(pair) + "left=" + std::to_string(pair);
        lines[225 + pair] = "pair" + std::to_string(pair) + "right=" + std::to_string(pair + 10);
    }
    GameRun run = Play(JoinLines(lines), "pass 1 hold 116 117 118 119\npass 2 end\n");
    std::vector<std::string> expected;
    for (int pair = 1; pair <= 4; ++pair) {
        char left[8], right[8];
        snprintf(left, sizeof left, "%x", pair);
        snprintf(right, sizeof right, "%x", pair + 10);
        expected.push_back(Console(std::string("equipitem ") + left + " 1 Left"));
        // The capital matters in the spell command alone: the item command has "Left" for all four
        // pairs.
        expected.push_back(
            Console(std::string("equipspell ") + left + (pair == 1 ? " Left" : " left")));
        expected.push_back(Console(std::string("equipitem ") + right + " 1 Right"));
        expected.push_back(Console(std::string("equipspell ") + right + " right"));
    }
    EXPECT_EQ(expected, Events(run, {"console"})) << run.Dump();
}

TEST_F(HotkeyLoop, AHeldKeyActsOnEveryPass) {
    GameRun run =
        Play(JoinLines(Hotkeys()), "pass 1 hold 112 116\npass 4 release 112 116\npass 5 end\n");
    // The keys are down in passes 1, 2 and 3 and go up as pass 4 begins, hence three of each.
    EXPECT_EQ(3u, Events(run, {"notification \"[Vexa]Tandrel] :Pair 1 set!\""}).size());
    EXPECT_EQ(3u, Events(run, {"console \"equipitem 0 1 Left\""}).size()) << run.Dump();
}

TEST_F(HotkeyLoop, OfTwoPairKeysHeldOnlyTheLowerIsCaptured) {
    GameRun run =
        Play(JoinLines(Hotkeys()), "object W 5\npass 1 left weapon W\npass 1 hold 114 113\n"
                                   "pass 3 release 113 114\npass 4 end\n");
    // The key is down for two passes, so the capture runs twice. The second one finds 5 already
    // stored and changes no line, but still confirms.
    const std::vector<std::string> expected = {Notification("[Vexa]Tandrel] :Pair 2 set!"),
                                               SettingLine(223, "pair2left=0", "pair2left=5"),
                                               Notification("[Vexa]Tandrel] :Pair 2 set!")};
    EXPECT_EQ(expected, Events(run, {"notification \"[Vexa]Tandrel] :Pair", "setting-line"}))
        << run.Dump();
}

TEST_F(HotkeyLoop, ACaptureAndARecallInOnePassRecallWhatWasJustStored) {
    GameRun run = Play(JoinLines(Hotkeys()),
                       "object W 700\npass 1 left weapon W\npass 1 hold 113 117\npass 2 end\n");
    // The command carries 2bc, the 700 stored earlier in the same pass, and not the 0 the file
    // began with. In the trace the changed line stands after the notification and its wait.
    const std::vector<std::string> expected = {
        Notification("[Vexa]Tandrel] :Pair 2 set!"), "wait 500",
        SettingLine(223, "pair2left=0", "pair2left=700"), Console("equipitem 2bc 1 Left"),
        Console("equipspell 2bc left")};
    std::vector<std::string> events =
        Events(run, {"notification \"[Vexa]Tandrel] :Pair", "wait 500", "setting-line", "console"});
    // Drops the right hand's commands, which follow. On a shorter list resize adds empty strings,
    // so the comparison fails with a readable difference.
    events.resize(5);
    EXPECT_EQ(expected, events) << run.Dump();
}

TEST_F(HotkeyLoop, EachLoadKeyIsTestedAtItsTurnAfterTheWaitsBeforeIt) {
    // The load key goes up during the capture's 500 ms wait; the second load key during the
    // first recall: neither acts in that pass.
    GameRun run =
        Play(JoinLines(Hotkeys()),
             "pass 1 hold 112 116\nat 200 release 116\n"
             "pass 2 release 112\npass 2 hold 117 118\nat 1200 release 118\npass 3 end\n");
    // Pass 1 waits from 0 to 500 ms, and load1 goes up at 200. Pass 2 starts at 500 and recalls
    // pair 2 until 2500, and load3 goes up at 1200, before its turn. Pair 2 was never stored, so
    // its commands carry 0.
    const std::vector<std::string> expected = {Notification("[Vexa]Tandrel] :Pair 1 set!"),
                                               "wait 500",
                                               "wait 0",
                                               Console("equipitem 0 1 Left"),
                                               Console("equipspell 0 left"),
                                               "wait 1000",
                                               Console("equipitem 0 1 Right"),
                                               Console("equipspell 0 right"),
                                               "wait 1000",
                                               "wait 0",
                                               "end"};
    EXPECT_EQ(expected,
              Events(run, {"notification \"[Vexa]Tandrel] :Pair", "wait", "console", "end"}))
        << run.Dump();
}

TEST_F(HotkeyLoop, OnlyTheLow8BitsOfAHotkeyCodeCount) {
    std::vector<std::string> lines = Hotkeys();
    // 368 is 256 + 112, so dropping everything above the low 8 bits leaves 112. In the same way
    // 256 leaves 0.
    lines[1] = "pair1=368"; // acts as 112
    lines[5] = "load1=256"; // acts as 0: no key
    GameRun run = Play(JoinLines(lines), "pass 1 hold 112\npass 2 end\n");
    EXPECT_EQ(std::vector<std::string>{Notification("[Vexa]Tandrel] :Pair 1 set!")},
              Events(run, {"notification \"[Vexa]Tandrel] :Pair"}))
        << run.Dump();
    EXPECT_TRUE(Events(run, {"console"}).empty()) << run.Dump();
}

TEST_F(HotkeyLoop, CodesAbove127NameTheirOwnKeys) {
    std::vector<std::string> lines = Hotkeys();
    lines[2] = "pair2=222"; // the ' key
    // 442 is 256 + 186. Taken as signed 8-bit numbers, 222 and 186 would be -34 and -70, so the
    // codes have to be treated as unsigned to name their keys.
    lines[7] = "load3=442"; // acts as 186, the ; key
    GameRun run = Play(JoinLines(lines), "pass 1 hold 222\npass 2 release 222\npass 2 hold 186\n"
                                         "pass 3 end\n");
    EXPECT_EQ(std::vector<std::string>{Notification("[Vexa]Tandrel] :Pair 2 set!")},
              Events(run, {"notification \"[Vexa]Tandrel] :Pair"}))
        << run.Dump();
    EXPECT_EQ(std::vector<std::string>{Console("equipitem 0 1 Left")},
              Events(run, {"console \"equipitem 0 1 Left"}))
        << run.Dump();
}

TEST_F(HotkeyLoop, AHotkeyChangedInTheFileActsFromTheNextPass) {
    // Key 120 is down from pass 1, but load1 is 116 until the scenario changes the file in pass 3.
    // The key goes up in pass 4, which leaves pass 3 as the one pass that can recall.
    GameRun run =
        Play(JoinLines(Hotkeys()),
             "pass 1 hold 120\npass 3 setting load1 120\npass 4 release 120\npass 5 end\n");
    std::vector<std::string> recalls;
    for (const std::string& line : run.timedTrace) {
        if (line.find(" console \"equipitem 0 1 Left\"") != std::string::npos) {
            // Keeps the time and pass in front of the command. The time is still 0 in pass 3
            // because the passes before it made zero waits.
            recalls.push_back(line.substr(0, line.find(" console")));
        }
    }
    EXPECT_EQ(std::vector<std::string>{"t=0 p=3"}, recalls) << run.Dump();
}

TEST_F(HotkeyLoop, AWriteThatFailsIsNotConfirmedAsSet) {
    // A settings file saved as UTF-16 big-endian: Wine's profile reader takes it, the writer
    // must not (Windows' reader would not read it).
    std::string utf16 = "\xfe\xff";
    // Big-endian puts the high byte first, and for these ASCII characters it is 0: "[" becomes 00
    // 5B.
    for (char c : std::string("[main]\r\npair1=112\r\n")) {
        utf16 += '\0';
        utf16 += c;
    }
    GameRun run = Play(utf16, "object W 700\npass 1 left weapon W\npass 1 hold 112\npass 2 end\n");
    EXPECT_EQ(utf16, ReadBytes(game.settingsPath));
    const std::vector<std::string> expected = {Notification("[Vexa]Tandrel] :Pair 1 not saved!"),
                                               "wait 500"};
    EXPECT_EQ(expected, Events(run, {"notification \"[Vexa]Tandrel] :Pair", "wait 500"}))
        << run.Dump();
    // The reason, the capture's outcome, then the notification.
    std::vector<std::string> output = run.Log("debugger: output");
    // Guards end() - 3 below. The plugin writes other output earlier in the run, so the last three
    // lines are the ones checked.
    ASSERT_GE(output.size(), 3u) << run.Dump();
    output.erase(output.begin(), output.end() - 3);
    EXPECT_NE(std::string::npos, output[0].find("Tandrel: pair1left not saved: ")) << output[0];
    // The outcome is told for each hand. An empty hand is no failure: its stored number is left as
    // it was.
    EXPECT_EQ("debugger: output " +
                  Quote("Tandrel: store pair 1: left hand not saved, right hand empty (its stored "
                        "item stays)"),
              output[1]);
    EXPECT_EQ("debugger: output " + Quote("[Vexa]Tandrel] :Pair 1 not saved!"), output[2]);
}

} // namespace
