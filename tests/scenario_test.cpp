// The stand-in engine's scenarios: a faulty one stops the run with a message naming the line,
// before the plugin runs.
#include <gtest/gtest.h>

#include "stand_in_game/engine/scenario.h"
#include "test_bench.h"
#include "test_files.h"

namespace {

TEST(Scenario, AFaultIsReportedWithItsLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"pass 1 jump\npass 2 end\n", "line 1: unknown action 'jump'"},
        {"# comment\nwait 3\npass 2 end\n", "line 2: unknown step 'wait' (object, pass or at)"},
        {"pass x hold 5\npass 2 end\n", "line 1: 'pass' needs a pass number from 1"},
        {"pass 0 end\n", "line 1: 'pass' needs a pass number from 1"},
        {"pass 1 hold 256\npass 2 end\n", "line 1: '256' is not a virtual-key code from 1 to 255"},
        {"\n\npass 1 right shield S\n",
         "line 3: 'shield' is no slot of the right hand (weapon or spell)"},
        {"pass 1 left weapon Sword\n",
         "line 1: no object named 'Sword' (declare it with 'object' first)"},
        {"object Sword 0x1x\n", "line 1: '0x1x' is not a 32-bit form identifier"},
        {"object Sword 1\nobject Sword 2\n", "line 2: the object name 'Sword' is taken"},
        {"object Ring 1 ring\n", "line 1: 'ring' is no kind of object (weapon, shield or spell)"},
        {"pass 1 hold 5\n", "the scenario never ends: add a step such as 'pass 10 end'"},
    };
    for (const auto& c : cases) {
        Scenario scenario;
        std::string error;
        EXPECT_FALSE(ParseScenario(c.text, scenario, error)) << c.text;
        EXPECT_EQ(c.error, error) << c.text;
    }
}

TEST(Scenario, ReadsObjectsAndStepsInFileOrder) {
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(ParseScenario("object Frost -16777216 spell\nobject Sword 0x2bc # comment\n"
                              "at 1500 release 97 98\npass 3 left spell Frost\npass 4 end\n",
                              scenario, error))
        << error;
    ASSERT_EQ(2u, scenario.objects.size());
    // Both spellings end up as unsigned 32-bit values: -16777216 wraps to 4294967296 - 16777216 =
    // 0xff000000, and 0x2bc is 2*256 + 11*16 + 12 = 700.
    EXPECT_EQ(0xff000000u, scenario.objects[0].formId);
    EXPECT_EQ(700u, scenario.objects[1].formId);
    EXPECT_EQ(HandSlot::Spell, scenario.objects[0].kind);
    // Sword is declared without a kind and becomes a weapon; Frost says spell.
    EXPECT_EQ(HandSlot::Weapon, scenario.objects[1].kind);
    EXPECT_NE(scenario.objects[0].handle, scenario.objects[1].handle);
    ASSERT_EQ(3u, scenario.steps.size());
    EXPECT_EQ(Trigger::Time, scenario.steps[0].trigger);
    EXPECT_EQ(1500u, scenario.steps[0].when);
    EXPECT_EQ((std::vector<uint8_t>{97, 98}), scenario.steps[0].keys);
    EXPECT_EQ(Action::Equip, scenario.steps[1].action);
    // The step refers to its object by position in objects: 0 is Frost, the first one declared.
    EXPECT_EQ(0, scenario.steps[1].object);
    EXPECT_EQ(Action::End, scenario.steps[2].action);
}

TEST(Scenario, AFaultyScenarioStopsTheRunBeforeThePluginRuns) {
    GameFolder game = MakeGameFolder("faulty-scenario", "complete");
    RunOptions options;
    options.scenario = "pass 1 hold 112\npass 2 sing\npass 3 end\n";
    GameRun run = RunGame(game, options);
    EXPECT_EQ(2u, run.exitCode) << run.Dump();
    EXPECT_NE(std::string::npos, run.errors.find("line 2: unknown action 'sing'")) << run.Dump();
    EXPECT_TRUE(run.Trace("register").empty()) << run.Dump();
    EXPECT_FALSE(FileExists(game.settingsPath));
    RemoveTree(game.root);
}

} // namespace
