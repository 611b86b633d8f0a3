// The checker's repair of pair lines that moved as one block: only empty lines come and go,
// a backup comes first, and where more would be needed nothing changes.
#include "diagnostics/diagnostics.h"
#include "repair/pair_repair.h"
#include "settings/settings_file.h"
#include "settings_fixture.h"

#include <algorithm>
#include <functional>

namespace {

class PairLineRepair : public SettingsFolder {
  protected:
    RepairOutcome Repair() {
        message[0] = '\0';
        return RepairPairBlock(Wide(settingsPath).c_str(), message, sizeof message);
    }
    bool NothingToFix() {
        CheckSettingsFile(Wide(settingsPath).c_str(), &report);
        return FirstMustFix(report) == nullptr;
    }
    // The lines as the repair should leave them: empty lines added right above the comment
    // lines that stand above pair1left, or the nearest empty ones above those removed, until
    // pair1left stands on line 222.
    static std::vector<std::string> Repaired(std::vector<std::string> lines) {
        size_t block = std::find(lines.begin(), lines.end(), "pair1left=0") - lines.begin();
        size_t above = block;
        while (above > 0 && lines[above - 1].compare(0, 1, ";") == 0) {
            --above;
        }
        for (; block < 221; ++block) {
            lines.insert(lines.begin() + above, "");
        }
        for (size_t at = above; block > 221 && at-- > 0;) {
            if (lines[at].empty()) {
                lines.erase(lines.begin() + at);
                --block;
            }
        }
        return lines;
    }
    char message[2000];
    SettingsReport report;
};

TEST_F(PairLineRepair, PutsABlockThatMovedUpOrDownBackKeepingEveryOtherLine) {
    const std::vector<std::string> shipped = SplitLines(ShippedSettings());
    const struct {
        const char* name;
        std::function<void(std::vector<std::string>&)> edit;
        bool unicode;
        const char* lineEnd = "\r\n";
    } cases[] = {
        {"a line removed above",
         [](std::vector<std::string>& lines) { lines.erase(lines.begin() + 40); }, false},
        {"every empty line removed",
         [](std::vector<std::string>& lines) {
             lines.erase(std::remove(lines.begin(), lines.end(), ""), lines.end());
         },
         false},
        {"two notes added above",
         [](std::vector<std::string>& lines) {
             lines.insert(lines.begin() + 30, {"; my keys", "; F1 and F5"});
         },
         false},
        {"a Unicode file with a line removed",
         [](std::vector<std::string>& lines) { lines.erase(lines.begin() + 40); }, true},
        {"lines that end in a CR alone, one removed",
         [](std::vector<std::string>& lines) { lines.erase(lines.begin() + 40); }, false, "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(Wide(settingsPath + ".bak").c_str());
        std::vector<std::string> lines = shipped;
        c.edit(lines);
        ASSERT_EQ("pair1=102", lines[8]);
        lines[8] = "pair1=112"; // a hotkey of the player's
        const std::string text = JoinLines(lines, c.lineEnd);
        const std::string before = c.unicode ? Utf16File(text) : text;
        WriteBytes(settingsPath, before);
        ASSERT_FALSE(NothingToFix());
        EXPECT_EQ(RepairDone, Repair()) << message;
        EXPECT_EQ(before, ReadBytes(settingsPath + ".bak"));
        std::string after = ReadBytes(settingsPath);
        if (c.unicode) {
            ASSERT_EQ(0, after.compare(0, 2, "\xFF\xFE"));
            after = Utf8(std::wstring(reinterpret_cast<const wchar_t*>(after.data() + 2),
                                      (after.size() - 2) / 2));
        }
        std::vector<std::string> repaired = SplitLines(after);
        EXPECT_EQ(Repaired(lines), repaired);
        ASSERT_GE(repaired.size(), 230u);
        EXPECT_EQ("pair1left=0", repaired[221]);
        EXPECT_EQ("pair4right=0", repaired[229]);
        EXPECT_TRUE(NothingToFix()) << message;
        EXPECT_EQ(112, report.hotkeys[0][HotkeyStores]);
    }
}

TEST_F(PairLineRepair, NeverOverwritesABackupAndTakesTheFirstFreeName) {
    const struct {
        std::vector<std::string> older; // backups already there
        const char* made;
    } cases[] = {
        {{".bak"}, ".bak2"},
        {{".bak", ".bak2"}, ".bak3"},
        {{".bak2"}, ".bak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        for (const char* name : {".bak", ".bak2", ".bak3"}) {
            DeleteFileW(Wide(settingsPath + name).c_str());
        }
        std::vector<std::string> lines = SplitLines(ShippedSettings());
        lines.erase(lines.begin() + 40);
        for (const std::string& name : c.older) {
            WriteBytes(settingsPath + name, "an older backup " + name);
        }
        WriteBytes(settingsPath, JoinLines(lines));
        EXPECT_EQ(RepairDone, Repair()) << message;
        for (const std::string& name : c.older) {
            EXPECT_EQ("an older backup " + name, ReadBytes(settingsPath + name));
        }
        EXPECT_EQ(JoinLines(lines), ReadBytes(settingsPath + c.made));
        EXPECT_NE(std::string::npos,
                  std::string(message).find("the old file is kept as " + settingsPath + c.made))
            << message;
    }
}

// Files the plugin leaves alone, and a repair whose result the plugin could not store in, are
// refused before anything is written.
TEST_F(PairLineRepair, RefusesWhatItWouldLeaveWorseOrThePluginLeavesAlone) {
    std::vector<std::string> lines = SplitLines(ShippedSettings());
    lines.erase(lines.begin() + 40, lines.begin() + 42);
    const std::string moved = JoinLines(lines);
    const std::string padding = "; " + std::string(SettingsFileSizeLimit - moved.size() - 4, 'x');
    std::vector<std::string> large = lines;
    large.insert(large.begin() + 1, padding);
    const struct {
        const char* name;
        std::string text;
        DWORD attributes;
        const char* says;
    } cases[] = {
        {"read-only", moved, FILE_ATTRIBUTE_READONLY, "read-only"},
        {"a NUL byte", moved + std::string("\0", 1), FILE_ATTRIBUTE_NORMAL, "NUL byte"},
        {"exactly 16 MiB, to grow by 2 lines", JoinLines(large), FILE_ATTRIBUTE_NORMAL,
         "would take the file past the 16 MiB a settings file may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetFileAttributesW(Wide(settingsPath).c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteBytes(settingsPath, c.text);
        SetFileAttributesW(Wide(settingsPath).c_str(), c.attributes);
        EXPECT_EQ(RepairRefused, Repair());
        EXPECT_NE(std::string::npos, std::string(message).find(c.says)) << message;
        EXPECT_EQ(c.text, ReadBytes(settingsPath));
        EXPECT_FALSE(FileExists(settingsPath + ".bak"));
    }
    SetFileAttributesW(Wide(settingsPath).c_str(), FILE_ATTRIBUTE_NORMAL);
    // The check does not offer what the repair refuses.
    CheckSettingsFile(Wide(settingsPath).c_str(), &report);
    ASSERT_NE(nullptr, FirstMustFix(report));
    EXPECT_EQ(std::string::npos, std::string(FirstMustFix(report)->text).find("--repair"))
        << FirstMustFix(report)->text;
}

TEST_F(PairLineRepair, ChangesNothingWhereMoreThanEmptyLinesWouldHaveToGo) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        const char* says;
    } cases[] = {
        {"no empty line above the block",
         [] {
             std::vector<std::string> lines = SampleSettingsLines(230);
             lines.insert(lines.begin() + 5, "; one more");
             return lines;
         }(),
         "nothing was changed: the pair lines start 1 line too low, and no empty line stands "
         "above them to remove, so move the pair lines and the comment lines right above them up "
         "by 1 line by hand"},
        {"no block that moved",
         [] {
             std::vector<std::string> lines = SampleSettingsLines(230);
             lines[223] = "; a note in pair 3's place";
             return lines;
         }(),
         "the pair lines are not one block that moved, so nothing was changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = JoinLines(c.lines);
        WriteBytes(settingsPath, before);
        EXPECT_EQ(RepairRefused, Repair());
        EXPECT_NE(std::string::npos, std::string(message).find(c.says)) << message;
        EXPECT_EQ(before, ReadBytes(settingsPath));
        EXPECT_FALSE(FileExists(settingsPath + ".bak"));
    }
    WriteBytes(settingsPath, ShippedSettings());
    EXPECT_EQ(RepairNotNeeded, Repair()) << message;
    EXPECT_FALSE(FileExists(settingsPath + ".bak"));
}

} // namespace
