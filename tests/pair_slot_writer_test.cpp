#include "hotkeys/hotkeys.h"
#include "import_patch.h"
#include "settings/settings_file.h"
#include "settings_fixture.h"
#include "windows_reader.h"

#include <algorithm>
#include <memory>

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
        return WritePairSlot(ScriptSettingsPath(), id + HandleOffset, pair, side);
    }

    std::string Settings() { return ReadBytes(settingsPath); }

    // The file the writer should leave: the lines given, padded to 299, with one replaced.
    static std::string Rewritten(std::vector<std::string> lines, int line,
                                 const std::string& entry) {
        lines.resize(lines.size() < 299 ? 299 : lines.size());
        lines[line - 1] = entry;
        return JoinLines(lines);
    }

    // The plugin folder holds nothing the writer left: the module, the settings file and
    // whatever the test put there.
    void ExpectNothingLeftBehind(std::vector<std::string> expected = {}) {
        expected.push_back("Tandrel.asi");
        if (FileExists(settingsPath)) {
            expected.push_back("Tandrel.ini");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, FilesLeftIn(pluginFolder));
    }

    // A stored pair is logged; nothing may say it was not saved.
    static void ExpectNoneNotSaved() {
        for (const std::string& line : DebugOutput) {
            EXPECT_EQ(std::string::npos, line.find("not saved")) << line;
        }
    }

    void ExpectUntouchedAndReported(const std::string& before, const char* reason) {
        EXPECT_EQ(before, Settings());
        ExpectNothingLeftBehind();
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
    ExpectNoneNotSaved();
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
    // UTF-16 without its mark: the reader takes it for 8-bit text whose lines cannot be told.
    const std::string unmarked("[\0m\0a\0i\0n\0]\0\r\0\n\0", 16);
    WriteBytes(settingsPath, unmarked);
    EXPECT_FALSE(Store(700, 1, HandLeft));
    ExpectUntouchedAndReported(unmarked, "NUL byte");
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

// Another program's hold on a file, timed on the writer's own clock: the writer's GetTickCount
// and Sleep come here while it runs, time passes only while it sleeps, and the hold ends once
// that time has passed, so a busy machine changes nothing.
DWORD HoldClock = 0;
HANDLE HeldFile = INVALID_HANDLE_VALUE;
DWORD HoldEndsAt = 0;
DWORD WINAPI HoldClockTicks() {
    return HoldClock;
}
void WINAPI HoldClockSleep(DWORD ms) {
    HoldClock += ms;
    if (HeldFile != INVALID_HANDLE_VALUE && static_cast<LONG>(HoldClock - HoldEndsAt) >= 0) {
        CloseHandle(HeldFile);
        HeldFile = INVALID_HANDLE_VALUE;
    }
}
void HoldFor(const std::string& path, DWORD share, DWORD ms) {
    HeldFile = CreateFileW(Wide(path).c_str(), GENERIC_READ, share, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    EXPECT_NE(INVALID_HANDLE_VALUE, HeldFile) << "cannot hold " << path << " " << GetLastError();
    HoldEndsAt = HoldClock + ms;
}
void EndHold() {
    if (HeldFile != INVALID_HANDLE_VALUE) {
        CloseHandle(HeldFile);
        HeldFile = INVALID_HANDLE_VALUE;
    }
}

TEST_F(PairSlotWriter, AFileAnotherProgramHoldsIsWrittenInPlaceWaitedForOrLeftAsItWas) {
    const std::vector<std::string> lines = SampleSettingsLines(230);
    const struct {
        const char* name;
        DWORD share;   // of the other program's hold
        DWORD ms;      // how long it holds
        bool fromLoad; // from before the file is read; otherwise from between read and write
        bool stored;
    } cases[] = {
        {"a viewer that shares reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, 3000, true,
         true},
        {"a passing lock across the replace", 0, 100, false, true},
        {"a passing lock across the read", 0, 100, true, true},
        {"a lock held for 2 s", 0, 2000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugOutput.clear();
        const std::string before = JoinLines(lines);
        WriteBytes(settingsPath, before);
        bool held = false;
        if (c.fromLoad) {
            HoldFor(settingsPath, c.share, c.ms);
            held = true;
        }
        FakeAnswer = [&](const FakeNativeCall& call) -> uint32_t {
            if (call.function != "Form.GetFormID") {
                return 0;
            }
            if (!held) {
                HoldFor(settingsPath, c.share, c.ms);
                held = true;
            }
            return call.slots[0] - HandleOffset;
        };
        auto realTicks = PatchImport("GetTickCount", HoldClockTicks);
        auto realSleep = PatchImport("Sleep", HoldClockSleep);
        EXPECT_EQ(c.stored, Store(700, 1, HandLeft)) << ::testing::PrintToString(DebugOutput);
        PatchImport("GetTickCount", realTicks);
        PatchImport("Sleep", realSleep);
        EndHold();
        if (c.stored) {
            EXPECT_EQ(Rewritten(lines, 222, "pair1left=700"), Settings());
            ExpectNothingLeftBehind();
            ExpectNoneNotSaved();
        } else {
            ExpectUntouchedAndReported(before, "cannot be replaced");
        }
    }
}

TEST_F(PairSlotWriter, AHardLinkedFileKeepsItsLinksAndBothNamesShowThePair) {
    // A mod manager's own copy, linked into the plugin folder.
    const std::string managed = root + "\\mods\\Tandrel.ini";
    MakeFolder(root + "\\mods");
    std::vector<std::string> lines = SampleSettingsLines(230);
    WriteBytes(managed, JoinLines(lines));
    ASSERT_TRUE(CreateHardLinkW(Wide(settingsPath).c_str(), Wide(managed).c_str(), NULL))
        << GetLastError();
    ASSERT_EQ(2u, LinkCount(settingsPath));
    EXPECT_TRUE(Store(700, 1, HandLeft));
    EXPECT_TRUE(Store(5, 1, HandRight));
    lines[221] = "pair1left=700";
    lines[226] = "pair1right=5";
    EXPECT_EQ(Rewritten(lines, 227, "pair1right=5"), ReadBytes(managed));
    EXPECT_EQ(ReadBytes(managed), Settings());
    EXPECT_EQ(2u, LinkCount(settingsPath));
    ExpectNothingLeftBehind();
    ExpectNoneNotSaved();
}

TEST_F(PairSlotWriter, InAFolderThatTakesNoNewFileTheFileItselfIsWritten) {
    std::vector<std::string> lines = SampleSettingsLines(230);
    WriteBytes(settingsPath, JoinLines(lines));
    bool stored = false;
    {
        FolderTakingNoNewFile noNewFile(pluginFolder);
        ASSERT_TRUE(noNewFile.holds);
        stored = Store(700, 2, HandLeft);
    }
    EXPECT_TRUE(stored) << ::testing::PrintToString(DebugOutput);
    EXPECT_EQ(Rewritten(lines, 223, "pair2left=700"), Settings());
    ExpectNothingLeftBehind();
}

TEST_F(PairSlotWriter, AUnicodeFileIsStoredInItsOwnEncoding) {
    std::vector<std::string> lines = SampleSettingsLines(230);
    lines[3] = "; \xD0\x9F\xD0\xB0\xD1\x80\xD1\x8B \xE3\x83\x9A\xE3\x82\xA2 \xF0\x9F\x97\xA1";
    lines.resize(240);
    WriteBytes(settingsPath, Utf16File(JoinLines(lines, "\n")));
    EXPECT_TRUE(Store(700, 1, HandLeft)) << ::testing::PrintToString(DebugOutput);
    EXPECT_TRUE(Store(0xFFFFFFFF, 4, HandRight)) << ::testing::PrintToString(DebugOutput);
    lines[221] = "pair1left=700";
    // What the writer leaves of the same text in an 8-bit file, in UTF-16 with its mark.
    EXPECT_EQ(Utf16File(Rewritten(lines, 230, "pair4right=-1")), Settings());
    EXPECT_EQ(700, ReadSettingInt(SettingsFileName, SettingsSection, "pair1left", 0));
    EXPECT_EQ(-1, ReadSettingInt(SettingsFileName, SettingsSection, "pair4right", 0));
    ExpectNothingLeftBehind();

    // With the mark but not UTF-16 text: left as it is.
    for (const std::string& broken : {Utf16File(JoinLines(lines)) + "x",
                                      std::string("\xFF\xFE\x00\xD8[\0m\0a\0i\0n\0]\0", 16)}) {
        DebugOutput.clear();
        WriteBytes(settingsPath, broken);
        EXPECT_FALSE(Store(700, 1, HandLeft));
        ExpectUntouchedAndReported(broken,
                                   "starts with the UTF-16 mark (FF FE) but is not UTF-16 text");
    }
}

TEST_F(PairSlotWriter, TheTemporaryFileNeverTakesAFileOfThePlayers) {
    const std::string before = JoinLines(SampleSettingsLines(230));
    WriteBytes(settingsPath, before);
    // A file an editor left, and one under the first name the writer would try.
    WriteBytes(settingsPath + ".tmp", "the player's notes");
    WriteBytes(pluginFolder + "\\Tandrel.~00", "another of the player's files");
    EXPECT_TRUE(Store(700, 1, HandLeft));
    EXPECT_EQ(Rewritten(SampleSettingsLines(230), 222, "pair1left=700"), Settings());
    EXPECT_EQ("the player's notes", ReadBytes(settingsPath + ".tmp"));
    EXPECT_EQ("another of the player's files", ReadBytes(pluginFolder + "\\Tandrel.~00"));
    ExpectNothingLeftBehind({"Tandrel.ini.tmp", "Tandrel.~00"});
    ExpectNoneNotSaved();
}

TEST_F(PairSlotWriter, AReadOnlyFileStaysAsItIs) {
    const std::string before = JoinLines(SampleSettingsLines(230));
    WriteBytes(settingsPath, before);
    ASSERT_TRUE(SetFileAttributesA(settingsPath.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(Store(700, 1, HandLeft));
    EXPECT_TRUE(GetFileAttributesA(settingsPath.c_str()) & FILE_ATTRIBUTE_READONLY);
    ExpectUntouchedAndReported(before, "read-only");
    EXPECT_TRUE(FakeNativeCalls.empty()) << "nothing to store, so no identifier is asked for";
}

TEST_F(PairSlotWriter, WithoutAUsableFolderNothingIsWritten) {
    WithoutAModuleFile([&] { EXPECT_FALSE(Store(700, 1, HandLeft)); });
    EXPECT_FALSE(FileExists(settingsPath));
    EXPECT_FALSE(FileExists(workingFolder + "\\Tandrel.ini"));
    ASSERT_EQ(1u, DebugOutput.size());
    EXPECT_NE(std::string::npos, DebugOutput[0].find("pair1left not saved")) << DebugOutput[0];
}

} // namespace

namespace {

// Hand edits that move or hide a slot line: the writer keeps the file and says which line.
TEST_F(PairSlotWriter, ASlotLineThePlayersEditsHaveMovedOrHiddenIsNotWrittenOver) {
    const std::vector<std::string> sample = SampleSettingsLines(230);
    const struct {
        const char* name;
        std::function<void(std::vector<std::string>&)> edit;
        HandSide refused;
        const char* reason; // in the refused hand's report
        bool otherSound;    // whether the other hand's slot can still be written
    } cases[] = {
        // A block that moved is refused as a whole, so it stays one the repair puts back.
        {"a line removed above the pairs",
         [](std::vector<std::string>& lines) { lines.erase(lines.begin() + 99); }, HandLeft,
         "the pair lines start at line 221 instead of 222, so no pair can be stored: add 1 empty "
         "line above them (TandrelCheck.exe --repair does it for you); the file is left as it is",
         false},
        {"a line added above the pairs",
         [](std::vector<std::string>& lines) { lines.insert(lines.begin() + 99, "; note"); },
         HandLeft, "the pair lines start at line 223 instead of 222", false},
        {"the key lower in [main], its slot line empty",
         [](std::vector<std::string>& lines) {
             lines[221] = "";
             lines.push_back("pair1left=500");
         },
         HandLeft,
         "pair1left stands at line 231, below line 222 where it belongs: a pair stored at line 222 "
         "would leave it there twice",
         true},
        {"the key also higher in [main]",
         [](std::vector<std::string>& lines) { lines[9] = "pair1left=500"; }, HandLeft,
         "pair1left already stands at line 10, above line 222", true},
        {"a bare key higher in [main]",
         [](std::vector<std::string>& lines) { lines[9] = "  PAIR1LEFT  "; }, HandLeft,
         "pair1left already stands at line 10", true},
        {"the right-hand slots in another section",
         [](std::vector<std::string>& lines) { lines[225] = "[other]"; }, HandRight,
         "line 227, where pair1right belongs, lies below the [main] section, which another "
         "header ends at line 226",
         true},
        {"a comment on the slot line",
         [](std::vector<std::string>& lines) { lines[221] = "  ; keep this"; }, HandLeft,
         "line 222, where pair1left belongs, holds a comment: \"; keep this\"", true},
        {"a hotkey on the slot line",
         [](std::vector<std::string>& lines) { lines[226] = "load1=97"; }, HandRight,
         "line 227, where pair1right belongs, holds another entry: \"load1=97\"", true},
        {"a hotkey behind a lone CR on the slot line",
         [](std::vector<std::string>& lines) { lines[226] = "pair1right=0\rload1=97"; }, HandRight,
         "holds another entry: \"load1=97\"", true},
        {"[main] below the slot lines",
         [](std::vector<std::string>& lines) {
             lines[0] = "; no section yet";
             lines.push_back("[main]");
         },
         HandLeft, "line 222, where pair1left belongs, lies above the [main] header at line 231",
         false},
        {"no [main] section",
         [](std::vector<std::string>& lines) { lines[0] = "[Main] ; settings [main]"; }, HandLeft,
         "there is no [main] section", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugOutput.clear();
        std::vector<std::string> lines = sample;
        c.edit(lines);
        const std::string before = JoinLines(lines);
        WriteBytes(settingsPath, before);
        EXPECT_FALSE(Store(700, 1, c.refused));
        ExpectUntouchedAndReported(before, c.reason);
        EXPECT_NE(std::string::npos,
                  DebugOutput[0].find(c.refused == HandLeft ? "pair1left not saved"
                                                            : "pair1right not saved"))
            << DebugOutput[0];
        // In the same file the other hand is still stored where its slot is sound.
        HandSide other = c.refused == HandLeft ? HandRight : HandLeft;
        const std::string otherEntry = std::string(PairKey(1, other)) + "=5";
        EXPECT_EQ(c.otherSound, Store(5, 1, other));
        if (c.otherSound) {
            EXPECT_EQ(Rewritten(lines, PairSlotLine(1, other) + 1, otherEntry), Settings());
            EXPECT_EQ(5, ReadSettingInt(SettingsFileName, SettingsSection, PairKey(1, other), 0));
        } else {
            EXPECT_EQ(before, Settings());
        }
    }
}

TEST_F(PairSlotWriter, AWriteTheReaderDoesNotSeeIsUndone) {
    // Windows' reader takes a UTF-8 mark for part of line 1: [main] there is no header for it,
    // though it is for Wine's and for the writer's view of the lines.
    std::vector<std::string> lines = SampleSettingsLines(230);
    lines[0] = "\xEF\xBB\xBF[main]";
    const std::string before = JoinLines(lines);
    WriteBytes(settingsPath, before);
    {
        WindowsReader windows;
        EXPECT_FALSE(Store(700, 1, HandLeft));
    }
    ExpectUntouchedAndReported(before,
                               "the game would read 701 there, not 700; the old file is back");
    // Wine's reader sees the section.
    DebugOutput.clear();
    EXPECT_TRUE(Store(700, 1, HandLeft));
}

TEST_F(PairSlotWriter, APluginPathOf259CharactersCanBeWritten) {
    std::string folder = pluginFolder;
    while (folder.size() < 259 - strlen("\\Tandrel.asi") - 1) {
        folder += "\\" +
                  std::string(
                      std::min<size_t>(40, 259 - strlen("\\Tandrel.asi") - folder.size() - 1), 'd');
        MakeFolder(folder);
    }
    std::string module = folder + "\\Tandrel.asi";
    ASSERT_EQ(259u, module.size());
    CopyOrFail(BinFolder() + "\\engines\\complete\\ScriptDragon.dll", module);
    HMODULE longModule = LoadLibraryA(module.c_str());
    ASSERT_NE(nullptr, longModule) << GetLastError();
    ASSERT_TRUE(LocatePluginFolder(longModule));
    EXPECT_TRUE(Store(700, 1, HandLeft)) << ::testing::PrintToString(DebugOutput);
    EXPECT_EQ(700, ReadSettingInt(SettingsFileName, SettingsSection, "pair1left", 0));
    EXPECT_EQ((std::vector<std::string>{"Tandrel.asi", "Tandrel.ini"}), FilesLeftIn(folder));
    FreeLibrary(longModule);
    LocatePluginFolder(PluginModule);
}

} // namespace

namespace {

// A module copied into folder and found as the plugin's, for as long as it lives.
struct PluginIn {
    explicit PluginIn(const std::string& folder) {
        std::string module = folder + "\\Tandrel.asi";
        CopyOrFail(BinFolder() + "\\engines\\complete\\ScriptDragon.dll", module);
        handle = LoadLibraryA(module.c_str());
        EXPECT_NE(nullptr, handle) << module << " error " << GetLastError();
        EXPECT_TRUE(LocatePluginFolder(handle));
    }
    ~PluginIn() {
        FreeLibrary(handle);
        LocatePluginFolder(PluginModule);
    }
    HMODULE handle;
};

// The links come from the symlink_fixture test, which ctest runs first.
TEST_F(PairSlotWriter, ALinkedSettingsFileStaysLinkedAndItsTargetIsReplaced) {
    const std::string links = BinFolder() + "\\..\\symlinks";
    ASSERT_TRUE(FileExists(links + "\\linked"))
        << "run through ctest: symlink_fixture makes " << links;
    const std::string target = links + "\\target\\Tandrel.ini";
    const std::string link = links + "\\linked\\Tandrel.ini";
    std::vector<std::string> lines = SampleSettingsLines(230);
    WriteBytes(target, JoinLines(lines));
    {
        PluginIn plugin(links + "\\linked");
        EXPECT_TRUE(Store(700, 1, HandLeft)) << ::testing::PrintToString(DebugOutput);
        EXPECT_EQ(700, ReadSettingInt(SettingsFileName, SettingsSection, "pair1left", 0));
    }
    EXPECT_EQ(Rewritten(lines, 222, "pair1left=700"), ReadBytes(target));
    // Still a link: what the target holds, the link shows.
    WriteBytes(target, "[main]\r\n");
    EXPECT_EQ("[main]\r\n", ReadBytes(link));
    EXPECT_EQ((std::vector<std::string>{"Tandrel.ini"}), FilesLeftIn(links + "\\target"));

    DebugOutput.clear();
    {
        PluginIn plugin(links + "\\dangling");
        EXPECT_FALSE(Store(700, 1, HandLeft));
    }
    EXPECT_FALSE(FileExists(links + "\\target\\missing.ini"));
    ASSERT_EQ(1u, DebugOutput.size());
    EXPECT_NE(std::string::npos, DebugOutput[0].find("a link whose target is missing"))
        << DebugOutput[0];
}

// The full disk comes from the full_disk fixture: a small file system. A hard-linked file is
// written in place, after a safety copy: with no room for the copy nothing is written; with
// room for the store's record and the copy but not for the longer text, the old text goes
// back and the copy goes.
TEST_F(PairSlotWriter, AnInPlaceWriteOnAFullDiskLeavesTheFileAndNoCopy) {
    const std::string disk = BinFolder() + "\\..\\full_disk";
    ASSERT_TRUE(FileExists(disk)) << "run through ctest: full_disk mounts " << disk;
    const struct {
        int pagesLeft;
        const char* reason;
    } cases[] = {
        {0, "a write in place needs its record Tandrel.store, which cannot be written (the disk is "
            "full), so it is left as it is"},
        {2, "cannot be written in place (the disk is full); its old text is back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pagesLeft);
        DebugOutput.clear();
        EmptyFolder(disk);
        // The module in a folder of its own there, mapped without running it.
        const std::string folder = disk + "\\plugin";
        const std::string managed = disk + "\\Tandrel.ini";
        CreateDirectoryW(Wide(folder).c_str(), NULL);
        CopyOrFail(BinFolder() + "\\Tandrel.asi", folder + "\\Tandrel.asi");
        HMODULE module = LoadLibraryExW(Wide(folder + "\\Tandrel.asi").c_str(), NULL,
                                        DONT_RESOLVE_DLL_REFERENCES);
        ASSERT_NE(nullptr, module) << GetLastError();
        ASSERT_TRUE(LocatePluginFolder(module));
        // A hard-linked file just under a page, which the rewrite makes longer than a page.
        std::vector<std::string> lines = SampleSettingsLines(230);
        lines[3] = "; " + std::string(4090 - JoinLines(lines).size(), 'n');
        const std::string before = JoinLines(lines);
        WriteBytes(managed, before);
        ASSERT_TRUE(
            CreateHardLinkW(Wide(folder + "\\Tandrel.ini").c_str(), Wide(managed).c_str(), NULL));
        FillDisk(disk, c.pagesLeft);
        bool stored = Store(700, 1, HandLeft);
        std::string after = ReadBytes(managed);
        std::vector<std::string> left = FilesLeftIn(folder);
        LocatePluginFolder(PluginModule);
        FreeLibrary(module);
        EmptyFolder(disk);
        RemoveTree(folder);
        EXPECT_FALSE(stored);
        EXPECT_EQ(before, after);
        EXPECT_EQ((std::vector<std::string>{"Tandrel.asi", "Tandrel.ini"}), left);
        ASSERT_EQ(1u, DebugOutput.size()) << ::testing::PrintToString(DebugOutput);
        EXPECT_NE(std::string::npos, DebugOutput[0].find(c.reason)) << DebugOutput[0];
        EXPECT_EQ(std::string::npos, DebugOutput[0].find("error 0")) << DebugOutput[0];
    }
}

} // namespace

namespace {

// Errors Windows gives and Wine does not, from stand-ins of kernel32's calls: the settings
// file's replace refused, its open for reading locked for a while.
std::wstring StandInTarget;
DWORD StandInError = 0;
DWORD StandInUntil = 0; // GetTickCount when the error stops; 0: never
int StandInCalls = 0;
decltype(&MoveFileExW) RealMoveFileEx = nullptr;
decltype(&CreateFileW) RealCreateFile = nullptr;

bool StandInActs(LPCWSTR path) {
    bool target =
        path && _wcsicmp(path + wcslen(path) - std::min(wcslen(path), StandInTarget.size()),
                         StandInTarget.c_str()) == 0;
    return target && (StandInUntil == 0 || static_cast<LONG>(StandInUntil - GetTickCount()) > 0);
}

BOOL WINAPI RefusingMoveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (StandInActs(to)) {
        ++StandInCalls;
        SetLastError(StandInError);
        return FALSE;
    }
    return RealMoveFileEx(from, to, flags);
}

HANDLE WINAPI LockedCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                               DWORD disposition, DWORD flags, HANDLE templateFile) {
    if (access == GENERIC_READ && disposition == OPEN_EXISTING && StandInActs(path)) {
        ++StandInCalls;
        SetLastError(StandInError);
        return INVALID_HANDLE_VALUE;
    }
    return RealCreateFile(path, access, share, sa, disposition, flags, templateFile);
}

TEST_F(PairSlotWriter, ErrorsWineNeverGivesAreMetAsOnWindows) {
    const std::vector<std::string> lines = SampleSettingsLines(230);
    const struct {
        const char* name;
        const char* function; // the call that gives the error
        DWORD error;
        DWORD ms; // how long it gives it; 0: always
        bool stored;
        const char* reason; // when not stored
    } cases[] = {
        // A viewer that shares writing refuses the replace: the file is written in place.
        {"a replace refused with a sharing violation", "MoveFileExW", ERROR_SHARING_VIOLATION, 0,
         true, ""},
        {"a replace refused as access denied", "MoveFileExW", ERROR_ACCESS_DENIED, 0, true, ""},
        {"a lock on the read that passes", "CreateFileW", ERROR_LOCK_VIOLATION, 150, true, ""},
        {"a lock on the read that stays", "CreateFileW", ERROR_LOCK_VIOLATION, 0, false,
         "cannot be read (error 33)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugOutput.clear();
        const std::string before = JoinLines(lines);
        WriteBytes(settingsPath, before);
        StandInTarget = L"\\Tandrel.ini";
        StandInError = c.error;
        StandInUntil = c.ms ? GetTickCount() + c.ms : 0;
        StandInCalls = 0;
        bool replace = strcmp(c.function, "MoveFileExW") == 0;
        if (replace) {
            RealMoveFileEx = PatchImport("MoveFileExW", RefusingMoveFileEx);
        } else {
            RealCreateFile = PatchImport("CreateFileW", LockedCreateFile);
        }
        DWORD start = GetTickCount();
        bool stored = Store(700, 1, HandLeft);
        DWORD took = GetTickCount() - start;
        if (replace) {
            PatchImport("MoveFileExW", RealMoveFileEx);
        } else {
            PatchImport("CreateFileW", RealCreateFile);
        }
        EXPECT_LT(0, StandInCalls) << "the stand-in was never called";
        EXPECT_EQ(c.stored, stored) << ::testing::PrintToString(DebugOutput);
        if (c.stored) {
            EXPECT_EQ(Rewritten(lines, 222, "pair1left=700"), Settings());
            ExpectNothingLeftBehind();
            ExpectNoneNotSaved();
        } else {
            ExpectUntouchedAndReported(before, c.reason);
            // The hold was waited out for the half second, not given up at once.
            EXPECT_GE(took, PassingHoldWaitMs - 50);
        }
    }
}

// A stand-in that reports a final path longer than the loader has room for.
decltype(&GetFinalPathNameByHandleW) RealFinalPathName = nullptr;
DWORD WINAPI OverlongFinalPathName(HANDLE, LPWSTR path, DWORD size, DWORD) {
    if (size > 0) {
        path[0] = L'\0';
    }
    return FinalPathCapacity + 100;
}

// A final path too long to hold is no file error of the system's: the reason says what it is.
TEST_F(PairSlotWriter, AFinalPathTooLongToHoldIsNamedNotErrorZero) {
    const std::string before = JoinLines(SampleSettingsLines(230));
    WriteBytes(settingsPath, before);
    RealFinalPathName = PatchImport("GetFinalPathNameByHandleW", OverlongFinalPathName);
    bool stored = Store(700, 1, HandLeft);
    PatchImport("GetFinalPathNameByHandleW", RealFinalPathName);
    EXPECT_FALSE(stored);
    EXPECT_EQ(before, Settings());
    ASSERT_EQ(1u, DebugOutput.size()) << ::testing::PrintToString(DebugOutput);
    EXPECT_EQ("Tandrel: pair1left not saved: " + settingsPath +
                  ": cannot be read (its path is too long)",
              DebugOutput[0]);
}

// A stand-in reader that never sees what was written.
decltype(&GetPrivateProfileIntW) RealProfileInt = nullptr;
UINT WINAPI BlindProfileInt(LPCWSTR, LPCWSTR, INT fallback, LPCWSTR) {
    return static_cast<UINT>(fallback);
}

TEST_F(PairSlotWriter, AFileTheStoreCreatedGoesWhenTheReaderDoesNotSeeIt) {
    RealProfileInt = PatchImport("GetPrivateProfileIntW", BlindProfileInt);
    bool stored = Store(700, 1, HandLeft);
    PatchImport("GetPrivateProfileIntW", RealProfileInt);
    EXPECT_FALSE(stored);
    EXPECT_FALSE(FileExists(settingsPath));
    ExpectNothingLeftBehind();
    ASSERT_EQ(1u, DebugOutput.size());
    EXPECT_NE(std::string::npos, DebugOutput[0].find("the old file is back")) << DebugOutput[0];
}

// A file of exactly the limit is read and stored in; one byte more is left alone, and so is a
// rewrite that would grow past it (the plugin could then store nothing more in it).
TEST_F(PairSlotWriter, TheSizeLimitHoldsForTheFileAndForItsRewrite) {
    // A value long enough that its rewrite, with the empty lines up to line 299, is shorter.
    const std::string longValue = "pair1left=" + std::string(200, '0');
    const struct {
        const char* name;
        size_t size;
        std::string slotLine;
        bool stored;
        const char* reason;
    } cases[] = {
        {"exactly 16 MiB, its rewrite shorter", SettingsFileSizeLimit, longValue, true, ""},
        {"a byte more", SettingsFileSizeLimit + 1, longValue, false,
         "larger than the 16 MiB a settings file may have"},
        {"exactly 16 MiB, its rewrite longer", SettingsFileSizeLimit, "pair1left=0", false,
         "its new text would be larger than the 16 MiB a settings file may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugOutput.clear();
        std::vector<std::string> lines = SampleSettingsLines(230);
        lines[221] = c.slotLine;
        std::string text = JoinLines(lines);
        text += "; " + std::string(c.size - text.size() - 4, 'x') + "\r\n";
        ASSERT_EQ(c.size, text.size());
        WriteBytes(settingsPath, text);
        EXPECT_EQ(c.stored, Store(700, 1, HandLeft)) << ::testing::PrintToString(DebugOutput);
        if (c.stored) {
            EXPECT_EQ(700, ReadSettingInt(SettingsFileName, SettingsSection, "pair1left", 0));
        } else {
            ExpectUntouchedAndReported(text, c.reason);
        }
    }
}

// Lines as the reader sees them, at the edges of what the writer must tell apart.
TEST_F(PairSlotWriter, TheEdgesOfALineAreSeenAsTheReaderSeesThem) {
    const struct {
        const char* name;
        std::string slotLine;
        std::string ending; // behind the last line
        bool stored;
        const char* reason;
    } cases[] = {
        {"tabs around the key and its value", "\tpair1left\t=\t5", "", true, ""},
        {"a lone ; is a comment", ";", "", false, "holds a comment: \";\""},
        {"a NUL as the very last byte", "pair1left=0", std::string("\0", 1), false, "NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugOutput.clear();
        std::vector<std::string> lines = SampleSettingsLines(230);
        lines[221] = c.slotLine;
        const std::string before = JoinLines(lines) + c.ending;
        WriteBytes(settingsPath, before);
        EXPECT_EQ(c.stored, Store(700, 1, HandLeft)) << ::testing::PrintToString(DebugOutput);
        if (c.stored) {
            EXPECT_EQ(Rewritten(lines, 222, "pair1left=700"), Settings());
        } else {
            ExpectUntouchedAndReported(before, c.reason);
        }
    }
}

// Lines that end in a CR alone, as old editors save them: read as the reader reads them, and
// stored with every line ending in CR LF.
TEST_F(PairSlotWriter, AFileWhoseLinesEndInACrAloneIsStoredWithCrLf) {
    const std::vector<std::string> lines = SampleSettingsLines(230);
    WriteBytes(settingsPath, JoinLines(lines, "\r"));
    EXPECT_EQ(0, ReadSettingInt(SettingsFileName, SettingsSection, "pair1left", -1))
        << "the reader reads the line";
    EXPECT_TRUE(Store(700, 1, HandLeft)) << ::testing::PrintToString(DebugOutput);
    EXPECT_EQ(Rewritten(lines, 222, "pair1left=700"), Settings());
    ExpectNothingLeftBehind();
}

} // namespace

namespace {

// A rewrite of exactly the size limit is stored; one byte more is refused, whole.
TEST_F(PairSlotWriter, ARewriteOfExactlyTheLimitIsStoredAndOneByteMoreIsNot) {
    for (size_t over : {0u, 1u}) {
        SCOPED_TRACE(over);
        DebugOutput.clear();
        std::vector<std::string> lines = SampleSettingsLines(299);
        std::vector<std::string> after = lines;
        after[221] = "pair1left=700";
        size_t others = JoinLines(after).size() - after[1].size();
        lines[1] = "; " + std::string(SettingsFileSizeLimit + over - others - 2, 'x');
        after[1] = lines[1];
        ASSERT_EQ(SettingsFileSizeLimit + over, JoinLines(after).size());
        const std::string before = JoinLines(lines);
        WriteBytes(settingsPath, before);
        EXPECT_EQ(over == 0, Store(700, 1, HandLeft));
        if (over == 0) {
            EXPECT_EQ(JoinLines(after), Settings());
        } else {
            ExpectUntouchedAndReported(before, "");
            EXPECT_EQ("Tandrel: pair1left not saved: " + settingsPath +
                          ": its new text would be larger than the 16 MiB a settings file may "
                          "have, so it is left as it is",
                      DebugOutput[0]);
        }
    }
}

// The last free name of each numbered kind is used, and with none free the store says so.
TEST_F(PairSlotWriter, TheLastNumberedNameIsTakenAndNoneLeftRefusesTheWriteInPlace) {
    const std::string before = JoinLines(SampleSettingsLines(230));
    const std::string managed = root + "\\managed.ini";
    std::vector<std::string> players;
    // Every temporary name but the last stands already: the replace goes through Tandrel.~ff.
    for (int number = 0; number < 255; ++number) {
        char name[16];
        snprintf(name, sizeof name, "Tandrel.~%02x", number);
        players.push_back(name);
        WriteBytes(pluginFolder + "\\" + name, "the player's");
    }
    WriteBytes(settingsPath, before);
    EXPECT_TRUE(Store(700, 1, HandLeft)) << ::testing::PrintToString(DebugOutput);
    ExpectNothingLeftBehind(players);
    for (const std::string& name : players) {
        DeleteFileA((pluginFolder + "\\" + name).c_str());
    }
    // Every safety copy's name but the last: the write in place copies to Tandrel-copy15.ini.
    players.clear();
    for (int number = 0; number < 15; ++number) {
        players.push_back("Tandrel-copy" + std::to_string(number) + ".ini");
        WriteBytes(pluginFolder + "\\" + players.back(), "the player's");
    }
    WriteBytes(settingsPath, before);
    ASSERT_TRUE(CreateHardLinkW(Wide(managed).c_str(), Wide(settingsPath).c_str(), NULL));
    EXPECT_TRUE(Store(700, 1, HandLeft)) << ::testing::PrintToString(DebugOutput);
    ExpectNothingLeftBehind(players);
    // With that one taken too, no safety copy can be made, so nothing is written in place.
    players.push_back("Tandrel-copy15.ini");
    WriteBytes(pluginFolder + "\\" + players.back(), "the player's");
    const std::string stored = Settings();
    DebugOutput.clear();
    EXPECT_FALSE(Store(5, 1, HandRight));
    EXPECT_EQ(stored, Settings());
    ExpectNothingLeftBehind(players);
    ASSERT_EQ(1u, DebugOutput.size());
    EXPECT_EQ("Tandrel: pair1right not saved: " + settingsPath +
                  ": no safety copy of it can be made (error 80), so it is not written in place",
              DebugOutput[0]);
    DeleteFileA(managed.c_str());
}

} // namespace

namespace {

// A clock that moves only when the code waits, so a test can see how long it would wait.
DWORD FakeNow = 1000;
decltype(&Sleep) RealSleep = nullptr;
decltype(&GetTickCount) RealTickCount = nullptr;
void WINAPI FakeSleep(DWORD ms) {
    FakeNow += ms;
}
DWORD WINAPI FakeTickCount() {
    return FakeNow;
}

// Both hands of a capture share one wait for a file another program holds: the capture gives
// up after half a second in all, not half a second for each hand.
TEST_F(PairSlotWriter, BothHandsOfACaptureShareOneWaitForAHeldFile) {
    WriteBytes(settingsPath, JoinLines(SampleSettingsLines(230)));
    FakeAnswer = [](const FakeNativeCall& call) -> uint32_t {
        if (call.function == "Actor.GetEquippedWeapon") {
            return HandleOffset + (call.slots[1] ? 700 : 800);
        }
        return call.function == "Form.GetFormID" ? call.slots[0] - HandleOffset
                                                 : call.function == "Game.GetPlayer";
    };
    // The watch has seen the file, as at the start.
    WatchSettingsOwnWrite(ScriptSettingsPath());
    HANDLE held = CreateFileW(Wide(settingsPath).c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    RealSleep = PatchImport("Sleep", FakeSleep);
    RealTickCount = PatchImport("GetTickCount", FakeTickCount);
    DWORD start = FakeNow;
    CapturePair(1, ScriptSettingsPath());
    DWORD waited = FakeNow - start;
    PatchImport("Sleep", RealSleep);
    PatchImport("GetTickCount", RealTickCount);
    CloseHandle(held);
    EXPECT_GE(waited, PassingHoldWaitMs);
    EXPECT_LT(waited, PassingHoldWaitMs + 100) << "each hand waited on its own";
}

} // namespace
