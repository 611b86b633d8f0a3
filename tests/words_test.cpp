// The kit of players' words, and no text a player reads cut short: every finding, note, log
// line and notification formatted at the longest paths and values a player can have.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/plugin_log.h"
#include "base/words.h"
#include "diagnostics/diagnostics.h"
#include "fake_engine.h"
#include "files/store_record.h"
#include "hotkeys/hotkeys.h"
#include "plugin/engine_api.h"
#include "repair/pair_repair.h"
#include "settings/pair_slot_writer.h"
#include "settings/settings_file.h"
#include "settings/settings_load.h"
#include "settings/settings_write.h"
#include "test_files.h"

namespace {

TEST(Words, BoundedFormattingTellsWhetherTheTextFitAndCountsEveryCut) {
    char text[8];
    EXPECT_TRUE(FormatText(text, sizeof text, "%s", "1234567"));
    EXPECT_EQ(0u, TextsCutShort());
    EXPECT_FALSE(FormatText(text, sizeof text, "%s", "12345678"));
    EXPECT_STREQ("1234567", text);
    EXPECT_EQ(1u, TextsCutShort());
    FormatText(text, sizeof text, "%s", "123");
    EXPECT_EQ(6u, AppendText(text, sizeof text, "%s", "456"));
    EXPECT_EQ(1u, TextsCutShort());
    AppendText(text, sizeof text, "%s", "78");
    EXPECT_STREQ("1234567", text);
    EXPECT_EQ(2u, TextsCutShort());
    // A full text takes nothing more, and that is a cut too.
    AppendText(text, sizeof text, "%s", "9");
    EXPECT_EQ(3u, TextsCutShort());
    char path[4];
    PathAsUtf8(L"C:\\game", path, sizeof path);
    EXPECT_STREQ("", std::string(path, 0).c_str());
    EXPECT_EQ(4u, TextsCutShort());
    ResetWords();
    EXPECT_EQ(0u, TextsCutShort());
}

TEST(Words, PluralAndQuotedLine) {
    EXPECT_STREQ("1 line", (std::to_string(1) + Plural(1, " line", " lines")).c_str());
    for (int count : {0, 2, 16, -1}) {
        EXPECT_STREQ(" lines", Plural(count, " line", " lines")) << count;
    }
    const struct {
        std::string line;
        std::string quoted;
    } cases[] = {
        {"", ""},
        {std::string(60, 'a'), std::string(60, 'a')},
        {std::string(61, 'a'), std::string(60, 'a') + "..."},
        // Never inside a letter: a Cyrillic letter (2 bytes) that would straddle the limit
        // stays out whole, a Japanese one (3 bytes) too.
        {std::string(59, 'a') + "\xD0\x96" + "b", std::string(59, 'a') + "..."},
        {std::string(58, 'a') + "\xE6\x97\xA5" + "b", std::string(58, 'a') + "..."},
        {std::string(58, 'a') + "\xD0\x96", std::string(58, 'a') + "\xD0\x96"},
    };
    for (const auto& c : cases) {
        char quoted[QuotedLineCapacity];
        QuoteLine(c.line.data(), c.line.size(), quoted, sizeof quoted);
        EXPECT_EQ(c.quoted, quoted) << c.line;
    }
    EXPECT_EQ(0u, TextsCutShort());
}

// Letters of one, two and three bytes in UTF-8.
const char* const Letters[] = {"x", "\xD0\x96", "\xE6\x97\xA5"};

void MakeFolders(const std::string& base, const std::string& path) {
    for (size_t at = path.find('\\', base.size() + 1); at != std::string::npos;
         at = path.find('\\', at + 1)) {
        CreateDirectoryW(Wide(path.substr(0, at)).c_str(), NULL);
    }
    CreateDirectoryW(Wide(path).c_str(), NULL);
}

// Every line the report gives, also cut to a narrow window as the checker does.
void DescribeEverything(const SettingsReport& report) {
    DescribeReport(
        report,
        [](void*, const char* line) {
            WrapLine(
                line, 80, [](void*, const char*) {}, NULL);
        },
        NULL);
    for (int i = 0; i < report.findingCount; ++i) {
        char line[MessageCapacity];
        FormatFinding(report.findings[i], line, sizeof line);
    }
}

// The corpus's settings files and folder setups (tests/corpus/cases.txt).
struct CorpusCase {
    std::string name;
    std::string setup;
};
std::vector<CorpusCase> CorpusCases() {
    std::string folder = "Z:" CORPUS_DIR;
    for (char& c : folder) {
        c = c == '/' ? '\\' : c;
    }
    std::vector<CorpusCase> cases;
    for (const std::string& line : SplitLines(ReadBytes(folder + "\\cases.txt"))) {
        size_t blank = line.find(' ');
        if (line.empty() || line[0] == '#' || blank == std::string::npos) {
            continue;
        }
        cases.push_back({folder + "\\" + line.substr(0, blank) + ".ini", line.substr(blank + 1)});
    }
    return cases;
}

class LongestWords : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallFakeEngine();
        scratch = MakeScratchFolder("words");
    }
    void TearDown() override {
        ClosePluginLog();
        RemoveTree(scratch);
    }
    // The check, the report and the checker's own lines of one settings file; and the
    // game's start on it when a plugin module stands beside it.
    void CheckEverything(const std::string& settings, bool inGame) {
        std::wstring path = Wide(settings);
        CheckSettingsFile(path.c_str(), report);
        CheckPluginBeside(path.c_str(), FindingMustFix, report);
        DescribeEverything(*report);
        if (inGame) {
            ReportSettingsAtStart(path.c_str());
            ClosePluginLog();
        }
    }
    std::string scratch;
    SettingsReport* report = new SettingsReport();
    ~LongestWords() override { delete report; }
};

