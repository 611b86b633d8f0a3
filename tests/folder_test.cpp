// The built plugin in the folders players really have: named in their own language, or with
// letters that the ANSI code page turns into other folders' names.
#include <gtest/gtest.h>

#include "stand_in_game/quote.h"
#include "test_bench.h"
#include "test_files.h"

namespace {

// F1 stores pair 1, F5 equips it.
std::string PluginSettings() {
    // Indexes are 0-based, so the two keys land on the file's second and third lines. The rest of
    // the sample stays as it is.
    std::vector<std::string> lines = SampleSettingsLines(230);
    lines[1] = "pair1=112";
    lines[2] = "load1=116";
    return JoinLines(lines);
}

// F1 goes up in pass 2, before F5 goes down in pass 3, so the run has one store and one recall. A
// key left down would act again on the next pass.
const char StoreAndRecall[] = "object Sword 700\npass 1 left weapon Sword\npass 1 hold 112\n"
                              "pass 2 release 112\npass 3 hold 116\npass 4 end\n";

// The quoted text as the host's log shows it, without the quotes around it.
std::string Logged(const std::string& text) {
    std::string quoted = Quote(text);
    return quoted.substr(1, quoted.size() - 2);
}

TEST(PlayersFolders, ThePluginStoresAndRecallsInItsOwnFileAndTouchesNoOther) {
    const struct {
        const char* name;
        const char* subfolder; // UTF-8
        // Null means no decoy, an empty string means the game's root itself, and other text names
        // a folder below the root.
        const char* decoy;     // the folder the ANSI name of the plugin's folder names
    } cases[] = {
        {"Cyrillic and Japanese letters",
         "\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B\\\xE3\x83\x97\xE3\x83\xA9\xE3\x82\xB0\xE3\x82\xA4\xE3"
         "\x83\xB3",
         nullptr},
        {"full-width letters beside the plain name",
         "\xEF\xBC\xA4\xEF\xBD\x81\xEF\xBD\x94\xEF\xBD\x81", "Data"},
        {"full-width dots", "Data\\\xEF\xBC\x8E\xEF\xBC\x8E", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder game = MakeGameFolder("folders", "complete", c.subfolder);
        const std::string decoyFolder =
            c.decoy ? (*c.decoy ? game.root + "\\" + c.decoy : game.root) : "";
        const std::string decoy = decoyFolder + "\\Tandrel.ini";
        // The decoy names other keys, 113 and 117, than the 112 and 116 the scenario presses. A
        // plugin that read this file would not store pair 1, and one that wrote to it would change
        // the bytes compared below.
        const std::string decoyText = "[main]\r\npair1=113\r\nload1=117\r\n";
        if (c.decoy) {
            if (!FileExists(decoyFolder)) {
                MakeFolder(decoyFolder);
            }
            WriteBytes(decoy, decoyText);
        }
        WriteBytes(game.settingsPath, PluginSettings());
        RunOptions options;
        options.scenario = StoreAndRecall;
        GameRun run = RunGame(game, options);
        ASSERT_EQ(0u, run.exitCode) << run.Dump();

        EXPECT_EQ(std::vector<std::string>{"notification " + Quote("[Vexa]Tandrel] :Pair 1 set!")},
                  run.Trace("notification \"[Vexa]Tandrel] :Pair"))
            << run.Dump();
        EXPECT_EQ("pair1left=700", SplitLines(ReadBytes(game.settingsPath))[221]);
        // 700 is 0x2bc (2 * 256 + 11 * 16 + 12): the file holds the number in decimal, the console
        // command in hexadecimal.
        EXPECT_EQ(1u, run.Trace("console \"equipitem 2bc 1 Left\"").size()) << run.Dump();
        // The list must match exactly, so a temporary or backup file left beside the plugin fails
        // the test too.
        EXPECT_EQ((std::vector<std::string>{"Tandrel.asi", "Tandrel.ini", "Tandrel.log"}),
                  FilesLeftIn(game.pluginFolder));
        if (c.decoy) {
            EXPECT_EQ(decoyText, ReadBytes(decoy)) << "another folder's file was rewritten";
        }
        RemoveTree(game.root);
    }
}

TEST(PlayersFolders, AReasonNamesTheFileWholeWhateverItsFolderIsCalled) {
    GameFolder game = MakeGameFolder("folders", "complete",
                                     "\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B\\\xE3\x83\x97\xE3\x83\xA9");
    WriteBytes(game.settingsPath, PluginSettings());
    // Set after the settings are written, so the plugin can still read its hotkeys and fails at
    // the store.
    ASSERT_TRUE(SetFileAttributesW(Wide(game.settingsPath).c_str(), FILE_ATTRIBUTE_READONLY));
    RunOptions options;
    options.scenario = StoreAndRecall;
    GameRun run = RunGame(game, options);
    ASSERT_EQ(0u, run.exitCode) << run.Dump();
    EXPECT_EQ(1u, run.Trace("notification " + Quote("[Vexa]Tandrel] :Pair 1 not saved!")).size())
        << run.Dump();
    // The closing quote is left out, so the line is matched up to "read-only" and more text may
    // follow.
    const std::string reason =
        "debugger: output \"Tandrel: pair1left not saved: " + Logged(game.settingsPath) +
        ": read-only";
    EXPECT_EQ(1u, run.Log(reason).size()) << reason << "\n" << run.Dump();
    // Windows refuses to delete a read-only file, so the attribute has to go before RemoveTree.
    SetFileAttributesW(Wide(game.settingsPath).c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveTree(game.root);
}

// The shipped file has the 299 lines a store writes: storing a pair changes its line alone.
TEST(PlayersFolders, AStoreInTheShippedFileChangesOnlyThePairsLine) {
    GameFolder game = MakeGameFolder("shipped-store", "complete", "plugins");
    const std::string shipped = ShippedSettings();
    ASSERT_EQ(299u, SplitLines(shipped).size());
    // The shipped file is used unchanged, so the scenario presses its own key for pair 1, 102, and
    // not F1.
    GameRun run = Play(game, shipped,
                       "object Sword 700\npass 1 left weapon Sword\npass 1 hold 102\n"
                       "pass 2 release 102\npass 3 end\n");
    std::vector<std::string> expected = SplitLines(shipped);
    expected[221] = "pair1left=700";
    EXPECT_EQ(JoinLines(expected), ReadBytes(game.settingsPath)) << run.Dump();
    RemoveTree(game.root);
}

} // namespace
