// The checker's repair of pair lines that moved as one block: only empty lines come and go,
// a backup comes first, and where more would be needed nothing changes.
#include "diagnostics/diagnostics.h"
#include "repair/pair_repair.h"
#include "settings/settings_file.h"
#include "settings_fixture.h"

#include <algorithm>
#include <functional>

namespace {

// Writes edited copies of the settings file into the test folder, runs the repair, the check and
// the pair store on them, and compares the resulting files and messages with what is expected.
// Repair fills message, and NothingToFix, like the derived fixture's OneMustFix, refills report,
// so a test has to read either one before the next call replaces it. Expected files are worked out
// separately from the repair, by Repaired here and by RemoveEmptyAbove in the derived fixture.
// That fixture adds the store, so its tests can hold the store's debugger line, the check's
// finding and the repair's outcome against each other. Cases in one test share a folder, so loops
// clear away backups and file attributes left by the case before.
class PairLineRepair : public SettingsFolder {
  protected:
    // Emptying the buffer first keeps the text of an earlier case from being printed as the reason
    // for this one.
    RepairOutcome Repair() {
        message[0] = '\0';
        return RepairPairBlock(Wide(settingsPath).c_str(), message, sizeof message);
    }
    // Refills report as a side effect, so callers can look into report right after it. Findings
    // below must-fix severity still count as nothing to fix.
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
        // Comment lines directly above the block travel with it, so the insertion point climbs
        // over them. An empty line ends the climb.
        while (above > 0 && lines[above - 1].compare(0, 1, ";") == 0) {
            --above;
        }
        // The new empty lines form one run at above. With one line removed, pair1left is at index
        // 220, so a single pass brings it to 221.
        for (; block < 221; ++block) {
            lines.insert(lines.begin() + above, "");
        }
        // Walks upwards from the line above the comments. Erasing at index at shifts only the
        // lines below it, so the indexes still to be visited stay right. The test of block comes
        // first, so the walk stops as soon as enough lines are gone.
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

// Covers both directions: removed lines make the repair add empty ones, added notes make it take
// some away. The Unicode and lone CR cases check that the file's encoding and line ends survive as
// well.
TEST_F(PairLineRepair, PutsABlockThatMovedUpOrDownBackKeepingEveryOtherLine) {
    const std::vector<std::string> shipped = SplitLines(ShippedSettings());
    const struct {
        const char* name;
        std::function<void(std::vector<std::string>&)> edit;
        bool unicode;
        // The cases that leave this out get CR LF.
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
        // A backup left by the case before would push this one's to .bak2, and the comparison with
        // .bak below would read the old one.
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
        // The backup has to match the file byte for byte, byte order mark and line ends included,
        // not just line by line.
        EXPECT_EQ(before, ReadBytes(settingsPath + ".bak"));
        std::string after = ReadBytes(settingsPath);
        if (c.unicode) {
            // FF FE is the little-endian UTF-16 mark. It is skipped before decoding, and the
            // remaining bytes are halved because wchar_t has 2 bytes on Windows.
            ASSERT_EQ(0, after.compare(0, 2, "\xFF\xFE"));
            after = Utf8(std::wstring(reinterpret_cast<const wchar_t*>(after.data() + 2),
                                      (after.size() - 2) / 2));
        }
        std::vector<std::string> repaired = SplitLines(after);
        // The expected lines come from the edited ones, changed hotkey included, so a repair that
        // went back to the shipped text would fail here.
        EXPECT_EQ(Repaired(lines), repaired);
        // Index 229 is read below, so a shorter file has to stop the test here.
        ASSERT_GE(repaired.size(), 230u);
        EXPECT_EQ("pair1left=0", repaired[221]);
        EXPECT_EQ("pair4right=0", repaired[229]);
        EXPECT_TRUE(NothingToFix()) << message;
        // Reads the report that NothingToFix has just refilled, so the two checks must stay in
        // this order.
        EXPECT_EQ(112, report.hotkeys[0][HotkeyStores]);
    }
}

// The third case leaves a gap: .bak2 exists but .bak does not, and the backup takes .bak. The
// search therefore goes by the first free name, not by the highest number in use.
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
        // Removes whatever the previous case wrote or the repair made, so that just the names in
        // older are taken.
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
    // Sized so the file lands exactly on the limit: the padding line has 2 characters of "; " and
    // limit - moved - 4 of x, and its CR LF adds 2, which makes limit - moved in all.
    const std::string padding = "; " + std::string(SettingsFileSizeLimit - moved.size() - 4, 'x');
    std::vector<std::string> large = lines;
    large.insert(large.begin() + 1, padding);
    const struct {
        const char* name;
        // Held as std::string because the NUL case has a zero byte in it. That byte is built with
        // an explicit length, since a plain C string would end before it.
        std::string text;
        DWORD attributes;
        const char* says;
    } cases[] = {
        {"read-only", moved, FILE_ATTRIBUTE_READONLY, "read-only"},
        {"a NUL byte", moved + std::string("\0", 1), FILE_ATTRIBUTE_NORMAL, "NUL byte"},
        {"exactly 16 MiB, to grow by 2 lines", JoinLines(large), FILE_ATTRIBUTE_NORMAL,
         "it would grow past the 16 MiB a settings file may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The read-only case leaves its attribute on the file, and Windows would not let the next
        // case write to it.
        SetFileAttributesW(Wide(settingsPath).c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteBytes(settingsPath, c.text);
        SetFileAttributesW(Wide(settingsPath).c_str(), c.attributes);
        EXPECT_EQ(RepairRefused, Repair());
        EXPECT_NE(std::string::npos, std::string(message).find(c.says)) << message;
        EXPECT_EQ(c.text, ReadBytes(settingsPath));
        // No backup may appear either: the refusal has to come before the first write of any kind.
        EXPECT_FALSE(FileExists(settingsPath + ".bak"));
    }
    SetFileAttributesW(Wide(settingsPath).c_str(), FILE_ATTRIBUTE_NORMAL);
    // The check does not offer what the repair refuses.
    CheckSettingsFile(Wide(settingsPath).c_str(), &report);
    // The file on disk is still the last case's, the one at the size limit. It must have a
    // must-fix finding, which is then checked for not naming the repair.
    ASSERT_NE(nullptr, FirstMustFix(report));
    EXPECT_EQ(std::string::npos, std::string(FirstMustFix(report)->text).find("--repair"))
        << FirstMustFix(report)->text;
}

// The first case has moved as one block but has no empty line to give up; in the second the block
// stands in place with a foreign line in it. Both must leave the file as it was and make no
// backup.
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
         "nothing was changed: the pair lines start at line 223 instead of 222, so no pair can be "
         "stored: no empty line stands above them to remove, so move the pair lines and the "
         "comment lines right above them up by 1 line"},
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
    // A file already in order gets an outcome of its own, apart from done and refused, and no
    // backup.
    WriteBytes(settingsPath, ShippedSettings());
    EXPECT_EQ(RepairNotNeeded, Repair()) << message;
    EXPECT_FALSE(FileExists(settingsPath + ".bak"));
}

} // namespace