// Each corpus case in folders as long as the game's reader reads, named in letters of one,
// two and three bytes, the game's start included: nothing is cut.
TEST_F(LongestWords, NoTextOfAnyCorpusCaseIsCutInTheLongestFoldersTheGameReads) {
    const std::vector<CorpusCase> cases = CorpusCases();
    ASSERT_LT(30u, cases.size());
    for (const char* letter : Letters) {
        for (const CorpusCase& c : cases) {
            // The settings path is one short of the reader's limit.
            std::string below = c.setup == "too-deep"      ? "\\plugins\\Tandrel-1.0.0"
                                : c.setup == "game-folder" ? ""
                                                           : "\\plugins";
            std::string game = LongFolderPath(
                scratch, letter, MAX_PATH - 1 - below.size() - strlen("\\Tandrel.ini"));
            std::string plugins = game + below;
            MakeFolders(scratch, plugins);
            std::string settings = plugins + "\\Tandrel.ini";
            ASSERT_EQ(static_cast<size_t>(MAX_PATH - 1), Wide(settings).size());
            std::string text = ReadBytes(c.name);
            if (c.setup == "only-txt" || c.setup == "txt-copy") {
                WriteBytes(settings + ".txt", text);
            }
            if (c.setup != "missing" && c.setup != "only-txt") {
                WriteBytes(settings, text);
            }
            if (c.setup == "read-only") {
                SetFileAttributesW(Wide(settings).c_str(), FILE_ATTRIBUTE_READONLY);
            }
            if (c.setup == "game-folder") {
                WriteBytes(plugins + "\\ScriptDragon.dll", "MZ");
            }
            std::string module = plugins + "\\Tandrel.asi";
            CopyOrFail(BinFolder() + "\\engines\\complete\\ScriptDragon.dll", module);
            PluginModule = LoadLibraryW(Wide(module).c_str());
            ASSERT_NE(nullptr, PluginModule) << module;
            ASSERT_TRUE(LocatePluginFolder(PluginModule)) << module;
            ResetWords();
            CheckEverything(settings, true);
            EXPECT_EQ(0u, TextsCutShort()) << c.name << " " << c.setup << " in " << settings;
            FreeLibrary(PluginModule);
            PluginModule = NULL;
            SetFileAttributesW(Wide(settings).c_str(), FILE_ATTRIBUTE_NORMAL);
            RemoveTree(scratch);
            MakeFolders(scratch, scratch);
        }
    }
}

FormId NoItem(ScriptObject) {
    return 0;
}

