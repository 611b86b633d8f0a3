/*
 * Runs the built plugin in temporary game folders with a complete, an incomplete or no engine and
 * compares the lines it leaves with the expected ones. The tests share one path: MakeGameFolder
 * lays out the folder, RunGame runs the game in it, Log and Trace pick lines out of what the run
 * left, and RemoveTree clears up. Expected texts go through Quote, so a difference of one byte
 * shows. Mostly whole lists are compared, so a line too many fails just as a missing one does.
 */
#include <gtest/gtest.h>

#include "plugin/engine_api.h"
#include "stand_in_game/quote.h"
#include "test_bench.h"
#include "test_files.h"

namespace {

// Compared as a list, so the order counts as well: if the plugin looks its entry points up in
// another order, this list has to follow.
const std::vector<std::string> TenLookups = {"debugger: lookup Nativecall",
                                             "debugger: lookup Obscriptcall",
                                             "debugger: lookup GetPlayerObjectHandle",
                                             "debugger: lookup ExecuteConsoleCommand",
                                             "debugger: lookup GetConsoleSelectedRef",
                                             "debugger: lookup dyn_cast",
                                             "debugger: lookup RegisterPlugin",
                                             "debugger: lookup WaitMs",
                                             "debugger: lookup BSString_Create",
                                             "debugger: lookup BSString_Free"};

std::string BoxLine(const std::string& text) {
    return "debugger: message-box owner=0x0 style=0x10 caption=" +
           Quote("ScriptDragon plugin critical error") + " text=" + Quote(text);
}

// main is the plugin's own export, not an entry point of the engine, so its lookup is dropped.
// Order and repeats are kept, so a name looked up twice fails the comparison.
std::vector<std::string> EngineLookups(const GameRun& run) {
    std::vector<std::string> lookups;
    for (const std::string& line : run.Log("debugger: lookup ")) {
        if (line != "debugger: lookup main") {
            lookups.push_back(line);
        }
    }
    return lookups;
}

TEST(EngineBinding, ACompleteEngineIsBoundAndRegisteredOnceWithThePluginModule) {
    GameFolder game = MakeGameFolder("complete", "complete", "plugins");
    RunOptions options;
    options.attachOnly = true;
    GameRun run = RunGame(game, options);
    EXPECT_EQ(0u, run.exitCode) << run.Dump();
    EXPECT_EQ(TenLookups, EngineLookups(run)) << run.Dump();
    EXPECT_TRUE(run.Log("debugger: message-box").empty()) << run.Dump();

    std::vector<std::string> loaded = run.Log("host: loaded ");
    ASSERT_EQ(1u, loaded.size()) << run.Dump();
    // The last " at " is taken, so the same letters in a path before it do no harm. The 4 steps
    // past them to the module's value.
    std::string module = loaded[0].substr(loaded[0].rfind(" at ") + 4);
    EXPECT_EQ(std::vector<std::string>{"register " + module + " " + Quote(game.pluginPath)},
              run.Trace("register"))
        << run.Dump();

    // For a DLL's entry point, 2, 3 and 0 are thread attach, thread detach and process detach. The
    // expected list holds no line for process attach, which is 1.
    const std::vector<std::string> otherNotifications = {
        "host: entry reason 2 -> 1", "host: entry reason 3 -> 1", "host: entry reason 0 -> 1"};
    EXPECT_EQ(otherNotifications, run.Log("host: entry reason")) << run.Dump();
    EXPECT_TRUE(run.Trace("uncalled").empty()) << run.Dump();
    RemoveTree(game.root);
}

TEST(EngineBinding, WithoutAnEngineOneBoxNamesItAndTheDownloadPage) {
    // The second page holds %20, %s and %d, which a printf-style format would change, so it shows
    // whether the page reaches the box untouched.
    const struct {
        const char* build;
        std::string page;
    } cases[] = {
        {"Tandrel.asi", EXPECTED_DOWNLOAD_PAGE},
        {"percent_page\\Tandrel.asi", "https://example.com/get/Script%20Dragon%s%d/"},
    };
    for (const auto& c : cases) {
        GameFolder game = MakeGameFolder("no-engine", "", "", c.build);
        GameRun run = RunGame(game, RunOptions());
        EXPECT_EQ(0u, run.exitCode) << run.Dump();
        std::vector<std::string> boxes = {
            BoxLine("Can't load ScriptDragon.dll, download latest version from " + c.page)};
        EXPECT_EQ(boxes, run.Log("debugger: message-box")) << run.Dump();
        EXPECT_TRUE(EngineLookups(run).empty()) << run.Dump();
        EXPECT_TRUE(run.Log("host: loaded").empty()) << "the load must not complete\n"
                                                     << run.Dump();
        RemoveTree(game.root);
    }
}

TEST(EngineBinding, AnIncompleteEngineGetsOneBoxAfterAllTenLookups) {
    // Without each entry point in turn, and without several.
    std::vector<std::string> engines = {"missing_several"};
    for (const char* name : EngineExportNames) {
        engines.push_back(std::string("no_") + name);
    }
    for (const std::string& engine : engines) {
        GameFolder game = MakeGameFolder(engine, engine);
        // If the engine file were absent, the plugin would show the box for no engine at all, and
        // the mismatch below would point to the wrong cause.
        ASSERT_TRUE(FileExists(game.root + "\\ScriptDragon.dll")) << engine;
        GameRun run = RunGame(game, RunOptions());
        EXPECT_EQ(0u, run.exitCode) << engine << "\n" << run.Dump();
        std::vector<std::string> boxes = {BoxLine(
            "ScriptDragon engine dll `ScriptDragon.dll` has not all needed functions inside, "
            "exiting")};
        EXPECT_EQ(boxes, run.Log("debugger: message-box")) << engine << "\n" << run.Dump();
        EXPECT_EQ(TenLookups, EngineLookups(run)) << engine << "\n" << run.Dump();
        EXPECT_TRUE(run.Trace("register").empty()) << engine << "\n" << run.Dump();
        EXPECT_TRUE(run.Log("host: loaded").empty()) << engine << "\n" << run.Dump();
        RemoveTree(game.root);
    }
}

TEST(EngineBinding, TheBannerGoesToTheGameAndUnchangedToTheDebuggerOutput) {
    GameFolder game = MakeGameFolder("banner", "complete");
    CopyOrFail(BinFolder() + "\\Tandrel.ini", game.settingsPath);
    RunOptions options;
    options.scenario = "pass 2 end\n";
    GameRun run = RunGame(game, options);
    EXPECT_EQ(0u, run.exitCode) << run.Dump();
    const std::string banner = "[Vexa]Tandrel] :Loaded!";
    // With the shipped settings file nothing needs fixing: the banner is all the game shows.
    EXPECT_EQ(std::vector<std::string>{"debugger: output " + Quote(banner)},
              run.Log("debugger: output \"["))
        << run.Dump();
    const std::vector<std::string> strings = {"string-create 1 " + Quote(banner),
                                              "notification " + Quote(banner), "string-free 1"};
    std::vector<std::string> made = run.Trace("string-");
    std::vector<std::string> shown = run.Trace("notification");
    // Exactly one creation and one release are expected, so no second string is made and none is
    // left unfreed. The count is tested first because made[0] and made[1] are read below.
    ASSERT_EQ(2u, made.size()) << run.Dump();
    EXPECT_EQ(strings, (std::vector<std::string>{made[0], shown.at(0), made[1]})) << run.Dump();
    RemoveTree(game.root);
}

} // namespace