namespace {

// Hand edits at the edges of the pair block, as a player makes them: the check's one finding,
// the store's reason and the repair's outcome say the same thing, and after the repair a pair
// is stored.
class PairBlockEdges : public PairLineRepair {
  protected:
    // The fake engine answers a form ID query with the handle less 0x100, the reverse of what
    // Store adds, and any other call with 0.
    void SetUp() override {
        PairLineRepair::SetUp();
        FakeAnswer = [](const FakeNativeCall& call) {
            return call.function == "Form.GetFormID" ? call.slots[0] - 0x100 : 0;
        };
    }
    // Store(700) passes 956 as the handle, the fake engine turns it back into 700, and
    // pair1left=700 is what the file should then hold. Pair 1 and the left hand select that key.
    bool Store(uint32_t id) { return WritePairSlot(ScriptSettingsPath(), id + 0x100, 1, HandLeft); }
    // The one must-fix finding, whole, or a line saying how many there were.
    std::string OneMustFix() {
        // Refills report, so the flags tested after this call belong to the file as it is now.
        CheckSettingsFile(Wide(settingsPath).c_str(), &report);
        std::string found;
        int count = 0;
        for (int i = 0; i < report.findingCount; ++i) {
            if (report.findings[i].severity == FindingMustFix) {
                found = "line " + std::to_string(report.findings[i].line) + ": " +
                        report.findings[i].text + " | " + report.findings[i].summary;
                ++count;
            }
        }
        // Any count other than one gives a text that cannot match an expected finding, and the
        // number shows in the failure. One test compares with the text for 0 on purpose.
        return count == 1 ? found : std::to_string(count) + " must-fix findings";
    }
    // The empty lines (blanks only count as empty) nearest above line at go, count of them.
    static void RemoveEmptyAbove(std::vector<std::string>& lines, size_t at, int count) {
        // The line at index at is never removed itself, because the index drops before its first
        // use. If the empty lines run out, the loop ends at the top with fewer than count removed.
        while (count > 0 && at-- > 0) {
            if (lines[at].find_first_not_of(" \t") == std::string::npos) {
                lines.erase(lines.begin() + at);
                --count;
            }
        }
    }
    // Gives the number of lines when nothing matches, so callers pass a line known to be there.
    static size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    }
};

