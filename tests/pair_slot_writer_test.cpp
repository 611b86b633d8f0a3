#include "settings/settings_file.h"
#include "settings_fixture.h"

namespace {

// Object handles differ from their form identifiers, so a handle written by mistake shows.
const uint32_t HandleOffset = 0x00a00000;

class PairSlotWriter : public SettingsFolder {
  protected:
    void SetUp() override {
        SettingsFolder::SetUp();
        FakeAnswer = [](const FakeNativeCall& call) {
            return call.function == "Form.GetFormID" ? call.slots[0] - HandleOffset : 0;
        };
    }

    bool Store(uint32_t id, int pair, HandSide side) {
        return WritePairSlot(id + HandleOffset, pair, side);
    }

    std::string Settings() { return ReadBytes(settingsPath); }

    // The file the writer should leave: the lines given, padded to 299, with one replaced.
    static std::string Rewritten(std::vector<std::string> lines, int line,
                                 const std::string& entry) {
        lines.resize(lines.size() < 299 ? 299 : lines.size());
        lines[line - 1] = entry;
        return JoinLines(lines);
    }

    void ExpectUntouchedAndReported(const std::string& before, const char* reason) {
        EXPECT_EQ(before, Settings());
        EXPECT_FALSE(FileExists(settingsPath + ".tmp")) << "temporary file left behind";
        ASSERT_EQ(1u, DebugOutput.size());
        EXPECT_NE(std::string::npos, DebugOutput[0].find(settingsPath)) << DebugOutput[0];
        EXPECT_NE(std::string::npos, DebugOutput[0].find(reason)) << DebugOutput[0];
    }
};

TEST_F(PairSlotWriter, WithoutAFileCreatesOneTheReaderCanRead) {
    EXPECT_TRUE(Store(18, 1, HandLeft));
    std::vector<std::string> expected(299);
    expected[0] = "[main]";
    expected[221] = "pair1left=18";
    EXPECT_EQ(JoinLines(expected), Settings());

    EXPECT_TRUE(Store(5, 1, HandRight));
    expected[226] = "pair1right=5";
    EXPECT_EQ(JoinLines(expected), Settings());
    EXPECT_EQ(18, ReadSettingInt(SettingsFileName, SettingsSection, "pair1left", 0));
    EXPECT_EQ(5, ReadSettingInt(SettingsFileName, SettingsSection, "pair1right", 0));
    EXPECT_FALSE(FileExists(workingFolder + "\\Tandrel.ini")) << "written in the current directory";
    EXPECT_TRUE(DebugOutput.empty());
}

TEST_F(PairSlotWriter, FileWithinTheLimitsComesBackAs299LinesWithOnlyTheSlotChanged) {
    std::vector<std::string> lines = SampleSettingsLines(230);
    WriteBytes(settingsPath, JoinLines(lines));
    EXPECT_TRUE(Store(0xFFFFFFFF, 3, HandRight));
    EXPECT_EQ(Rewritten(lines, 229, "pair3right=-1"), Settings());

    EXPECT_TRUE(Store(0x80000000, 4, HandLeft));
    lines.resize(299);
    lines[228] = "pair3right=-1";
    EXPECT_EQ(Rewritten(lines, 225, "pair4left=-2147483648"), Settings());
    EXPECT_EQ(0x80000000u, static_cast<uint32_t>(
                               ReadSettingInt(SettingsFileName, SettingsSection, "pair4left", 0)));
}

TEST_F(PairSlotWriter, AHiddenFileStaysHidden) {
    WriteBytes(settingsPath, JoinLines(SampleSettingsLines(230)));
    ASSERT_TRUE(SetFileAttributesA(settingsPath.c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(Store(1, 1, HandLeft));
    EXPECT_TRUE(GetFileAttributesA(settingsPath.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(PairSlotWriter, FormIdIsAskedAfterTheFileIsReadForTheObjectGiven) {
    EXPECT_TRUE(Store(700, 2, HandLeft));
    ASSERT_EQ(1u, FakeNativeCalls.size());
    EXPECT_EQ("Form.GetFormID", FakeNativeCalls[0].function);
    EXPECT_EQ(1u, FakeNativeCalls[0].count);
    EXPECT_EQ(700 + HandleOffset, FakeNativeCalls[0].slots[0]);
}

TEST_F(PairSlotWriter, EveryOtherByteOfALineSurvivesAndLineEndsBecomeCrLf) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"LF only", "[main]\nload1=97\n", {"[main]", "load1=97"}},
        {"last line without an end", "[main]\r\nload1=97", {"[main]", "load1=97"}},
        {"lone CR and 0x1A",
         "[main]\r\n; a\rb\r\n; eof \x1a here\r\nload1=97\r\n",
         {"[main]", "; a\rb", "; eof \x1a here", "load1=97"}},
        {"trailing blanks and an empty last line",
         "[main]  \r\n\r\nload1=97\r\n\r\n",
         {"[main]  ", "", "load1=97", ""}},
    };
    for (const auto& c : cases) {
        WriteBytes(settingsPath, c.text);
        EXPECT_TRUE(Store(42, 2, HandRight)) << c.name;
        EXPECT_EQ(Rewritten(c.lines, 228, "pair2right=42"), Settings()) << c.name;
        EXPECT_EQ(97, ReadSettingInt(SettingsFileName, SettingsSection, "load1", 0)) << c.name;
    }
}

TEST_F(PairSlotWriter, LongLinesAndLinesAfterThe299thAreKeptWhole) {
    std::vector<std::string> lines = SampleSettingsLines(350);
    lines[4] = "; " + std::string(298, 'x');
    lines[5] = std::string(198, 'y');
    lines[349] = "; the last of 350 lines";
    WriteBytes(settingsPath, JoinLines(lines, "\n"));
    EXPECT_TRUE(Store(7, 2, HandLeft));
    EXPECT_EQ(Rewritten(lines, 223, "pair2left=7"), Settings());
}

TEST_F(PairSlotWriter, StoringTheSameHandTwiceReplacesTheSameLine) {
    WriteBytes(settingsPath, JoinLines(SampleSettingsLines(230)));
    EXPECT_TRUE(Store(700, 2, HandLeft));
    EXPECT_TRUE(Store(701, 2, HandLeft));
    std::vector<std::string> lines = SplitLines(Settings());
    ASSERT_EQ(299u, lines.size());
    int entries = 0;
    for (const std::string& line : lines) {
        entries += line.compare(0, 10, "pair2left=") == 0;
    }
    EXPECT_EQ(1, entries);
    EXPECT_EQ("pair2left=701", lines[222]);
}

TEST_F(PairSlotWriter, AFileHoldingANulByteIsNotRewritten) {
    const std::string utf16("\xff\xfe[\0m\0a\0i\0n\0]\0\r\0\n\0", 16);
    WriteBytes(settingsPath, utf16);
    EXPECT_FALSE(Store(700, 1, HandLeft));
    ExpectUntouchedAndReported(utf16, "NUL byte");
    EXPECT_TRUE(FakeNativeCalls.empty()) << "nothing to store, so no identifier is asked for";
}

TEST_F(PairSlotWriter, AnExistingFileThatCannotBeReadIsNotReplaced) {
    const std::string before = JoinLines(SampleSettingsLines(230));
    WriteBytes(settingsPath, before);
    HANDLE exclusive = CreateFileA(settingsPath.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, exclusive);
    EXPECT_FALSE(Store(700, 1, HandLeft));
    CloseHandle(exclusive);
    ExpectUntouchedAndReported(before, "cannot be read");
}

TEST_F(PairSlotWriter, AFailedReplacementLeavesTheOldFileAndNoTemporaryFile) {
    const std::string before = JoinLines(SampleSettingsLines(230));
    WriteBytes(settingsPath, before);
    // Another program holds the file open without letting it be replaced.
    HANDLE holder =
        CreateFileA(settingsPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    EXPECT_FALSE(Store(700, 1, HandLeft));
    CloseHandle(holder);
    ExpectUntouchedAndReported(before, "cannot be replaced");
}

TEST_F(PairSlotWriter, NoRoomForTheTemporaryFileLeavesTheOldFile) {
    const std::string before = JoinLines(SampleSettingsLines(230));
    WriteBytes(settingsPath, before);
    MakeFolder(settingsPath + ".tmp");
    EXPECT_FALSE(Store(700, 1, HandLeft));
    EXPECT_EQ(before, Settings());
    ASSERT_EQ(1u, DebugOutput.size());
    EXPECT_NE(std::string::npos, DebugOutput[0].find(settingsPath + ".tmp cannot be created"))
        << DebugOutput[0];
}

TEST_F(PairSlotWriter, WithoutAUsableFolderNothingIsWritten) {
    HMODULE module = PluginModule;
    PluginModule = reinterpret_cast<HMODULE>(0x12340000);
    EXPECT_FALSE(Store(700, 1, HandLeft));
    PluginModule = module;
    EXPECT_FALSE(FileExists(settingsPath));
    EXPECT_FALSE(FileExists(workingFolder + "\\Tandrel.ini"));
    ASSERT_EQ(1u, DebugOutput.size());
    EXPECT_NE(std::string::npos, DebugOutput[0].find("pair1left not saved")) << DebugOutput[0];
}

} // namespace
