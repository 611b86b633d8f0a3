// The keys screen's write of one hotkey line: the number on the line the reader reads, a note
// of the player's kept, a missing key added in [main] without moving the pair lines, and every
// file the writer refuses left as it was.
#include "diagnostics/diagnostics.h"
#include "keys/keys.h"
#include "settings_fixture.h"

#include <string>
#include <vector>

namespace {

// The shipped file with one line (1-based) put in place of another, or removed for "".
std::string ShippedWith(int line, const std::string& text) {
    std::vector<std::string> lines = SplitLines(ShippedSettings());
    lines[line - 1] = text;
    return JoinLines(lines);
}

struct LineCase {
    const char* name;
    int line; // the shipped line the case puts text on
    const char* text;
    int pair;
    HotkeyAction action;
    int code;
    int writtenLine; // 1-based, where the key's line stands after
    const char* written;
    bool keepsNote;
};

const LineCase LineCases[] = {
    {"a value alone gets the key's name", 9, "pair1=102", 1, HotkeyStores, 120, 9, "pair1=120 ; F9",
     false},
    {"a name the keys screen wrote is replaced", 9, "pair1=102 ; Numpad 6", 1, HotkeyStores, 120, 9,
     "pair1=120 ; F9", false},
    {"a note of the player's stays", 9, "pair1 = 102   ; my sword key", 1, HotkeyStores, 120, 9,
     "pair1 = 120   ; my sword key", true},
    {"a name written for the number", 9, "pair1=K", 1, HotkeyStores, 75, 9, "pair1=75 ; K", false},
    {"an empty value", 19, "load1=", 1, HotkeyEquips, 116, 19, "load1=116 ; F5", false},
    {"a key without '='", 25, "load4", 4, HotkeyEquips, 117, 25, "load4=117 ; F6", false},
    {"a number with a prefix and a note", 11, "pair2=0x67 ; mine", 2, HotkeyStores, 118, 11,
     "pair2=118 ; mine", true},
    {"the first of a key written twice, which the reader reads", 10, "pair1=103", 1, HotkeyStores,
     121, 9, "pair1=121 ; F10", false},
};

class HotkeyWrite : public SettingsFolder {
  protected:
    bool Write(int pair, HotkeyAction action, int code) {
        const std::wstring path = Wide(settingsPath);
        PlanHotkeyWrite(path.c_str(), pair, action, code, &plan);
        message[0] = '\0';
        return plan.possible &&
               WriteHotkeyLine(path.c_str(), pair, action, code, plan, message, sizeof message);
    }
    HotkeyLinePlan plan;
    char message[MessageCapacity];
};

TEST_F(HotkeyWrite, TheNumberGoesOnTheLineTheReaderReadsAndEveryOtherLineStays) {
    for (const LineCase& c : LineCases) {
        SCOPED_TRACE(c.name);
        const std::string before = ShippedWith(c.line, c.text);
        WriteBytes(settingsPath, before);
        ASSERT_TRUE(Write(c.pair, c.action, c.code)) << plan.reason << message;
        EXPECT_EQ(c.keepsNote, plan.keepsNote);
        std::vector<std::string> expected = SplitLines(before);
        expected[c.writtenLine - 1] = c.written;
        EXPECT_EQ(JoinLines(expected), ReadBytes(settingsPath));
        EXPECT_EQ(c.code, ReadSettingIntAt(Wide(settingsPath).c_str(), SettingsSection,
                                           HotkeyKey(c.action, c.pair), -1));
        // The backup holds the file as it was.
        EXPECT_EQ(before, ReadBytes(settingsPath + ".bak"));
        DeleteFileA((settingsPath + ".bak").c_str());
    }
}

TEST_F(HotkeyWrite, LinesEndedInLfKeepTheirEnds) {
    std::vector<std::string> lines = SplitLines(ShippedSettings());
    WriteBytes(settingsPath, JoinLines(lines, "\n"));
    ASSERT_TRUE(Write(3, HotkeyEquips, 119)) << plan.reason << message;
    lines[22] = "load3=119 ; F8";
    EXPECT_EQ(JoinLines(lines, "\n"), ReadBytes(settingsPath));
}

// A key that stands nowhere in [main] goes below the last hotkey; the empty line nearest the
// pair lines gives way, so they stay on their slot lines and the check finds nothing.
TEST_F(HotkeyWrite, AMissingKeyIsAddedBelowTheHotkeysAndThePairLinesStay) {
    const std::string before = ShippedWith(13, "; pair 3 has no key");
    WriteBytes(settingsPath, before);
    ASSERT_TRUE(Write(3, HotkeyStores, 120)) << plan.reason << message;
    EXPECT_TRUE(plan.added);
    EXPECT_EQ(25, plan.line);        // 0-based: below load4 on line 25
    EXPECT_EQ(219, plan.emptyTaken); // the last empty line above the pair lines' comment
    std::vector<std::string> expected = SplitLines(before);
    expected.erase(expected.begin() + 219);
    expected.insert(expected.begin() + 25, "pair3=120 ; F9");
    EXPECT_EQ(JoinLines(expected), ReadBytes(settingsPath));
    SettingsReport report;
    CheckSettingsFile(Wide(settingsPath).c_str(), &report);
    EXPECT_EQ(nullptr, FirstMustFix(report));
    EXPECT_EQ(120, report.hotkeys[2][HotkeyStores]);
}

// Where the writer would refuse, or the key cannot go in without moving the pair lines, nothing
// is written and the reason names why.
struct RefusedCase {
    const char* name;
    std::string text;
    const char* reason;
};

TEST_F(HotkeyWrite, AFileTheWriterRefusesIsLeftAsItWas) {
    std::vector<std::string> full = SplitLines(ShippedSettings());
    std::vector<std::string> noRoom;
    for (const std::string& line : full) {
        if (!line.empty() && line.compare(0, 6, "pair3=") != 0) {
            noRoom.push_back(line);
        }
    }
    static const char nul[] = "[main]\r\npair1=102\r\n\0\r\n";
    static const char bigEndian[] = "\xFE\xFF\0[\0m\0a\0i\0n\0]";
    const RefusedCase cases[] = {
        {"no [main]", "; nothing here\r\npair1=102\r\n", "has no [main] section"},
        {"a NUL byte", std::string(nul, sizeof nul - 1), "holds a NUL byte"},
        {"UTF-16 big-endian", std::string(bigEndian, sizeof bigEndian - 1), "big-endian"},
        {"no empty line to give way", JoinLines(noRoom), "no empty line between line"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(settingsPath, c.text);
        EXPECT_FALSE(Write(3, HotkeyStores, 120));
        EXPECT_NE(std::string::npos, std::string(plan.reason).find(c.reason)) << plan.reason;
        EXPECT_EQ(c.text, ReadBytes(settingsPath));
        EXPECT_FALSE(FileExists(settingsPath + ".bak"));
    }
}

TEST_F(HotkeyWrite, AFileChangedSinceTheLineWasShownIsNotWritten) {
    WriteBytes(settingsPath, ShippedSettings());
    const std::wstring path = Wide(settingsPath);
    PlanHotkeyWrite(path.c_str(), 1, HotkeyStores, 120, &plan);
    ASSERT_TRUE(plan.possible) << plan.reason;
    const std::string edited = ShippedWith(9, "pair1=102 ; my own note");
    WriteBytes(settingsPath, edited);
    EXPECT_FALSE(
        WriteHotkeyLine(path.c_str(), 1, HotkeyStores, 120, plan, message, sizeof message));
    EXPECT_NE(std::string::npos, std::string(message).find("was changed since")) << message;
    EXPECT_EQ(edited, ReadBytes(settingsPath));
}

TEST_F(HotkeyWrite, AFileLargerThanTheLimitIsLeftAlone) {
    std::string big = ShippedSettings();
    big.append(SettingsFileSizeLimit + 1 - big.size(), ' ');
    WriteBytes(settingsPath, big);
    EXPECT_FALSE(Write(1, HotkeyStores, 120));
    EXPECT_NE(std::string::npos, std::string(plan.reason).find("16 MiB")) << plan.reason;
    EXPECT_EQ(big.size(), ReadBytes(settingsPath).size());
}

} // namespace