// Takes each edited file through one sequence: the check finds one fault, the store refuses in the
// same words, the repair mends it, and the same store then succeeds.
TEST_F(PairBlockEdges, ABlockOutOfPlaceIsOneFindingOneReasonAndTheRepairPutsItBack) {
    const std::vector<std::string> shipped = SplitLines(ShippedSettings());
    const size_t comment = 220; // the comment line that heads the pair lines
    const std::string repairNamed = " (TandrelCheck.exe --repair does it for you)";
    struct Case {
        std::string name;
        std::vector<std::string> lines;
        std::string finding; // "line N: text | summary"
        std::vector<std::string> repaired;
    };
    std::vector<Case> cases;
    for (int added : {2, 8}) {
        // pair2right emptied, then notes added at the top: the lines that stand still agree.
        std::vector<std::string> lines = shipped;
        // Done before the notes go in, while pair2right is still at its shipped index. The cleared
        // line lies inside the block and has to stay there, since empty lines are taken only from
        // above the comment.
        lines[227] = "";
        for (int i = 0; i < added; ++i) {
            lines.insert(lines.begin() + 2, "; note " + std::to_string(i));
        }
        std::vector<std::string> repaired = lines;
        RemoveEmptyAbove(repaired, IndexOf(repaired, lines[comment + added]), added);
        cases.push_back({"pair2right cleared, " + std::to_string(added) + " notes added", lines,
                         "line " + std::to_string(222 + added) + ": the pair lines start at line " +
                             std::to_string(222 + added) +
                             " instead of 222, so no pair can be stored: remove " +
                             std::to_string(added) + " empty lines above them" + repairNamed +
                             " | The pair lines moved: double-click TandrelCheck.exe",
                         repaired});
    }
    {
        std::vector<std::string> lines = shipped;
        lines.insert(lines.begin() + 223, "; my note");
        std::vector<std::string> repaired = shipped;
        RemoveEmptyAbove(repaired, comment, 1);
        repaired.insert(repaired.begin() + comment - 1, "; my note");
        cases.push_back({"a note inside the block", lines,
                         "line 224: line 224 (\"; my note\") stands inside the pair lines and "
                         "belongs to no pair, so no pair can be stored: move it above line 221, "
                         "then remove 1 empty line above them" +
                             repairNamed +
                             " | Line 224 is inside the pair lines: double-click TandrelCheck.exe",
                         repaired});
    }
    for (int pasted : {299, 5000}) {
        std::vector<std::string> lines = shipped;
        lines.insert(lines.begin() + 10, pasted, "");
        std::vector<std::string> repaired = lines;
        RemoveEmptyAbove(repaired, comment + pasted, pasted);
        cases.push_back({std::to_string(pasted) + " empty lines pasted", lines,
                         "line " + std::to_string(222 + pasted) +
                             ": the pair lines start at line " + std::to_string(222 + pasted) +
                             " instead of 222, so no pair can be stored: remove " +
                             std::to_string(pasted) + " empty lines above them" + repairNamed +
                             " | The pair lines moved: double-click TandrelCheck.exe",
                         repaired});
    }
    {
        // Lines of blanks and tabs are empty to the reader and to a player.
        std::vector<std::string> lines = shipped;
        // The lines that are not removed must keep their blanks and tabs, as the expected text is
        // built from these lines and compared byte for byte.
        for (size_t i = 0; i < comment; ++i) {
            lines[i] = lines[i].empty() ? " \t " : lines[i];
        }
        lines.insert(lines.begin() + 2, {"; a", "; b", "; c"});
        std::vector<std::string> repaired = lines;
        RemoveEmptyAbove(repaired, comment + 3, 3);
        cases.push_back({"blank lines above", lines,
                         "line 225: the pair lines start at line 225 instead of 222, so no pair "
                         "can be stored: remove 3 empty lines above them" +
                             repairNamed + " | The pair lines moved: double-click TandrelCheck.exe",
                         repaired});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = JoinLines(c.lines);
        WriteBytes(settingsPath, before);
        const std::string finding = OneMustFix();
        EXPECT_EQ(c.finding, finding);
        EXPECT_TRUE(report.pairBlockRepairable);
        // The store refuses with the finding's own words.
        DebugOutput.clear();
        // The refused store must write exactly one debugger line, which is why the output was
        // emptied just before.
        EXPECT_FALSE(Store(700));
        EXPECT_EQ(before, ReadBytes(settingsPath));
        ASSERT_EQ(1u, DebugOutput.size());
        const std::string text =
            finding.substr(finding.find(": ") + 2, finding.find(" | ") - finding.find(": ") - 2);
        EXPECT_EQ("Tandrel: pair1left not saved: " + settingsPath + ": " + text +
                      "; the file is left as it is",
                  DebugOutput[0]);
        // The repair moves only what the finding says, and then a pair is stored.
        EXPECT_EQ(RepairDone, Repair()) << message;
        EXPECT_EQ(JoinLines(c.repaired), ReadBytes(settingsPath));
        EXPECT_EQ(before, ReadBytes(settingsPath + ".bak"));
        EXPECT_TRUE(NothingToFix()) << OneMustFix();
        EXPECT_TRUE(Store(700));
        EXPECT_EQ(700, ReadSettingInt(SettingsFileName, SettingsSection, "pair1left", 0));
        // Without this the next case's backup would be named .bak2, and its check of .bak would
        // read this case's file.
        DeleteFileA((settingsPath + ".bak").c_str());
    }
}

