// The built plugin on players' own Windows systems: a mod manager's hard link, programs that
// hold the settings file, a folder that takes no new file, and a file saved as Unicode.
#include <gtest/gtest.h>

#include "stand_in_game/quote.h"
#include "test_bench.h"
#include "test_files.h"

namespace {

// The shipped file with F1 storing pair 1 and F5 equipping it.
std::vector<std::string> ShippedWithFunctionKeys() {
    std::vector<std::string> lines = SplitLines(ShippedSettings());
    for (std::string& line : lines) {
        line = line == "pair1=102" ? "pair1=112" : line == "load1=97" ? "load1=116" : line;
    }
    return lines;
}

// The lines after pair 1 is stored with the sword (700) left and the ward (900) right.
std::string StoredText(std::vector<std::string> lines) {
    lines.resize(lines.size() < 299 ? 299 : lines.size());
    lines[221] = "pair1left=700";
    lines[226] = "pair1right=900";
    return JoinLines(lines);
}

// Pair 1 stored with a sword and a ward at pass 1, the hands emptied, pair 1 equipped at pass 3.
std::string StoreAndEquip(const std::string& before = "") {
    return "object Sword 700\nobject Ward 900 spell\npass 1 left weapon Sword\n"
           "pass 1 right spell Ward\n" +
           before +
           "pass 1 hold 112\npass 2 release 112\npass 2 left weapon none\n"
           "pass 2 right spell none\npass 3 hold 116\npass 4 release 116\npass 5 end\n";
}

class PlayersSystems : public ::testing::Test {
  protected:
    void SetUp() override { game = MakeGameFolder("systems", "complete", "plugins"); }
    void TearDown() override { RemoveTree(game.root); }

    GameRun Play(const std::string& scenario) {
        RunOptions options;
        options.scenario = scenario;
        GameRun run = RunGame(game, options);
        EXPECT_EQ(0u, run.exitCode) << run.Dump();
        return run;
    }

    static std::vector<std::string> Notifications(const GameRun& run) {
        return run.Trace("notification ");
    }

    static std::string Notification(const std::string& text) {
        return "notification " + Quote(text);
    }

    // Both hands stored and equipped again by the recall.
    static void ExpectStoredAndEquipped(const GameRun& run) {
        EXPECT_EQ(1u, run.Trace("notification " + Quote("[Vexa]Tandrel] :Pair 1 set!")).size())
            << run.Dump();
        EXPECT_EQ(1u, run.Trace("holds left weapon Sword (handle 0x00a00010, form 700 = 0x2bc) "
                                "(by console)")
                          .size())
            << run.Dump();
        EXPECT_EQ(1u, run.Trace("holds right spell Ward (handle 0x00a00020, form 900 = 0x384) "
                                "(by console)")
                          .size())
            << run.Dump();
    }

