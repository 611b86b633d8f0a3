// Behaviour at the edges where a fault hides: the pair block's limits, line ends, encodings,
// the writer's put-back, the words of a failed write, report lines in a window, the reader's
// disagreement, the repair's backup, the log's limit, a key's state and a UNC path.
#include "diagnostics/diagnostics.h"
#include "hotkeys/hotkeys.h"
#include "import_patch.h"
#include "repair/pair_repair.h"
#include "settings/settings_file.h"
#include "settings_fixture.h"
#include "windows_reader.h"

#include <algorithm>
#include <functional>

namespace {

class Edges : public SettingsFolder {
  protected:
    RepairOutcome Repair() {
        message[0] = '\0';
        return RepairPairBlock(Wide(settingsPath).c_str(), message, sizeof message);
    }
    SettingsReport& Check() {
        CheckSettingsFile(Wide(settingsPath).c_str(), report);
        return *report;
    }
    std::string Findings() {
        std::string all;
        for (int i = 0; i < report->findingCount; ++i) {
            char text[MessageCapacity];
            FormatFinding(report->findings[i], text, sizeof text);
            all += std::string(text) + "\n";
        }
        return all;
    }
    bool Store(uint32_t id, int pair, HandSide side) {
        FakeAnswer = [](const FakeNativeCall& call) {
            return call.function == "Form.GetFormID" ? call.slots[0] - 0x1000 : 0;
        };
        return WritePairSlot(ScriptSettingsPath(), id + 0x1000, pair, side);
    }
    ~Edges() override { delete report; }
    char message[MessageCapacity];
    SettingsReport* report = new SettingsReport();
};

std::vector<std::string> Shipped() {
    return SplitLines(ShippedSettings());
}

// The shipped file's line number (from 1) of a line.
size_t LineOf(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin() + 1;
}

// One pair line that stands off its slot line, the others gone, is no block that moved: each
// slot is judged by itself, and the repair changes nothing.
TEST_F(Edges, OneStandingPairLineIsNoBlock) {
    std::vector<std::string> lines = Shipped();
    for (std::string& line : lines) {
        bool pairLine =
            line.compare(0, 4, "pair") == 0 &&
            (line.find("left=") != std::string::npos || line.find("right=") != std::string::npos);
        if (pairLine && line != "pair1left=0") {
            line = "";
        }
    }
    lines.erase(lines.begin() + 40); // an empty line above: pair1left is one line too high
    ASSERT_EQ(221u, LineOf(lines, "pair1left=0"));
    const std::string text = JoinLines(lines);
    WriteBytes(settingsPath, text);
    Check();
    EXPECT_FALSE(report->pairBlockOutOfPlace) << Findings();
    EXPECT_NE(RepairDone, Repair()) << message;
    EXPECT_EQ(text, ReadBytes(settingsPath));
}

// Up to 16 lines inside the pair lines still make one block the repair moves out; 17 do not.
TEST_F(Edges, SixteenStrayLinesAreABlockAndSeventeenAreNot) {
    for (int strays : {16, 17}) {
        SCOPED_TRACE(strays);
        std::vector<std::string> lines = Shipped();
        size_t at = LineOf(lines, "pair2left=0");
        for (int i = 0; i < strays; ++i) {
            lines.insert(lines.begin() + at + i, "; my note " + std::to_string(i));
        }
        WriteBytes(settingsPath, JoinLines(lines));
        Check();
        EXPECT_EQ(strays <= PairBlockStrayLimit, report->pairBlockRepairable) << Findings();
        if (strays <= PairBlockStrayLimit) {
            EXPECT_EQ(RepairDone, Repair()) << message;
            Check();
            EXPECT_EQ(nullptr, FirstMustFix(*report)) << Findings();
            EXPECT_EQ(222u, LineOf(SplitLines(ReadBytes(settingsPath)), "pair1left=0"));
        }
        DeleteFileW(Wide(settingsPath + ".bak").c_str());
    }
}

// A block pushed down by k lines with exactly k empty lines above it can be put back; with one
// fewer it cannot.
TEST_F(Edges, ExactlyAsManyEmptyLinesAboveAsTheBlockMovedDownAreEnough) {
    for (int empties : {3, 2}) {
        SCOPED_TRACE(empties);
        const int shift = 3;
        std::vector<std::string> lines = Shipped();
        const int allEmpty = static_cast<int>(std::count(lines.begin(), lines.begin() + 221, ""));
        // Every empty line above but empties goes; as many comment lines as there were empty
        // ones and the shift come in at the top.
        int removed = 0;
        for (size_t i = 221; i-- > 0 && removed < allEmpty - empties;) {
            if (lines[i].empty()) {
                lines.erase(lines.begin() + i);
                ++removed;
            }
        }
        lines.insert(lines.begin() + 1, allEmpty - empties + shift, "; a note of mine");
        ASSERT_EQ(222u + shift, LineOf(lines, "pair1left=0"));
        WriteBytes(settingsPath, JoinLines(lines));
        Check();
        EXPECT_TRUE(report->pairBlockOutOfPlace);
        EXPECT_EQ(empties >= shift, report->pairBlockRepairable) << Findings();
        EXPECT_EQ(empties >= shift ? RepairDone : RepairRefused, Repair()) << message;
        EXPECT_EQ(empties >= shift ? 222u : 222u + shift,
                  LineOf(SplitLines(ReadBytes(settingsPath)), "pair1left=0"));
        DeleteFileW(Wide(settingsPath + ".bak").c_str());
    }
}

// The empty lines a repair adds end as the file's lines do: LF in a file of LF line ends.
TEST_F(Edges, LinesTheRepairAddsEndAsTheFilesLinesDo) {
    std::vector<std::string> lines = Shipped();
    lines.erase(lines.begin() + 40, lines.begin() + 42);
    WriteBytes(settingsPath, JoinLines(lines, "\n"));
    EXPECT_EQ(RepairDone, Repair()) << message;
    const std::string repaired = ReadBytes(settingsPath);
    EXPECT_EQ(std::string::npos, repaired.find('\r'));
    EXPECT_EQ(Shipped().size(), SplitLines(repaired).size());
    EXPECT_EQ(222u, LineOf(SplitLines(repaired), "pair1left=0"));
}

// In a UTF-16 file each byte the repair adds counts two against the size limit.
TEST_F(Edges, TheRepairOfAUtf16FileCountsItsAddedLinesTwiceAgainstTheLimit) {
    std::vector<std::string> lines = Shipped();
    lines.erase(lines.begin() + 40); // one line to add back: CR LF, four bytes in UTF-16
    // The first line, a comment, is made long enough.
    const size_t textLength = JoinLines(lines).size() - lines[0].size();
    for (size_t room : {4u, 2u}) {
        SCOPED_TRACE(room);
        // FF FE and two bytes a letter; the file room bytes short of the limit, where the line
        // added back takes four.
        size_t pad = (SettingsFileSizeLimit - room - 2) / 2 - textLength - 2;
        std::vector<std::string> padded = lines;
        padded[0] = "; " + std::string(pad, 'x');
        const std::string bytes = Utf16File(JoinLines(padded));
        ASSERT_EQ(SettingsFileSizeLimit - room, bytes.size());
        WriteBytes(settingsPath, bytes);
        EXPECT_EQ(room >= 4 ? RepairDone : RepairRefused, Repair()) << message;
        if (room < 4) {
            EXPECT_NE(std::string::npos,
                      std::string(message).find("grow past the 16 MiB a settings file may have"))
                << message;
            EXPECT_EQ(bytes, ReadBytes(settingsPath));
        }
        DeleteFileW(Wide(settingsPath + ".bak").c_str());
    }
}

// A repair that would take the file past the limit (a file of lone CRs gains a byte a line)
// is refused before a backup is made.
TEST_F(Edges, ARepairRefusedForItsResultLeavesNoBackup) {
    std::vector<std::string> lines = Shipped();
    lines.erase(lines.begin() + 40);
    const size_t textLength = JoinLines(lines, "\r").size() - lines[0].size();
    lines[0] = "; " + std::string(SettingsFileSizeLimit - textLength - 2 - 100, 'x');
    const std::string text = JoinLines(lines, "\r");
    ASSERT_GT(SettingsFileSizeLimit, text.size());
    WriteBytes(settingsPath, text);
    EXPECT_EQ(RepairRefused, Repair()) << message;
    EXPECT_NE(std::string::npos, std::string(message).find("larger than the 16 MiB")) << message;
    EXPECT_EQ(text, ReadBytes(settingsPath));
    EXPECT_FALSE(FileExists(settingsPath + ".bak"));
}

// A file the repair cannot load is named with the loader's reason, as a sentence.
TEST_F(Edges, ARepairOfAFileItCannotLoadSaysWhy) {
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* message;
    } cases[] = {
        {"missing", [](const std::string&) {},
         "the file cannot be repaired: there is no such file"},
        {"a folder", [](const std::string& path) { MakeFolder(path); },
         "the file cannot be repaired: that is a folder, not a file"},
        {"too large",
         [](const std::string& path) {
             WriteBytes(path, "; " + std::string(SettingsFileSizeLimit, 'x'));
         },
         "the file cannot be repaired: it is larger than the 16 MiB a settings file may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(settingsPath);
        EXPECT_EQ(RepairRefused, Repair());
        EXPECT_EQ(std::string(c.message), message);
        RemoveDirectoryW(Wide(settingsPath).c_str());
        DeleteFileW(Wide(settingsPath).c_str());
    }
}

// A file without any line end is no file of lone CRs.
TEST_F(Edges, AFileWithoutALineEndHasNoLoneCrs) {
    for (const char* text : {"[main]", "; only a comment", "[main]\r\npair1=112"}) {
        SCOPED_TRACE(text);
        WriteBytes(settingsPath, text);
        LoadedSettings settings;
        ASSERT_EQ(SettingsLoaded,
                  LoadSettingsFile(Wide(settingsPath).c_str(), PassingHoldDeadline(), &settings));
        EXPECT_FALSE(settings.crLineEnds);
        EXPECT_EQ(std::string(text), std::string(settings.text, settings.length));
        FreeSettings(&settings);
        Check();
        EXPECT_EQ(std::string::npos, Findings().find("CR alone")) << Findings();
    }
}

// A UTF-16 file of letters that are three bytes in UTF-8 is read whole, and a pair stored in it
// keeps them.
TEST_F(Edges, AUtf16FileOfThreeByteLettersIsReadWholeAndStoredIn) {
    std::vector<std::string> lines = Shipped();
    std::string japanese;
    // More of them than of ASCII letters: three bytes each in UTF-8 against two in UTF-16.
    for (int i = 0; i < 20000; ++i) {
        japanese += "\xE6\x97\xA5";
    }
    lines[0] = "; " + japanese;
    WriteBytes(settingsPath, Utf16File(JoinLines(lines)));
    Check();
    EXPECT_EQ(nullptr, FirstMustFix(*report)) << Findings();
    EXPECT_EQ(102, report->hotkeys[0][HotkeyStores]);
    EXPECT_TRUE(Store(700, 1, HandLeft));
    lines[221] = "pair1left=700";
    lines.resize(299);
    EXPECT_EQ(Utf16File(JoinLines(lines)), ReadBytes(settingsPath));
}

UINT WINAPI ReadsSomethingElse(LPCWSTR, LPCWSTR, INT, LPCWSTR) {
    return 12345;
}

// Where the reader does not read back what was stored, the file's own bytes go back, in its own
// encoding and line ends.
TEST_F(Edges, AFailedReadBackPutsTheFilesOwnBytesBack) {
    const std::string shipped = ShippedSettings();
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-16", Utf16File(shipped)},
        {"lone CRs", JoinLines(Shipped(), "\r")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(settingsPath, c.bytes);
        auto real = PatchImport("GetPrivateProfileIntW", ReadsSomethingElse);
        bool stored = Store(700, 1, HandLeft);
        PatchImport("GetPrivateProfileIntW", real);
        EXPECT_FALSE(stored);
        EXPECT_EQ(c.bytes, ReadBytes(settingsPath));
    }
}

// A second [main] exactly on a slot line: the writer names the header that ends [main] there.
TEST_F(Edges, ASecondMainOnASlotLineIsNamedAsTheHeaderThatEndsTheSection) {
    std::vector<std::string> lines = Shipped();
    lines[221] = "[main]";
    WriteBytes(settingsPath, JoinLines(lines));
    DebugOutput.clear();
    EXPECT_FALSE(Store(700, 1, HandLeft));
    ASSERT_EQ(1u, DebugOutput.size());
    EXPECT_NE(std::string::npos,
              DebugOutput[0].find(": line 222 is a second [main] header: the game reads only the "
                                  "first [main], which it ends, so line 222, where pair1left "
                                  "belongs, is not read; the file is left as it is"))
        << DebugOutput[0];
}

// Four keys the reader reads otherwise than their lines say: three are named, and "and more".
TEST_F(Edges, FourDisagreeingKeysNameThreeAndMore) {
    WriteBytes(settingsPath, "\xEF\xBB\xBF[main]\r\npair1=112\r\nload1=116\r\npair2=113\r\n"
                             "[main]\r\nload2=117\r\n");
    {
        WindowsReader windows;
        Check();
    }
    EXPECT_NE(std::string::npos,
              Findings().find("the game's settings reader reads pair1 as 0 (line 2 says 112), "
                              "load1 as 0 (line 3 says 116), pair2 as 0 (line 4 says 113), and "
                              "more: it sees this file otherwise than its lines say"))
        << Findings();
}

// Each stage of a failed write in the words a player reads after the file's name.
TEST(FileWriteWords, EachStageIsWordedWhole) {
    const struct {
        FileWriteStage stage;
        bool oldTextBack;
        const wchar_t* path;
        const char* words;
    } cases[] = {
        {FileWritten, false, L"", ""},
        {FileTemporaryNotMade, false, L"",
         "no temporary file can be made beside it (access denied, error 5)"},
        {FileTemporaryNotWritten, false, L"C:\\g\\Tandrel.ini.tmp1",
         "its temporary file C:\\g\\Tandrel.ini.tmp1 cannot be written (access denied, error 5)"},
        {FileNotReplaced, false, L"",
         "cannot be replaced (access denied, error 5): is another program holding it?"},
        {FileNotOpened, false, L"",
         "cannot be opened for writing (access denied, error 5): is another program holding it?"},
        {FileCopyNotMade, false, L"",
         "no safety copy of it can be made (access denied, error 5), so it is not written in "
         "place"},
        {FileCopyNotWritten, false, L"",
         "no safety copy of it can be written (access denied, error 5), so it is left as it is"},
        {FileNotWrittenInPlace, true, L"",
         "cannot be written in place (access denied, error 5); its old text is back"},
        {FileNotWrittenInPlace, false, L"C:\\g\\Tandrel.ini.copy1",
         "cannot be written in place (access denied, error 5); a copy of its old text is at "
         "C:\\g\\Tandrel.ini.copy1"},
        {FileNotWrittenInPlace, false, L"",
         "cannot be written in place (access denied, error 5); its old text could not be put back"},
        {FileNameTaken, false, L"",
         "the name is taken but opens no file (a link whose target is missing?), so nothing is "
         "written"},
        {FileNotCreated, false, L"", "cannot be created (access denied, error 5)"},
        {FileNotWrittenNew, false, L"", "cannot be written (access denied, error 5)"},
        {FileRecordNotWritten, false, L"",
         "a write in place needs its record Tandrel.store, which cannot be written (access "
         "denied, error 5), so it is left as it is"},
    };
    for (const auto& c : cases) {
        FileWrite write = {};
        write.stage = c.stage;
        write.error = ERROR_ACCESS_DENIED;
        write.oldTextBack = c.oldTextBack;
        wcscpy(write.path, c.path);
        char words[MessageCapacity];
        DescribeFileWrite(write, words, sizeof words);
        EXPECT_EQ(std::string(c.words), words) << c.stage;
    }
    // Another program's hold on the record, worded by the stage it stopped: a record held (by
    // the game while it runs, as the checker meets it, or by a scanner), and a write under way
    // (its record open for writing).
    const struct {
        FileWriteStage stage;
        const char* words;
    } held[] = {
        {FileRecordNotWritten, "a write in place needs its record Tandrel.store, which another "
                               "program holds, so it is left as it is: try again once it lets go"},
        {FileRecordInTheWay, "another program writes it right now (the game storing a pair, or "
                             "TandrelCheck.exe): try again in a moment"},
    };
    for (const auto& c : held) {
        FileWrite write = {};
        write.stage = c.stage;
        write.error = ERROR_SHARING_VIOLATION;
        char words[MessageCapacity];
        DescribeFileWrite(write, words, sizeof words);
        EXPECT_EQ(std::string(c.words), words) << c.stage;
    }
    StoreRecoveryResult result = {};
    result.recovery = WriteUnderWay;
    char text[MessageCapacity];
    char summary[SummaryCapacity];
    EXPECT_TRUE(DescribeStoreRecovery(result, L"C:\\g\\Tandrel.ini", RecoveryInTheChecker, text,
                                      sizeof text, summary, sizeof summary));
    EXPECT_EQ(std::string("another program writes Tandrel.ini right now (the game storing a pair, "
                          "or TandrelCheck.exe): nothing was changed"),
              text);
    EXPECT_EQ(std::string(""), summary);
}

void KeepLine(void* context, const char* line) {
    static_cast<std::vector<std::string>*>(context)->push_back(line);
}

// Words of one letter, so that a blank stands at every other column: at any width, no piece,
// its indent included, is wider than the window.
TEST(WindowLines, NoPieceWithItsIndentIsWiderThanTheWindow) {
    std::string sentence;
    for (int i = 0; i < 200; ++i) {
        sentence += i ? " a" : "a";
    }
    for (int width = 23; width <= 120; ++width) {
        std::vector<std::string> lines;
        WrapLine(sentence.c_str(), width, KeepLine, &lines);
        ASSERT_LT(1u, lines.size());
        for (const std::string& line : lines) {
            EXPECT_GE(static_cast<size_t>(width), line.size()) << width << ": " << line;
        }
    }
}

// The log moves to Tandrel.old.log only when a line would take it past its limit: a line that
// fills it to the byte stays.
TEST(LogLimit, ALineThatFillsTheLogExactlyStaysAndTheNextMovesIt) {
    InstallFakeEngine();
    std::string folder = MakeScratchFolder("log-limit");
    std::string path = folder + "\\Tandrel.log";
    ASSERT_TRUE(OpenPluginLog(Wide(path).c_str()));
    // Each line is its text, the time ("    0.012 s  ") and CR LF.
    const size_t framing = 13 + 2;
    const std::string filler(1000 - framing, 'f');
    while (ReadBytes(path).size() + 2000 < PluginLogSizeLimit) {
        LogLine("%s", filler.c_str());
    }
    size_t left = PluginLogSizeLimit - ReadBytes(path).size();
    LogLine("%s", std::string(left - framing, 'e').c_str());
    EXPECT_EQ(PluginLogSizeLimit, ReadBytes(path).size());
    EXPECT_FALSE(FileExists(folder + "\\Tandrel.old.log"));
    LogLine("one more");
    EXPECT_TRUE(FileExists(folder + "\\Tandrel.old.log"));
    EXPECT_EQ(PluginLogSizeLimit, ReadBytes(folder + "\\Tandrel.old.log").size());
    ClosePluginLog();
    RemoveTree(folder);
}

// A key counts as held only while it is down: a key that is toggled (Caps Lock on, or any key
// pressed an odd number of times) but up does not act.
TEST(KeyState, OnlyAKeyThatIsDownIsHeld) {
    const struct {
        BYTE state;
        bool held;
    } cases[] = {{0x00, false}, {0x01, false}, {0x80, true}, {0x81, true}};
    for (const auto& c : cases) {
        BYTE keys[256] = {};
        keys[VK_F1] = c.state;
        ASSERT_TRUE(SetKeyboardState(keys));
        EXPECT_EQ(c.held, IsKeyDown(VK_F1)) << static_cast<int>(c.state);
    }
    BYTE none[256] = {};
    SetKeyboardState(none);
}

// A final path shows without its prefix: a UNC path with both its backslashes.
TEST(PathText, AFinalPathShowsAsThePlayerWritesIt) {
    const struct {
        const wchar_t* path;
        const char* shown;
    } cases[] = {
        {L"\\\\?\\UNC\\server\\share\\Games\\Tandrel.ini", "\\\\server\\share\\Games\\Tandrel.ini"},
        {L"\\\\?\\C:\\Games\\Tandrel.ini", "C:\\Games\\Tandrel.ini"},
        {L"\\\\server\\share\\Tandrel.ini", "\\\\server\\share\\Tandrel.ini"},
        {L"C:\\Games\\Tandrel.ini", "C:\\Games\\Tandrel.ini"},
    };
    for (const auto& c : cases) {
        char shown[PathTextCapacity];
        PathAsUtf8(c.path, shown, sizeof shown);
        EXPECT_STREQ(c.shown, shown);
    }
}

} // namespace