// Where the repair cannot mend the block, nothing names it: the store, the check and the
// repair say what to do by hand, and the window offers nothing.
TEST_F(PairBlockEdges, ABlockTheRepairCannotMoveNamesNoRepair) {
    std::vector<std::string> lines = SampleSettingsLines(230);
    lines[1] = "pair1=112";
    lines.insert(lines.begin() + 5, {"; one more", "; and another"});
    const std::string before = JoinLines(lines);
    WriteBytes(settingsPath, before);
    DebugOutput.clear();
    const std::string text =
        "the pair lines start at line 224 instead of 222, so no pair can be stored: no empty "
        "line stands above them to remove, so move the pair lines and the comment lines right "
        "above them up by 2 lines";
    // Nothing follows the separator because the summary is empty when there is no repair to offer.
    EXPECT_EQ("line 224: " + text + " | ", OneMustFix());
    EXPECT_FALSE(report.pairBlockRepairable);
    EXPECT_TRUE(report.pairBlockOutOfPlace);
    EXPECT_FALSE(Store(700));
    ASSERT_EQ(1u, DebugOutput.size());
    EXPECT_EQ("Tandrel: pair1left not saved: " + settingsPath + ": " + text +
                  "; the file is left as it is",
              DebugOutput[0]);
    EXPECT_EQ(RepairRefused, Repair());
    EXPECT_EQ("nothing was changed: " + text, std::string(message));
    EXPECT_EQ(before, ReadBytes(settingsPath));
}