    GameFolder game;
};

TEST_F(PlayersSystems, AModManagersHardLinkStaysALinkAndBothNamesHoldThePair) {
    const std::string managed = game.root + "\\mods\\Tandrel.ini";
    MakeFolder(game.root + "\\mods");
    const std::vector<std::string> lines = ShippedWithFunctionKeys();
    WriteBytes(managed, JoinLines(lines));
    ASSERT_TRUE(CreateHardLinkW(Wide(game.settingsPath).c_str(), Wide(managed).c_str(), NULL));
    GameRun run = Play(StoreAndEquip());
    ExpectStoredAndEquipped(run);
    EXPECT_EQ(StoredText(lines), ReadBytes(managed));
    EXPECT_EQ(StoredText(lines), ReadBytes(game.settingsPath));
    EXPECT_EQ(2u, LinkCount(game.settingsPath));
    EXPECT_EQ((std::vector<std::string>{"Tandrel.asi", "Tandrel.ini", "Tandrel.log"}),
              FilesLeftIn(game.pluginFolder));
}

TEST_F(PlayersSystems, AFileAnotherProgramHoldsOpenForReadingIsStored) {
    const std::vector<std::string> lines = ShippedWithFunctionKeys();
    WriteBytes(game.settingsPath, JoinLines(lines));
    GameRun run = Play(StoreAndEquip("pass 1 view-settings\n"));
    ASSERT_EQ(1u, run.Trace("settings-held by another program, sharing read-write").size())
        << run.Dump();
    ExpectStoredAndEquipped(run);
    EXPECT_EQ(StoredText(lines), ReadBytes(game.settingsPath));
    EXPECT_EQ((std::vector<std::string>{"Tandrel.asi", "Tandrel.ini", "Tandrel.log"}),
              FilesLeftIn(game.pluginFolder));
}

TEST_F(PlayersSystems, ALockThatPassesIsWaitedOutAndOneThatStaysLeavesTheFileAsItWas) {
    const std::vector<std::string> lines = ShippedWithFunctionKeys();
    for (int ms : {100, 2000}) {
        SCOPED_TRACE(ms);
        WriteBytes(game.settingsPath, JoinLines(lines));
        GameRun run = Play(StoreAndEquip("pass 1 lock-settings " + std::to_string(ms) + "\n"));
        // The hold begins inside the store of the left hand, after the file was read.
        ASSERT_EQ(1u, run.Trace("settings-held by another program, sharing none").size())
            << run.Dump();
        // The plugin's clock runs while it waits: the short hold ends inside its wait.
        EXPECT_EQ(ms == 100 ? 1u : 0u,
                  run.Trace("settings-free again after 100 ms of the plugin's waiting").size())
            << run.Dump();
        if (ms == 100) {
            ExpectStoredAndEquipped(run);
            EXPECT_EQ(StoredText(lines), ReadBytes(game.settingsPath));
        } else {
            EXPECT_EQ(std::vector<std::string>{Notification(
                          "[Vexa]Tandrel] :Pair 1 not saved: another program holds Tandrel.ini")},
                      run.Trace("notification \"[Vexa]Tandrel] :Pair"))
                << run.Dump();
            EXPECT_EQ(JoinLines(lines), ReadBytes(game.settingsPath));
        }
        EXPECT_EQ((std::vector<std::string>{"Tandrel.asi", "Tandrel.ini", "Tandrel.log"}),
                  FilesLeftIn(game.pluginFolder));
    }
}

TEST_F(PlayersSystems, AFolderThatTakesNoNewFileStillStoresAndSaysSoAtStart) {
    const std::vector<std::string> lines = ShippedWithFunctionKeys();
    WriteBytes(game.settingsPath, JoinLines(lines));
    GameRun run;
    {
        FolderTakingNoNewFile noNewFile(game.pluginFolder);
        ASSERT_TRUE(noNewFile.holds);
        run = Play(StoreAndEquip());
    }
    ExpectStoredAndEquipped(run);
    EXPECT_EQ(StoredText(lines), ReadBytes(game.settingsPath));
    // No log can be written there: the word at start says what the checker will tell.
    std::vector<std::string> shown = Notifications(run);
    ASSERT_GE(shown.size(), 2u) << run.Dump();
    EXPECT_EQ(Notification("[Vexa]Tandrel] :The plugin folder takes no new file: allow it"),
              shown[1]);
    EXPECT_EQ((std::vector<std::string>{"Tandrel.asi", "Tandrel.ini"}),
              FilesLeftIn(game.pluginFolder));
}

TEST_F(PlayersSystems, AFileSavedAsUnicodeIsStoredInUnicode) {
    std::vector<std::string> lines = ShippedWithFunctionKeys();
    lines[3] =
        "; \xD0\x9A\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB8\xD1\x88\xD0\xB8 \xE3\x82\xAD\xE3\x83\xBC";
    WriteBytes(game.settingsPath, Utf16File(JoinLines(lines)));
    GameRun run = Play(StoreAndEquip());
    ExpectStoredAndEquipped(run);
    // What the writer leaves of the same text in an 8-bit file, in UTF-16 with its mark.
    EXPECT_EQ(Utf16File(StoredText(lines)), ReadBytes(game.settingsPath));
    EXPECT_TRUE(run.Log("debugger: output \"Tandrel: must fix").empty()) << run.Dump();
}

} // namespace

namespace {

// The full disk comes from the full_disk fixture: a small file system. A mod manager's hard
// link there, and no room left for the safety copy a write in place needs: nothing is written.
TEST(FullDisk, AHardLinkedFileWithNoRoomForItsCopyIsLeftWhole) {
    const std::string disk = BinFolder() + "\\..\\full_disk";
    ASSERT_TRUE(FileExists(disk)) << "run through ctest: full_disk mounts " << disk;
    EmptyFolder(disk);
    MakeFolder(disk + "\\plugins");
    GameFolder game = MakeGameFolder("full-disk-link", "complete", disk + "\\plugins");
    MakeFolder(disk + "\\mods");
    const std::string managed = disk + "\\mods\\Tandrel.ini";
    const std::vector<std::string> lines = ShippedWithFunctionKeys();
    WriteBytes(managed, JoinLines(lines));
    ASSERT_TRUE(CreateHardLinkW(Wide(game.settingsPath).c_str(), Wide(managed).c_str(), NULL));
    FillDisk(disk);
    RunOptions options;
    options.scenario = StoreAndEquip();
    GameRun run = RunGame(game, options);
    std::vector<std::string> left = FilesLeftIn(game.pluginFolder);
    std::string after = ReadBytes(managed);
    EmptyFolder(disk);
    RemoveTree(disk + "\\mods");
    RemoveTree(game.pluginFolder);
    RemoveTree(game.root);
    EXPECT_EQ(0u, run.exitCode) << run.Dump();
    EXPECT_EQ(1u, run.Trace("notification " + Quote("[Vexa]Tandrel] :Pair 1 not saved!")).size())
        << run.Dump();
    EXPECT_EQ(JoinLines(lines), after);
    for (const std::string& name : left) {
        EXPECT_EQ(std::string::npos, name.find("copy")) << name;
    }
    std::vector<std::string> reasons = run.Log("debugger: output \"Tandrel: pair1left not saved");
    ASSERT_EQ(1u, reasons.size()) << run.Dump();
    EXPECT_NE(std::string::npos, reasons[0].find("a write in place needs its record Tandrel.store, "
                                                 "which cannot be written (the disk is full), "
                                                 "so it is left as it is"))
        << reasons[0];
}

} // namespace
