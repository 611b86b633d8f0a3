// The settings check on small files, one for each thing it finds, and on the shipped file.
#include "diagnostics/diagnostics.h"
#include "settings/settings_file.h"
#include "settings_fixture.h"

namespace {

class SettingsCheck : public SettingsFolder {
  protected:
    SettingsReport& Check() {
        CheckSettingsFile(Wide(settingsPath).c_str(), &report);
        return report;
    }
    std::string Findings() const {
        std::string all;
        for (int i = 0; i < report.findingCount; ++i) {
            char text[600];
            FormatFinding(report.findings[i], text, sizeof text);
            all += std::string(text) + "\n";
        }
        return all;
    }
    SettingsReport report;
};

// The shipped file's lines with edits: F1..F4 store, F5..F8 equip.
std::string Edited(const std::vector<std::pair<int, std::string>>& edits) {
    std::vector<std::string> lines = SplitLines(ReadBytes(BinFolder() + "\\Tandrel.ini"));
    for (const auto& edit : edits) {
        lines[edit.first - 1] = edit.second;
    }
    return JoinLines(lines);
}

TEST_F(SettingsCheck, TheShippedFileHasNoFindingsAndItsHotkeysAndPairsAreRead) {
    CopyOrFail(BinFolder() + "\\Tandrel.ini", settingsPath);
    Check();
    EXPECT_EQ("", Findings());
    EXPECT_TRUE(report.found);
    const int capture[4] = {102, 103, 104, 105};
    const int recall[4] = {97, 98, 99, 100};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(capture[i], report.hotkeys[HotkeyStores][i]);
        EXPECT_EQ(recall[i], report.hotkeys[HotkeyEquips][i]);
        EXPECT_EQ(0u, report.pairs[i][HandLeft]);
        EXPECT_EQ(0u, report.pairs[i][HandRight]);
    }
}

TEST_F(SettingsCheck, EachFindingWithItsSeverityAndLine) {
    const std::string shipped = ShippedSettings();
    std::vector<std::string> removed = SplitLines(shipped);
    removed.erase(removed.begin() + 100);
    const struct {
        const char* name;
        std::string text; // empty: no file
        FindingSeverity severity;
        int line;
        const char* finding;
    } cases[] = {
        {"no file", "", FindingMustFix, 0, "no file " /* path follows */},
        {"no [main]", "pair1=112\r\n", FindingMustFix, 0, "the file has no [main] section"},
        {"every hotkey 0 or missing", ShippedSettingsWithoutHotkeys(), FindingMustFix, 0,
         "every hotkey (pair1 to pair4, load1 to load4) is 0 or missing"},
        {"a code outside 1 to 255", Edited({{8, "pair1=368"}}), FindingNote, 8,
         "pair1=368 is no key code from 1 to 255: only its low 8 bits act, so it is F1 (112)"},
        {"one key on two actions", Edited({{10, "pair2=97"}}), FindingNote, 0,
         "pair2 and load1 are both Numpad 1 (97): holding it will store pair 2, then equip pair "
         "1"},
        {"one key on two pair keys", Edited({{10, "pair2=102"}, {20, "load2=102"}}), FindingNote, 0,
         "pair1 and pair2 and load2 are all Numpad 6 (102): holding it will store pair 1, then "
         "equip pair 2"},
        {"a line removed above the pairs", JoinLines(removed), FindingMustFix, 222,
         "a capture of pair 1 is not saved: line 222, where pair1left belongs, holds another "
         "entry: \"pair2left=0\"; lines above the pair lines were added or removed"},
        {"a pair key also higher in [main]", Edited({{3, "pair3right=7"}}), FindingMustFix, 229,
         "a capture of pair 3 is not saved: pair3right already stands at line 3, above line 229"},
        {"a pair line in another section", Edited({{226, "[extra]"}}), FindingMustFix, 227,
         "line 227, where pair1right belongs, lies below the [main] section"},
        {"a hotkey twice", Edited({{3, "load2=5"}}), FindingNote, 20,
         "load2 stands again here; only the first, at line 3, is read"},
        {"a hotkey outside [main]", "load1=97\r\n[main]\r\npair1=112\r\n", FindingNote, 1,
         "load1 stands outside the [main] section, so the plugin does not read it"},
        {"UTF-16", std::string("\xff\xfe[\0m\0a\0i\0n\0]\0", 14), FindingMustFix, 0,
         "the file is not 8-bit text (it holds NUL bytes: saved as Unicode?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(settingsPath.c_str());
        if (!c.text.empty()) {
            WriteBytes(settingsPath, c.text);
        }
        Check();
        bool found = false;
        for (int i = 0; i < report.findingCount; ++i) {
            const SettingsFinding& finding = report.findings[i];
            found = found || (std::string(finding.text).find(c.finding) != std::string::npos &&
                              finding.severity == c.severity && finding.line == c.line);
        }
        EXPECT_TRUE(found) << Findings();
        EXPECT_EQ(c.severity == FindingMustFix, FirstMustFix(report) != nullptr) << Findings();
    }
}

TEST_F(SettingsCheck, AReadOnlyFileMustBeFixedAndAFileInTheGamesFolderIsPointedAt) {
    WriteBytes(workingFolder + "\\Tandrel.ini", "[main]\r\n");
    Check();
    ASSERT_NE(nullptr, FirstMustFix(report));
    EXPECT_STREQ("No Tandrel.ini beside the plugin", FirstMustFix(report)->summary);
    EXPECT_NE(std::string::npos, Findings().find("there is one at " + workingFolder +
                                                 "\\Tandrel.ini, but the plugin only reads the "
                                                 "one beside Tandrel.asi: move it there"))
        << Findings();

    CopyOrFail(BinFolder() + "\\Tandrel.ini", settingsPath);
    ASSERT_TRUE(SetFileAttributesA(settingsPath.c_str(), FILE_ATTRIBUTE_READONLY));
    Check();
    ASSERT_NE(nullptr, FirstMustFix(report)) << Findings();
    EXPECT_STREQ("Tandrel.ini is read-only", FirstMustFix(report)->summary);
}

TEST(KeyNames, NameTheKeysAsTheKeyboardShowsThem) {
    const struct {
        uint8_t code;
        const char* name;
    } cases[] = {{102, "Numpad 6"}, {116, "F5"},   {65, "A"},
                 {48, "0"},         {135, "F24"},  {0x6B, "Numpad +"},
                 {0x20, "Space"},   {0, "no key"}, {0xFF, "key 0xFF"}};
    for (const auto& c : cases) {
        char name[32];
        VirtualKeyName(c.code, name, sizeof name);
        EXPECT_STREQ(c.name, name) << static_cast<int>(c.code);
    }
}

} // namespace