// [main] written again is the one thing to fix, whatever it hides.
TEST_F(PairBlockEdges, ASecondMainHeaderIsOneFinding) {
    std::vector<std::string> lines = SplitLines(ShippedSettings());
    lines.insert(lines.begin() + 2, "[Main]");
    WriteBytes(settingsPath, JoinLines(lines));
    DebugOutput.clear();
    EXPECT_EQ("line 3: line 3 is a second [main] header: the game reads only the first [main], "
              "at line 2, and nothing below the second, so it never reads pair1 "
              "(line 10), pair2 (line 12), pair3 (line 14) and 13 more: delete line 3 (the pair "
              "lines below it then stand at their lines again) | Line 3 is a second [main] "
              "header: delete it",
              OneMustFix());
    // The shipped pair1=102 now lies below the second header, so no hotkey is read for it.
    EXPECT_EQ(0, report.hotkeys[0][HotkeyStores]) << "the reader reads the first [main] alone";
    EXPECT_FALSE(Store(700));
    ASSERT_EQ(1u, DebugOutput.size());
    EXPECT_EQ("Tandrel: pair1left not saved: " + settingsPath +
                  ": line 3 is a second [main] header: the game reads only the first [main], "
                  "which it ends, so line 222, where pair1left belongs, is not read; the file is "
                  "left as it is",
              DebugOutput[0]);
}

// A file whose lines end in a CR alone but for its last is read as one whose lines all do.
TEST_F(PairBlockEdges, AFileOfMostlyLoneCrsIsNamedAndStoredInCrLf) {
    const std::vector<std::string> shipped = SplitLines(ShippedSettings());
    std::string text = JoinLines(shipped, "\r");
    // Swaps the final CR for CR LF, which leaves one ordinary line end in a file of lone CRs.
    text = text.substr(0, text.size() - 1) + "\r\n";
    WriteBytes(settingsPath, text);
    // The line ends are reported at a lower severity, so the loop below has to search all findings
    // for them.
    EXPECT_EQ("0 must-fix findings", OneMustFix());
    bool named = false;
    for (int i = 0; i < report.findingCount; ++i) {
        named = named || std::string(report.findings[i].text) ==
                             "most of the file's lines end in a CR alone, as old editors save "
                             "them: Wine's settings reader reads them, and a stored pair makes "
                             "every line end in CR LF as Windows' do; to be sure Windows' reader "
                             "reads them too, open the file in Notepad and save it";
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(Store(700));
    std::vector<std::string> stored = shipped;
    stored[221] = "pair1left=700";
    // The expected file has exactly 299 lines; resize drops anything after that and would add
    // empty lines if there were fewer.
    stored.resize(299);
    EXPECT_EQ(JoinLines(stored), ReadBytes(settingsPath));
}

} // namespace

namespace {

// A read-only file with moved pair lines: the finding says what to do by hand and names no
// repair, which would refuse it, and the window offers none.
TEST_F(PairLineRepair, AReadOnlyFileIsNotOfferedARepair) {
    std::vector<std::string> lines = SplitLines(ShippedSettings());
    lines.insert(lines.begin() + 2, "; a note");
    WriteBytes(settingsPath, JoinLines(lines));
    SetFileAttributesW(Wide(settingsPath).c_str(), FILE_ATTRIBUTE_READONLY);
    CheckSettingsFile(Wide(settingsPath).c_str(), &report);
    // The report is already filled, so lifting the attribute changes none of the checks below, and
    // it lets the file be deleted afterwards.
    SetFileAttributesW(Wide(settingsPath).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(report.pairBlockOutOfPlace);
    EXPECT_FALSE(report.pairBlockRepairable);
    for (int i = 0; i < report.findingCount; ++i) {
        EXPECT_EQ(std::string::npos, std::string(report.findings[i].text).find("--repair"))
            << report.findings[i].text;
    }
}

} // namespace

namespace {

// With Tandrel.ini.bak to .bak98 taken, the backup is .bak99, the last name; none is overwritten.
TEST_F(PairLineRepair, TheLastBackupNameIsUsed) {
    std::vector<std::string> lines = SplitLines(ShippedSettings());
    lines.erase(lines.begin() + 40);
    const std::string moved = JoinLines(lines);
    WriteBytes(settingsPath, moved);
    WriteBytes(settingsPath + ".bak", "the player's");
    // Numbering starts at 2 because the first backup has no number, so .bak and these 97 make 98
    // names taken.
    for (int number = 2; number <= 98; ++number) {
        WriteBytes(settingsPath + ".bak" + std::to_string(number), "the player's");
    }
    EXPECT_EQ(RepairDone, Repair()) << message;
    EXPECT_EQ(moved, ReadBytes(settingsPath + ".bak99"));
    EXPECT_EQ("the player's", ReadBytes(settingsPath + ".bak98"));
}

} // namespace