// A settings path of 1023 characters, as the checker takes one, in a folder that is not there;
// a file beside one that long; and every word the writer, the repair and a store cut short put
// around such paths.
TEST_F(LongestWords, NoTextIsCutAtPathsOf1024Characters) {
    for (const char* letter : Letters) {
        std::string folder = LongFolderPath("C:\\games", letter, FinalPathCapacity - 1 - 12);
        std::string settings = folder + "\\Tandrel.ini";
        ASSERT_EQ(static_cast<size_t>(FinalPathCapacity - 1), Wide(settings).size());
        std::wstring path = Wide(settings);
        ResetWords();
        CheckEverything(settings, false);
        EXPECT_EQ(0u, TextsCutShort()) << "the check in " << settings;

        char message[MessageCapacity];
        RepairPairBlock(path.c_str(), message, sizeof message);
        StorePairSlot(path.c_str(), 0x14, 4, HandRight, NoItem, PassingHoldDeadline(), NULL, NULL);
        EXPECT_EQ(0u, TextsCutShort()) << "the repair and the writer in " << settings;

        // The longest path the files room makes beside it: a numbered file.
        std::wstring beside = path + std::wstring(BesidePathCapacity - 1 - path.size(), L'9');
        for (int stage = FileWritten; stage <= FileNotWrittenNew; ++stage) {
            for (bool oldTextBack : {false, true}) {
                FileWrite write = {};
                write.stage = static_cast<FileWriteStage>(stage);
                write.error = 0xFFFFFFFF;
                write.oldTextBack = oldTextBack;
                wcscpy(write.path, beside.c_str());
                char reason[MessageCapacity];
                DescribeFileWrite(write, reason, sizeof reason);
                char line[MessageCapacity];
                FormatText(line, sizeof line, "pair4R not saved: %s: %s", settings.c_str(), reason);
            }
        }
        for (int load = SettingsLoaded; load <= SettingsNoMemory; ++load) {
            char failure[MessageCapacity];
            DescribeLoadFailure(static_cast<SettingsLoad>(load), 0xFFFFFFFF, failure,
                                sizeof failure);
        }
        for (int recovery = NoWriteCutShort; recovery <= RecordIsAFolder; ++recovery) {
            for (int kind = IntentStore; kind <= IntentHotkey; ++kind) {
                StoreRecoveryResult result = {};
                result.recovery = static_cast<StoreRecovery>(recovery);
                result.intent = {static_cast<WriteKind>(kind), 99};
                result.error = 0xFFFFFFFF;
                result.damage = "a record of another file";
                wcscpy(result.copy, beside.c_str());
                wcscpy(result.setAside, beside.c_str());
                for (int moment = RecoveryAtStart; moment <= RecoveryInTheChecker; ++moment) {
                    char text[MessageCapacity];
                    char summary[SummaryCapacity];
                    DescribeStoreRecovery(result, path.c_str(), static_cast<RecoveryMoment>(moment),
                                          text, sizeof text, summary, sizeof summary);
                }
            }
        }
        EXPECT_EQ(0u, TextsCutShort()) << "the words around " << settings;
    }
}

// Every key code written for a hotkey in every spelling a player may use, the largest numbers,
// a very long value and one key on all eight actions: nothing is cut.
TEST_F(LongestWords, NoHotkeyFindingIsCutForAnyCodeOrSpelling) {
    std::string settings = scratch + "\\Tandrel.ini";
    struct Written {
        std::string value;
        bool onAll;    // on all eight hotkeys, else on pair1 alone
        bool farBelow; // pair1 again at a line number of six digits
    };
    std::vector<Written> cases = {
        {"4294967295", false, true},
        {"-2147483648", false, false},
        {"99999999999999999999", false, false},
        {"0x7FFFFFFF", false, false},
        {std::string(5000, '9'), false, true},
        {std::string(5000, 'K'), false, true},
    };
    // Each code by its number, and by its name where it has one; the longest names on all
    // eight hotkeys, which names every action and offers seven free keys.
    std::vector<std::pair<size_t, std::string>> names;
    for (int code = 0; code < 256; ++code) {
        char name[NameCapacity];
        VirtualKeyName(static_cast<uint8_t>(code), name, sizeof name);
        cases.push_back({std::to_string(code), false, false});
        if (std::string(name).compare(0, 4, "key ") != 0) {
            cases.push_back({name, false, false});
            names.push_back({strlen(name), std::to_string(code)});
        }
    }
    std::sort(names.rbegin(), names.rend());
    for (size_t i = 0; i < 4 && i < names.size(); ++i) {
        cases.push_back({names[i].second, true, false});
    }
    const std::vector<std::string> shipped = SplitLines(ShippedSettings());
    for (const Written& written : cases) {
        std::vector<std::string> lines = shipped;
        for (std::string& line : lines) {
            bool hotkey = line.compare(0, 4, "pair") == 0 || line.compare(0, 4, "load") == 0;
            if (hotkey && line.find('=') == 5 &&
                (written.onAll || line.compare(0, 5, "pair1") == 0)) {
                line = line.substr(0, 6) + written.value;
            }
        }
        if (written.farBelow) {
            lines.resize(200000, "");
            lines.push_back("pair1=" + written.value);
        }
        WriteBytes(settings, JoinLines(lines));
        ResetWords();
        CheckSettingsFile(Wide(settings).c_str(), report);
        DescribeEverything(*report);
        EXPECT_EQ(0u, TextsCutShort())
            << written.value.substr(0, 40) << (written.onAll ? " on all" : "");
    }
}

} // namespace
