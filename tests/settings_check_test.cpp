// The settings check on small files, one for each thing it finds, and on the shipped file.
#include "diagnostics/check_parts.h"
#include "diagnostics/diagnostics.h"
#include "import_patch.h"
#include "settings/settings_file.h"
#include "settings_fixture.h"
#include "windows_reader.h"

#include <algorithm>
#include <functional>

namespace {

// A test writes or copies a file to settingsPath, calls Check, then looks at the report, either as
// one text through Findings or finding by finding. The folder and its paths come from
// SettingsFolder. The report is one member shared by the helpers, so they speak of the latest
// check only, and must not be used before the first one.
class SettingsCheck : public SettingsFolder {
  protected:
    // May be called again after the file or folder changed: the tests that check twice rely on the
    // second run replacing the findings of the first, not adding to them.
    SettingsReport& Check() {
        CheckSettingsFile(Wide(settingsPath).c_str(), &report);
        return report;
    }
    // One line per finding, led by its severity as FormatFinding words it ("must fix: " or "note:
    // "). An empty string therefore means no finding of either severity, which is how the tests
    // ask for a file without findings; elsewhere it is printed when an expectation fails.
    std::string Findings() const {
        std::string all;
        for (int i = 0; i < report.findingCount; ++i) {
            char text[600];
            FormatFinding(report.findings[i], text, sizeof text);
            all += std::string(text) + "\n";
        }
        return all;
    }
    // Whether a finding of this severity on this line holds the text.
    bool HasFinding(FindingSeverity severity, int line, const std::string& text) const {
        for (int i = 0; i < report.findingCount; ++i) {
            const SettingsFinding& finding = report.findings[i];
            // A part of the text is enough, so a case can leave out an ending that holds a path or
            // repeats advice tested elsewhere. Severity and line must match exactly, on the same
            // finding.
            if (std::string(finding.text).find(text) != std::string::npos &&
                finding.severity == severity && finding.line == line) {
                return true;
            }
        }
        return false;
    }
    SettingsReport report;
};

// The shipped file's lines with edits: F1..F4 store, F5..F8 equip.
std::string Edited(const std::vector<std::pair<int, std::string>>& edits) {
    // The file is read anew on each call, so the edits of one case do not reach the next.
    std::vector<std::string> lines = SplitLines(ReadBytes(BinFolder() + "\\Tandrel.ini"));
    for (const auto& edit : edits) {
        // Line numbers count from 1: {9, "pair1=368"} overwrites lines[8]. A line is replaced, not
        // inserted, so the lines below keep their numbers and the pair lines stay where a store
        // expects them. The number must lie within the file, since the index is not checked.
        lines[edit.first - 1] = edit.second;
    }
    return JoinLines(lines);
}

TEST_F(SettingsCheck, TheShippedFileHasNoFindingsAndItsHotkeysAndPairsAreRead) {
    CopyOrFail(BinFolder() + "\\Tandrel.ini", settingsPath);
    Check();
    EXPECT_EQ("", Findings());
    EXPECT_TRUE(report.found);
    // pair1 to pair4 are Numpad 6 to 9 (102 to 105) and load1 to load4 are Numpad 1 to 4 (97 to
    // 100). Many cases below build on these numbers: giving pair2 the value 97 makes it clash with
    // load1, for instance. A pair of 0 is one that holds nothing yet.
    const int capture[4] = {102, 103, 104, 105};
    const int recall[4] = {97, 98, 99, 100};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(capture[i], report.hotkeys[i][HotkeyStores]);
        EXPECT_EQ(recall[i], report.hotkeys[i][HotkeyEquips]);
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
        {"a code outside 1 to 255", Edited({{9, "pair1=368"}}), FindingMustFix, 9,
         "pair1=368 is no key number from 1 to 255: the game takes 256 away from the number it "
         "reads, or adds it, until it is one from 0 to 255 (it reads 368, which acts as 112), so "
         "it is F1: write the number of the key you mean, such as Numpad 0 (96), which no hotkey "
         "uses"},
        {"a negative code", Edited({{9, "pair1=-1"}}), FindingMustFix, 9,
         "pair1=-1 is no key number from 1 to 255: the game takes 256 away from the number it "
         "reads, or adds it, until it is one from 0 to 255 (it reads -1, which acts as 255), so "
         "it is key 0xFF:"},
        {"one key on two actions", Edited({{11, "pair2=97"}}), FindingMustFix, 0,
         "pair2 and load1 are both Numpad 1 (97): holding it will store pair 2, then equip pair "
         "1: give each action a key of its own, such as Numpad 0 (96), which no hotkey uses"},
        {"one key on two pair keys", Edited({{11, "pair2=102"}, {21, "load2=102"}}), FindingMustFix,
         0,
         "pair1 and pair2 and load2 are all Numpad 6 (102): holding it will store pair 1, then "
         "equip pair 2: give each action a key of its own, such as Numpad 0 (96)"},
        {"a line removed above the pairs", JoinLines(removed), FindingMustFix, 221,
         "the pair lines start at line 221 instead of 222, so no pair can be stored: add 1 "
         "empty line above them"},
        {"a pair key also higher in [main]", Edited({{3, "pair3right=7"}}), FindingMustFix, 229,
         "storing pair 3 fails: pair3right already stands at line 3, above line 229"},
        {"a pair line in another section", Edited({{226, "[extra]"}}), FindingMustFix, 227,
         "line 227, where pair1right belongs, lies below the [main] section"},
        {"a hotkey twice", Edited({{3, "load2=5"}}), FindingMustFix, 21,
         "load2 stands again here; the game reads only the first, at line 3 (load2=5), so a "
         "change here does nothing: empty one of the two lines (remove its text but keep the "
         "line, so the lines below keep their numbers)"},
        {"a hotkey outside [main]", "load1=97\r\n[main]\r\npair1=112\r\n", FindingNote, 1,
         "load1 stands outside the [main] section, so the plugin does not read it"},
        {"UTF-16 without its mark", std::string("[\0m\0a\0i\0n\0]\0", 12), FindingMustFix, 0,
         "the file is not 8-bit text (it holds NUL bytes: saved as Unicode?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the case before must go, or the case without a file would find that one. On
        // the first round there is nothing to delete, which does no harm.
        DeleteFileA(settingsPath.c_str());
        if (!c.text.empty()) {
            WriteBytes(settingsPath, c.text);
        }
        Check();
        EXPECT_TRUE(HasFinding(c.severity, c.line, c.finding)) << Findings();
        // Holds both ways: a must-fix case has to yield a must-fix finding, and a case that
        // expects a note fails if anything in the report must be fixed.
        EXPECT_EQ(c.severity == FindingMustFix, FirstMustFix(report) != nullptr) << Findings();
    }
}

// Encodings, and the places where Windows' reader differs from Wine's: the check says what the
// reader of the system it runs on makes of the file, and names what the other would.
TEST_F(SettingsCheck, EncodingsAndWhatEachSystemsReaderMakesOfTheLines) {
    const std::string shipped = ShippedSettings();
    const std::string marked = "\xEF\xBB\xBF[main]\r\npair1=112\r\nload1=116\r\n";
    const std::string shippedBigEndian = [&] {
        std::string text = Utf16File(shipped);
        // Swaps the two bytes of every 16-bit unit, the mark included: FF FE at the start becomes
        // FE FF, which announces big-endian text.
        for (size_t i = 0; i + 1 < text.size(); i += 2) {
            std::swap(text[i], text[i + 1]);
        }
        return text;
    }();
    const struct {
        const char* name;
        std::string text;
        bool windows; // read as Windows' reader does
        FindingSeverity severity;
        int line;
        const char* finding; // empty: no finding at all
    } cases[] = {
        {"the shipped file as Unicode", Utf16File(shipped), false, FindingNote, 0, ""},
        {"the shipped file as Unicode, on Windows", Utf16File(shipped), true, FindingNote, 0, ""},
        {"the shipped file with a UTF-8 mark, on Windows", "\xEF\xBB\xBF" + shipped, true,
         FindingNote, 0, ""},
        {"UTF-16 big-endian", shippedBigEndian, false, FindingMustFix, 0,
         "the file is saved as UTF-16 big-endian: Wine reads it, Windows does not"},
        {"the UTF-16 mark on an odd number of bytes", Utf16File(shipped) + "x", false,
         FindingMustFix, 0,
         "starts with the UTF-16 mark (FF FE) but is not UTF-16 text (it has an odd number of "
         "bytes)"},
        {"a UTF-8 mark before [main] on line 1", marked, false, FindingNote, 1,
         "this system reads it, but Windows' settings reader takes the mark for part of that "
         "line and would read nothing from [main]: save the file as ANSI, or as UTF-8 without "
         "BOM, or put a comment line first"},
        {"a UTF-8 mark before [main] on line 1, on Windows", marked, true, FindingMustFix, 1,
         "this system's settings reader takes the mark for part of that line, sees no [main] "
         "section and reads none of the hotkeys"},
        {"a second [main] that only Windows reads", marked + "[main]\r\nload2=117\r\n", true,
         FindingMustFix, 2,
         "the game's settings reader reads pair1 as 0 (line 2 says 112), load1 as 0 (line 3 says "
         "116), load2 as 117 (no line holds it): it sees this file otherwise than its lines say"},
        {"a [ without ]", "; c\r\n[main]\r\npair1=112\r\n[old settings\r\nload1=116\r\n", false,
         FindingNote, 4,
         "[old settings starts with [ but has no ]: Wine's settings reader takes it for an "
         "ordinary line, Windows' for a section header"},
        {"lines that end in a CR alone", JoinLines(SplitLines(shipped), "\r"), false, FindingNote,
         0, "the file's lines end in a CR alone, as old editors save them"},
        {"a header with two ]", shipped + "[main] ; was [old]\r\n", false, FindingNote, 300,
         "[main] ; was [old] has more than one ]: Windows' settings reader ends the section's "
         "name at the first, Wine's at the last, so only Windows takes it for [main]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(settingsPath, c.text);
        if (c.windows) {
            // Windows' way of reading is in force while this object lives, so the check has to run
            // inside the block; the rows after it are read in the system's own way again.
            WindowsReader windows;
            Check();
        } else {
            Check();
        }
        // An empty finding asks for more than the absence of one text: nothing at all may be
        // reported, and pair1 must really have been read as 102, so a file that was silently not
        // read fails too.
        if (!*c.finding) {
            EXPECT_EQ("", Findings());
            EXPECT_EQ(102, report.hotkeys[0][HotkeyStores]);
            continue;
        }
        EXPECT_TRUE(HasFinding(c.severity, c.line, c.finding)) << Findings();
        EXPECT_EQ(c.severity == FindingMustFix, FirstMustFix(report) != nullptr) << Findings();
    }
}

TEST_F(SettingsCheck, AFolderThatTakesNoNewFileAndACopyLeftByAStoreAreNamed) {
    CopyOrFail(BinFolder() + "\\Tandrel.ini", settingsPath);
    // Stands in for the safety copy that a store leaves behind when it is interrupted. No store is
    // in progress here and no record names the copy, so the check mentions it.
    WriteBytes(pluginFolder + "\\Tandrel-copy0.ini", "[main]\r\n");
    {
        // The folder refuses new files until this block ends. The check after the block then shows
        // that the finding goes away with its cause.
        FolderTakingNoNewFile noNewFile(pluginFolder);
        Check();
    }
    // Both findings are notes: the hotkeys can still be read and pairs can still be stored, only
    // without a log and a safety copy.
    EXPECT_EQ(nullptr, FirstMustFix(report)) << Findings();
    EXPECT_NE(std::string::npos,
              Findings().find("note: a copy of Tandrel.ini from an interrupted store is at " +
                              pluginFolder + "\\Tandrel-copy0.ini"))
        << Findings();
    EXPECT_NE(std::string::npos,
              Findings().find("note: no new file can be made in " + pluginFolder +
                              ": no Tandrel.log can be written there, and pairs are stored "
                              "without a safety copy"))
        << Findings();
    Check();
    EXPECT_EQ(std::string::npos, Findings().find("no new file")) << Findings();
}

// The mistakes players make most, each with the finding that names it and its fix.
TEST_F(SettingsCheck, EachCommonMistakeIsNamedWithItsFix) {
    const std::vector<std::string> shipped = SplitLines(ShippedSettings());
    // Works on a fresh copy of the shipped lines, so a case may add, remove or change lines freely
    // without affecting the others.
    auto edited = [&](std::function<void(std::vector<std::string>&)> edit) {
        std::vector<std::string> lines = shipped;
        edit(lines);
        return JoinLines(lines);
    };
    auto set = [&](const std::string& key, const std::string& value) {
        return edited([&](std::vector<std::string>& lines) {
            for (std::string& line : lines) {
                // The comparison includes the "=", so that a hotkey is not mistaken for a pair
                // line: for pair1 the first six characters must be "pair1=", and "pair1left=0" has
                // "pair1l" there. Lines that do not match are put back unchanged, so no line
                // moves.
                line = line.compare(0, key.size() + 1, key + "=") == 0 ? key + "=" + value : line;
            }
        });
    };
    // Above the pair lines: the empty lines below them move nothing.
    int emptyLines = 0;
    for (int i = 0; i < 221; ++i) {
        emptyLines += shipped[i].empty();
    }
    const struct {
        const char* name;
        std::string text;
        FindingSeverity severity;
        int line;
        // A std::string, not a pointer, because one row builds its text from the counted empty
        // lines.
        std::string finding;
    } cases[] = {
        {"a line removed above the pairs",
         edited([](std::vector<std::string>& lines) { lines.erase(lines.begin() + 30); }),
         FindingMustFix, 221,
         "the pair lines start at line 221 instead of 222, so no pair can be stored: add 1 empty "
         "line above them (TandrelCheck.exe --repair does it for you)"},
        {"every empty line removed", edited([](std::vector<std::string>& lines) {
             // std::remove moves the lines to keep to the front and returns where they end; erase
             // then drops what is left behind. Without the erase the number of lines would stay
             // the same.
             lines.erase(std::remove(lines.begin(), lines.end(), ""), lines.end());
         }),
         FindingMustFix, 222 - emptyLines,
         "the pair lines start at line " + std::to_string(222 - emptyLines) +
             " instead of 222, so no pair can be stored: add " + std::to_string(emptyLines) +
             " empty lines above them"},
        {"two notes added above the pairs", edited([](std::vector<std::string>& lines) {
             lines.insert(lines.begin() + 30, {"; my keys", "; F1 and F5"});
         }),
         FindingMustFix, 224,
         "the pair lines start at line 224 instead of 222, so no pair can be stored: remove 2 "
         "empty lines above them"},
        {"lines added above the pairs and no empty line to remove",
         [] {
             // Uses sample lines instead of the shipped file because no empty line may stand above
             // the pairs. One line more moves them to 223, and with nothing harmless to remove the
             // check has to advise moving the pair lines up.
             std::vector<std::string> lines = SampleSettingsLines(230);
             lines.insert(lines.begin() + 5, "; one more");
             return JoinLines(lines);
         }(),
         FindingMustFix, 223,
         "the pair lines start at line 223 instead of 222, so no pair can be stored: no empty "
         "line stands above them to remove, so move the pair lines and the comment lines right "
         "above them up by 1 line"},
        {"a letter for a key code", set("pair1", "K"), FindingMustFix, 9,
         "pair1=K is not a key number but a name, so that key is off: write pair1=75, the number "
         "of K"},
        {"a function key's name", set("load1", "F5"), FindingMustFix, 19,
         "load1=F5 is not a key number but a name, so that key is off: write load1=116, the number "
         "of "
         "F5"},
        {"a numpad key's name", set("pair2", "Numpad 6"), FindingMustFix, 11,
         "pair2=Numpad 6 is not a key number but a name, so that key is off: write pair2=102, the "
         "number of Numpad 6"},
        {"a word that names no key", set("load2", "sword"), FindingMustFix, 21,
         "load2=sword is not a key number but a name, so that key is off: write the key's number "
         "(Tandrel-readme.txt lists them)"},
        {"a hexadecimal code", set("pair1", "0x70"), FindingNote, 9,
         "pair1=0x70 is read here as 112 (F1), but not every settings reader reads a number with "
         "a prefix: write the plain number, pair1=112"},
        {"lower-case hexadecimal digits", set("pair1", "0x6f"), FindingNote, 9,
         "pair1=0x6f is read here as 111 (Numpad /)"},
        {"1 meant as the 1 key", set("pair3", "1"), FindingMustFix, 13,
         "pair3=1 is Left mouse button, not the 1 key, so every attack click acts on it: for the "
         "1 key on the keyboard's top row write pair3=49"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(settingsPath, c.text);
        Check();
        EXPECT_TRUE(HasFinding(c.severity, c.line, c.finding)) << Findings();
        EXPECT_EQ(c.severity == FindingMustFix, FirstMustFix(report) != nullptr) << Findings();
        // No advice tells a player to remove a line the reader reads.
        for (int i = 0; i < report.findingCount; ++i) {
            std::string text = report.findings[i].text;
            EXPECT_EQ(std::string::npos, text.find("remove the higher line")) << text;
        }
    }
}

TEST_F(SettingsCheck, TheFileUnderAnotherNameOrAFolderInItsPlaceIsNamed) {
    // Common results of saving or downloading under a wrong name: a doubled or wrong extension, a
    // numbered copy, and other letter case. The finding must quote the name as it stands in the
    // folder, also in capitals.
    for (const char* name : {"Tandrel.ini.txt", "Tandrel.ini.ini", "Tandrel.txt", "Tandrel (1).ini",
                             "TANDREL.INI.TXT"}) {
        SCOPED_TRACE(name);
        const std::string similar = pluginFolder + "\\" + name;
        WriteBytes(similar, ShippedSettings());
        Check();
        // An ASSERT, since the summary is read through this pointer right below; a null would end
        // the whole test program instead of failing one test.
        ASSERT_NE(nullptr, FirstMustFix(report)) << Findings();
        EXPECT_EQ(std::string("Rename ") + name + " to Tandrel.ini", FirstMustFix(report)->summary);
        EXPECT_TRUE(HasFinding(FindingMustFix, 0,
                               std::string("but there is ") + name +
                                   " beside it: Windows hides known file extensions, so it may "
                                   "look like Tandrel.ini: rename it to Tandrel.ini"))
            << Findings();
        // Leaves the next round with only its own file, so that the finding cannot name the file
        // of the round before.
        DeleteFileW(Wide(similar).c_str());
    }
    // A folder can bear the name of the settings file. The check must tell this apart from a
    // missing file, for which it would offer to write a new one.
    MakeFolder(settingsPath);
    Check();
    EXPECT_TRUE(HasFinding(FindingMustFix, 0, settingsPath + " is a folder, not a file"))
        << Findings();
    RemoveDirectoryW(Wide(settingsPath).c_str());
}

// The reader reaches a path of up to 259 characters, and no longer one.
TEST_F(SettingsCheck, ThePathOfAFileTheReaderCannotReachIsTooLong) {
    // The length counts the whole path with the file name. MAX_PATH is 260 and includes the ending
    // NUL, so 259 is the last length that fits, 260 the first that does not, and 275 lies clearly
    // beyond.
    for (size_t length : {259u, 260u, 275u}) {
        SCOPED_TRACE(length);
        std::string folder = pluginFolder + "\\long";
        // Each length builds its own chain of folders, so the chain of the round before is cleared
        // away first.
        RemoveTree(folder);
        MakeFolder(folder);
        // A round adds 31 characters, a backslash and 30 letters. It stops once at most 60 are
        // left, and since the last round began with more than 60 left, at least 30 remain. The
        // name below then gets from 17 to 47 letters. This needs a plugin folder short enough for
        // the loop to run; with too long a base the unsigned subtraction below would wrap.
        while (folder.size() + 60 < length) {
            folder += "\\" + std::string(30, 'p');
            MakeFolder(folder);
        }
        // The last folder's name makes up the length: "\\" + name + "\\Tandrel.ini".
        folder += "\\" + std::string(length - folder.size() - 13, 'q');
        MakeFolder(folder);
        const std::string file = folder + "\\Tandrel.ini";
        ASSERT_EQ(length, file.size());
        WriteBytes(file, ShippedSettings());
        // Calls the check directly because Check looks at settingsPath; the result goes into the
        // same report, so HasFinding and Findings work as usual.
        CheckSettingsFile(Wide(file).c_str(), &report);
        bool tooLong = HasFinding(FindingMustFix, 0,
                                  "the path " + file + " is too long (" +
                                      std::to_string(file.size()) + " characters)");
        // False for 259, true for 260 and 275.
        EXPECT_EQ(length >= MAX_PATH, tooLong) << Findings();
        if (length < MAX_PATH) {
            // For the path that still fits, the missing complaint is not enough: pair1 has to be
            // read from the file.
            EXPECT_EQ(102, report.hotkeys[0][HotkeyStores]) << Findings();
        }
    }
}

// What is fine is no finding: blanks the reader drops, [main] on line 1 of a Unicode file
// (which has no UTF-8 mark), and the readme beside a missing file is no near name of it.
TEST_F(SettingsCheck, WhatIsFineIsNoFinding) {
    std::vector<std::string> tabs = SplitLines(ShippedSettings());
    tabs[8] = "\tpair1\t=\t112\t";
    WriteBytes(settingsPath, JoinLines(tabs));
    Check();
    EXPECT_EQ("", Findings());
    EXPECT_EQ(112, report.hotkeys[0][HotkeyStores]);

    std::vector<std::string> headerFirst = SplitLines(ShippedSettings());
    headerFirst.erase(headerFirst.begin());
    headerFirst.insert(headerFirst.begin() + 1, "; the header moved up");
    WriteBytes(settingsPath, Utf16File(JoinLines(headerFirst)));
    Check();
    EXPECT_EQ("", Findings());
    EXPECT_EQ(102, report.hotkeys[0][HotkeyStores]);

    DeleteFileW(Wide(settingsPath).c_str());
    // The readme has a name that begins like the settings file's and ends in .txt. The summary
    // must still offer to write a new file and not advise renaming the readme.
    WriteBytes(pluginFolder + "\\Tandrel-readme.txt", "read me");
    Check();
    ASSERT_NE(nullptr, FirstMustFix(report)) << Findings();
    EXPECT_STREQ("No Tandrel.ini: double-click TandrelCheck.exe to write one",
                 FirstMustFix(report)->summary)
        << Findings();
}

TEST_F(SettingsCheck, TheSummaryCountsWhatMustBeFixedAndTheNotes) {
    // The second row has two notes, a side mouse button (5) and a hexadecimal code, and so nothing
    // to fix. The third has two separate faults: K is a name and no number, and 97 is already the
    // key of load1.
    const struct {
        std::string text;
        const char* summary;
    } cases[] = {
        {ShippedSettings(), "settings check: nothing to fix"},
        {Edited({{11, "pair2=5"}, {9, "pair1=0x70"}}), "settings check: nothing to fix, 2 notes"},
        {Edited({{9, "pair1=K"}, {11, "pair2=97"}}), "settings check: 2 things to fix"},
    };
    for (const auto& c : cases) {
        WriteBytes(settingsPath, c.text);
        Check();
        char summary[120];
        DescribeSummary(report, summary, sizeof summary);
        EXPECT_STREQ(c.summary, summary) << Findings();
    }
}

TEST_F(SettingsCheck, AReadOnlyFileMustBeFixedAndAFileInTheGamesFolderIsPointedAt) {
    // The game's working folder is not where the plugin looks. With no file beside the plugin, the
    // one found here turns the advice from writing a new file into moving this one.
    WriteBytes(workingFolder + "\\Tandrel.ini", "[main]\r\n");
    Check();
    ASSERT_NE(nullptr, FirstMustFix(report));
    EXPECT_STREQ("Move Tandrel.ini beside Tandrel.asi", FirstMustFix(report)->summary);
    EXPECT_NE(std::string::npos, Findings().find("there is one at " + workingFolder +
                                                 "\\Tandrel.ini, but the plugin only reads the "
                                                 "one beside Tandrel.asi: move it there"))
        << Findings();

    CopyOrFail(BinFolder() + "\\Tandrel.ini", settingsPath);
    ASSERT_TRUE(SetFileAttributesA(settingsPath.c_str(), FILE_ATTRIBUTE_READONLY));
    // The file in the game's folder is still there, yet the read-only file comes first: the right
    // one is now in place, and a store has to be able to write to it.
    Check();
    ASSERT_NE(nullptr, FirstMustFix(report)) << Findings();
    EXPECT_STREQ("Tandrel.ini is read-only: clear Read-only", FirstMustFix(report)->summary);
}
// Codes below 9: the left and right mouse buttons and codes of no key act where no key is
// meant and must be fixed; the middle and side mouse buttons are worth a note; 8 is Backspace.
TEST_F(SettingsCheck, TheLowestCodesAreMouseButtonsOrNoKey) {
    // Each code from 1 to 7 can be a digit meant as the key of that digit, which is why the text
    // names both. The severity follows the harm: attack and block clicks would set off the hotkey
    // all the time, and a code of no key would not work. Code 8 marks the end of the range and
    // must give no finding.
    const struct {
        int code;
        bool found;
        FindingSeverity severity;
        const char* finding;
    } cases[] = {
        {1, true, FindingMustFix, "load3=1 is Left mouse button, not the 1 key, so every attack"},
        {2, true, FindingMustFix, "load3=2 is Right mouse button, not the 2 key, so every block"},
        {3, true, FindingMustFix, "load3=3 is Ctrl+Break, not the 3 key"},
        {4, true, FindingNote, "load3=4 is Middle mouse button, not the 4 key"},
        {5, true, FindingNote, "load3=5 is Back mouse button, not the 5 key"},
        {6, true, FindingNote, "load3=6 is Forward mouse button, not the 6 key"},
        {7, true, FindingMustFix, "load3=7 is a code of no key, not the 7 key"},
        {8, false, FindingNote, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        WriteBytes(settingsPath, Edited({{23, "load3=" + std::to_string(c.code)}}));
        Check();
        if (!c.found) {
            EXPECT_EQ("", Findings());
            continue;
        }
        EXPECT_TRUE(HasFinding(c.severity, 23, c.finding)) << Findings();
        EXPECT_EQ(c.severity == FindingMustFix, FirstMustFix(report) != nullptr) << Findings();
        // '0' + code is the virtual-key code of the digit key, which equals its ASCII code: for
        // load3=4 the advice is to write load3=52.
        EXPECT_NE(std::string::npos, Findings().find("write load3=" + std::to_string('0' + c.code)))
            << Findings();
    }
}

// Windows' file virtualization, as a stand-in of CreateFileW gives it: a new file in the
// plugin's folder is made in the VirtualStore folder instead.
std::wstring VirtualStoreRoot;
decltype(&CreateFileW) RealCreateFileW = nullptr;
HANDLE WINAPI VirtualizingCreateFile(LPCWSTR path, DWORD access, DWORD share,
                                     LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
                                     DWORD flags, HANDLE templateFile) {
    std::wstring wanted = path;
    // Redirects only the making of a new file whose name starts with "Tandrel.~". Opening existing
    // files and making any others goes through with the path as given, so the settings file itself
    // is read from its real place.
    if (disposition == CREATE_NEW && wanted.find(L"\\Tandrel.~") != std::wstring::npos) {
        // A final path's \\?\ prefix, then the drive, give way to the store.
        size_t drive = wanted.compare(0, 4, L"\\\\?\\") == 0 ? 4 : 0;
        // drive + 2 skips the letter and the colon. Both \\?\C:\game\Tandrel.~1 (drive 4) and
        // C:\game\Tandrel.~1 (drive 0) leave \game\Tandrel.~1, which is put after the store's
        // root.
        wanted = VirtualStoreRoot + wanted.substr(drive + 2);
    }
    return RealCreateFileW(wanted.c_str(), access, share, attributes, disposition, flags,
                           templateFile);
}

TEST_F(SettingsCheck, AFolderWhoseNewFilesWindowsKeepsApartIsNamed) {
    CopyOrFail(BinFolder() + "\\Tandrel.ini", settingsPath);
    const std::string local = root + "\\local";
    const std::string mirror = local + "\\VirtualStore" + pluginFolder.substr(2);
    // Makes the parent folders from the top down, since CreateDirectoryW makes one level at a
    // time. The search starts at 3, past the root of the drive. For folders that already exist the
    // call fails, and that result is ignored on purpose.
    for (size_t at = mirror.find('\\', 3); at != std::string::npos;
         at = mirror.find('\\', at + 1)) {
        CreateDirectoryW(Wide(mirror.substr(0, at)).c_str(), NULL);
    }
    MakeFolder(mirror);
    // Kept so that the variable can be put back after the check; the tests share one process and
    // with it one environment.
    wchar_t before[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"LOCALAPPDATA", before, MAX_PATH);
    SetEnvironmentVariableW(L"LOCALAPPDATA", Wide(local).c_str());
    VirtualStoreRoot = Wide(local + "\\VirtualStore");
    RealCreateFileW = PatchImport("CreateFileW", VirtualizingCreateFile);
    Check();
    // The import and the variable are restored before the first assertion. A failing ASSERT leaves
    // the test at once, and the redirection would otherwise stay in force for the tests that
    // follow.
    PatchImport("CreateFileW", RealCreateFileW);
    SetEnvironmentVariableW(L"LOCALAPPDATA", before);
    ASSERT_NE(nullptr, FirstMustFix(report)) << Findings();
    EXPECT_STREQ("Move the game out of Program Files", FirstMustFix(report)->summary);
    EXPECT_TRUE(HasFinding(FindingMustFix, 0,
                           "Windows keeps what the game writes in " + pluginFolder +
                               " apart, in your VirtualStore folder"))
        << Findings();
    // Without it, nothing.
    Check();
    EXPECT_EQ(nullptr, FirstMustFix(report)) << Findings();
}

} // namespace

namespace {

// The whole finding, where its words tell a direction, a limit or a line.
TEST_F(SettingsCheck, FindingsAtTheEdgesSayWhatToDoWhole) {
    std::vector<std::string> below = SplitLines(ShippedSettings());
    below[228] = "";
    below[230] = "pair3right=7";
    std::vector<std::string> large = SplitLines(ShippedSettings());
    // Three lines out and one in, all above the pairs, so the pair lines end up two lines too
    // high, at 220.
    large.erase(large.begin() + 40, large.begin() + 43);
    large.insert(large.begin() + 1, "");
    large[1] = "; " + std::string(SettingsFileSizeLimit - JoinLines(large).size() - 2, 'x');
    const struct {
        const char* name;
        std::string text;
        int line;
        std::string finding; // the whole text of the first must-fix finding; empty: none
        size_t count = 1;    // of must-fix findings
    } cases[] = {
        {"a pair key also higher in [main]", Edited({{3, "pair3right=7"}}), 229,
         "storing pair 3 fails: pair3right already stands at line 3, above line 229 where it "
         "belongs, and that one is what the game reads; write pair3right=7 over line 229, then "
         "empty line 3 (remove its text but keep the line, so the lines below keep their "
         "numbers)"},
        {"a pair key below its slot line", JoinLines(below), 229,
         "storing pair 3 fails: pair3right stands at line 231, below line 229 where it belongs: "
         "a pair stored at line 229 would leave it there twice; write pair3right=7 over line "
         "229, then empty line 231 (remove its text but keep the line, so the lines below keep "
         "their numbers)"},
        // The header ends [main]: each later pair line lies outside it too.
        {"a section header on a slot line", Edited({{222, "[extra]"}}), 222,
         "storing pair 1 fails: line 222, where pair1left belongs, holds a section header: "
         "\"[extra]\"; write pair1left=0 over line 222 (to keep what stands there, copy it onto "
         "an empty line above line 221 first)",
         8},
        {"exactly 16 MiB, the pair lines 2 lines too high", JoinLines(large), 220,
         "the pair lines start at line 220 instead of 222, so no pair can be stored: add 2 empty "
         "lines above them and make the file smaller elsewhere: it would grow past the 16 MiB a "
         "settings file may have"},
        {"a hotkey of 255", Edited({{9, "pair1=255"}}), 0, ""},
        {"a [ without ] outside [main]", ShippedSettings() + "[other]\r\n[old settings\r\n", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(settingsPath, c.text);
        Check();
        std::vector<std::string> mustFix;
        for (int i = 0; i < report.findingCount; ++i) {
            if (report.findings[i].severity == FindingMustFix) {
                mustFix.push_back(std::to_string(report.findings[i].line) + ": " +
                                  report.findings[i].text);
            }
        }
        // For the rows with nothing to fix, a note is not accepted either: 255 is the highest
        // valid code, and a broken header in a section the plugin does not read is of no concern.
        if (c.finding.empty()) {
            EXPECT_EQ("", Findings());
        } else {
            // Checks the count first, because mustFix[0] does not exist when nothing was found.
            ASSERT_EQ(c.count, mustFix.size()) << Findings();
            EXPECT_EQ(std::to_string(c.line) + ": " + c.finding, mustFix[0]);
        }
    }
}

// A missing file in a folder that exists is marked, so the checker's window offers a new one.
TEST_F(SettingsCheck, AMissingFileIsMarkedForTheOffer) {
    Check();
    EXPECT_TRUE(report.missing);
    EXPECT_FALSE(report.found);
    WriteBytes(settingsPath, ShippedSettings());
    Check();
    // The second check has to take the mark back; if it stayed, a new file would be offered
    // although one is there.
    EXPECT_FALSE(report.missing);
}

// A [main] longer than the one read's room is read key by key, as the reader reads it.
TEST_F(SettingsCheck, AMainSectionLargerThanTheOneReadIsReadAsTheReaderReadsIt) {
    std::string text = "[main]\r\n";
    // Fills the section with harmless keys up to 40000 bytes. The two keys that matter are added
    // after them, so a read that stops when its room is full would miss both and leave them at 0.
    for (int i = 0; text.size() < 40000; ++i) {
        text += "note" + std::to_string(i) + "=some words of the player's\r\n";
    }
    text += "load4=99\r\npair4right=1234\r\n";
    WriteBytes(settingsPath, text);
    Check();
    EXPECT_EQ(99, report.hotkeys[3][HotkeyEquips]);
    EXPECT_EQ(1234u, report.pairs[3][HandRight]);
}

} // namespace

namespace {

// A summary that fits the notification's room is kept whole, to the last letter; one that does
// not is left out rather than cut, and the game shows the count instead.
TEST(FindingSummaries, AreKeptWholeOrNotAtAll) {
    SettingsReport report = {};
    // The longest summary that still leaves room for the ending NUL. With one more letter the
    // summary is left empty; the finding itself is still added.
    const std::string fits(sizeof report.findings[0].summary - 1, 's');
    AddFinding(&report, FindingMustFix, 1, fits.c_str(), "%s", "text");
    AddFinding(&report, FindingMustFix, 2, (fits + "s").c_str(), "%s", "text");
    EXPECT_EQ(fits, report.findings[0].summary);
    EXPECT_EQ("", std::string(report.findings[1].summary));
}

} // namespace

namespace {

// Traps are judged by what the reader reads, however they are written, quoted as written, and
// the key offered instead is one no action uses.
TEST_F(SettingsCheck, TrapsAreJudgedAsTheReaderReadsThemWhateverTheSpelling) {
    // Finding and summary are compared as one text, joined by " | ". Some numbers: 1O2 reads as 1
    // because reading stops at the letter; 1000000000000 keeps its low 32 bits, 0xD4A51000, which
    // is -727379968 as a signed number and ends in a zero byte, so it acts as 0; 300 - 256 = 44;
    // -5 + 256 = 251 = 0xFB.
    const struct {
        const char* name;
        // More than one edit where a case needs a taken key. With load1=49 the 1 key is in use, so
        // 96 is offered instead of 49. With pair2 and load2 both moved to 97, three actions need
        // two new keys: 96 is free, and so is 98, which load2 gave up.
        std::vector<std::pair<int, std::string>> edits;
        int line;
        const char* finding; // the whole must-fix finding | its summary
    } cases[] = {
        {"0x1",
         {{9, "pair1=0x1"}},
         9,
         "pair1=0x1 is read as 1, Left mouse button, not the 1 key, so every attack click "
         "acts on it: for the 1 key on the keyboard's top row write pair1=49 | pair1=0x1 "
         "is Left mouse button: write pair1=49 for the 1 key"},
        {"0x02",
         {{9, "pair1=0x02"}},
         9,
         "pair1=0x02 is read as 2, Right mouse button, not the 2 key, so every block acts "
         "on it: for the 2 key on the keyboard's top row write pair1=50 | pair1=0x02 is "
         "Right mouse button: write pair1=50 for the 2 key"},
        {"the letter O for a zero",
         {{9, "pair1=1O2"}},
         9,
         "pair1=1O2 is read as 1, Left mouse button, not the 1 key, so every attack click "
         "acts on it: for the 1 key on the keyboard's top row write pair1=49 | pair1=1O2 "
         "is Left mouse button: write pair1=49 for the 1 key"},
        {"past 32 bits",
         {{9, "pair1=1000000000000"}},
         9,
         "pair1=1000000000000 is no key number from 1 to 255: the game takes 256 away from the "
         "number it reads, or adds it, until it is one from 0 to 255 (it reads -727379968, which "
         "acts as 0), so it is no key: write the number of the key you mean, such as Numpad 0 "
         "(96), which no hotkey uses | pair1 acts as no key: write a number 1 to 255"},
        {"300",
         {{9, "pair1=300"}},
         9,
         "pair1=300 is no key number from 1 to 255: the game takes 256 away from the number it "
         "reads, or adds it, until it is one from 0 to 255 (it reads 300, which acts as 44), so "
         "it is Print Screen: write the number of the key you mean, such as Numpad 0 (96), which "
         "no hotkey uses | pair1=300 acts as Print Screen: write a number 1 to 255"},
        {"-5",
         {{9, "pair1=-5"}},
         9,
         "pair1=-5 is no key number from 1 to 255: the game takes 256 away from the number it "
         "reads, or adds it, until it is one from 0 to 255 (it reads -5, which acts as 251), so "
         "it is key 0xFB: write the number of the key you mean, such as Numpad 0 (96), which no "
         "hotkey uses | pair1=-5 acts as key 0xFB: write a number 1 to 255"},
        {"the left Windows key",
         {{9, "pair1=91"}},
         9,
         "pair1=91 is Left Windows, which opens a menu of Windows over the game: write "
         "the number of another key, such as Numpad 0 (96), which no hotkey uses | "
         "pair1=91 is Left Windows: write pair1=96"},
        {"the menu key",
         {{9, "pair1=93"}},
         9,
         "pair1=93 is Menu, which opens a menu of Windows over the game: write the number "
         "of another key, such as Numpad 0 (96), which no hotkey uses | pair1=93 is Menu: "
         "write pair1=96"},
        {"the menu key's name",
         {{23, "load3=Menu"}},
         23,
         "load3=Menu is not a key number but a name, so that key is off: Menu (93) would "
         "act wrongly as a hotkey, which opens a menu of Windows over the game: write the "
         "number of another key, such as Numpad 0 (96), which no hotkey uses | load3=Menu "
         "is no key number: write load3=96"},
        {"the left mouse button's name",
         {{9, "pair1=Left mouse button"}},
         9,
         "pair1=Left mouse button is not a key number but a name, so that key is off: "
         "Left mouse button (1) would act wrongly as a hotkey, so every attack click acts "
         "on it: write the number of another key, such as Numpad 0 (96), which no hotkey "
         "uses | pair1 is no key number: write pair1=96"},
        {"1 while the 1 key is taken",
         {{9, "pair1=1"}, {19, "load1=49"}},
         9,
         "pair1=1 is Left mouse button, so every attack click acts on it: write the "
         "number of another key, such as Numpad 0 (96), which no hotkey uses | pair1=1 is "
         "Left mouse button: write pair1=96"},
        {"three actions on one key",
         {{11, "pair2=97"}, {21, "load2=97"}},
         0,
         "pair2 and load1 and load2 are all Numpad 1 (97): holding it will store pair 2, "
         "then equip pair 1, then equip pair 2: give each action a key of its own, such "
         "as Numpad 0 (96) and Numpad 2 (98), which no hotkey uses | pair2 and load1 and "
         "load2 share one key: give each its own"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(settingsPath, Edited(c.edits));
        Check();
        std::string mustFix;
        for (int i = 0; i < report.findingCount; ++i) {
            if (report.findings[i].severity == FindingMustFix) {
                mustFix += std::to_string(report.findings[i].line) + ": " +
                           report.findings[i].text + " | " + report.findings[i].summary + "\n";
            }
        }
        // Equality with the joined text means exactly one must-fix finding per case: a second
        // complaint about the same value would fail here.
        EXPECT_EQ(std::to_string(c.line) + ": " + c.finding + "\n", mustFix);
    }
}

} // namespace

namespace {

// A UTF-8 mark before [main] hides it from Windows only: where every hotkey is written so that
// this reader reads 0 anyway (0X41: readers differ on an upper-case prefix), the mark is not
// blamed for it.
TEST_F(SettingsCheck, AMarkIsNotBlamedForHotkeysTheReaderReadsAsZeroAnyway) {
    std::vector<std::string> lines = SplitLines(ShippedSettings());
    lines[0] = "[main]";
    lines[1] = "; settings";
    for (std::string& line : lines) {
        // The equals sign has to be the sixth character, which picks pair1= to pair4= and load1=
        // to load4= and passes over pair1left= and its like. The size is tested first, so the
        // index stays within the line.
        if ((line.compare(0, 4, "pair") == 0 || line.compare(0, 4, "load") == 0) &&
            line.size() > 5 && line[5] == '=') {
            line = line.substr(0, 6) + "0X41";
        }
    }
    WriteBytes(settingsPath, "\xEF\xBB\xBF" + JoinLines(lines));
    Check();
    EXPECT_FALSE(HasFinding(FindingMustFix, 1, "Save")) << Findings();
    EXPECT_TRUE(HasFinding(FindingNote, 1, "the file starts with a UTF-8 mark")) << Findings();
}

} // namespace

namespace {

// What stands where a store keeps its record is named, with what resolves it: a store cut
// short, a file that is no record, a folder.
TEST_F(SettingsCheck, ARecordOfAStoreCutShortIsNamed) {
    WriteBytes(settingsPath, ShippedSettings());
    std::string shipped = ShippedSettings();
    StoreRecord record;
    DWORD error = 0;
    // Begins a store as the writer does, with the file's present text and the new text it is to
    // get; 8 is the length of "[main]\r\n". An ASSERT, because the steps below need the open
    // record.
    ASSERT_EQ(RecordBegun,
              BeginStoreRecord(Wide(settingsPath).c_str(), SettingsBesideNames,
                               WriteIntent{IntentStore, 1}, shipped.data(), shipped.size(),
                               "[main]\r\n", 8, true, NULL, &record, &error));
    // The check in the middle of the store, written in place after its safety copy: nothing to
    // say, and no word of the copy, which the store removes.
    RecordOwnFile(&record, Wide(pluginFolder + "\\Tandrel-copy0.ini").c_str());
    WriteBytes(pluginFolder + "\\Tandrel-copy0.ini", shipped);
    Check();
    EXPECT_EQ("", Findings());
    DeleteFileA((pluginFolder + "\\Tandrel-copy0.ini").c_str());
    // The game ends here: the record stays as it is.
    CloseHandle(record.file);
    Check();
    EXPECT_EQ("note: the last store was cut short when the game ended: the next start of the "
              "game, or TandrelCheck.exe --repair, sets Tandrel.ini right and removes what the "
              "store left beside it\n",
              Findings());

    // Overwrites the record with a text that only begins like one. The check must then give the
    // other note alone, and not also speak of a store cut short.
    WriteBytes(pluginFolder + "\\Tandrel.store", "Tandrel store\r\n");
    Check();
    EXPECT_EQ("note: Tandrel.store beside Tandrel.ini is no record the plugin writes: the next "
              "start of the game, or TandrelCheck.exe --repair, sets it aside and changes "
              "nothing else\n",
              Findings());

    // The file has to go before a folder of the same name can be made. Unlike the two notes above,
    // the folder must be fixed by the player, since no store can write its record while it stands
    // there.
    DeleteFileA((pluginFolder + "\\Tandrel.store").c_str());
    MakeFolder(pluginFolder + "\\Tandrel.store");
    Check();
    EXPECT_EQ("must fix: a folder named Tandrel.store stands beside Tandrel.ini, where the plugin "
              "keeps the record of a store in progress: no pair can be stored until you delete "
              "that folder\n",
              Findings());
    RemoveDirectoryA((pluginFolder + "\\Tandrel.store").c_str());
}

// Through a symbolic link the record stands beside the link's target, where the writer keeps it,
// and the check looks there.
TEST_F(SettingsCheck, ARecordBesideALinksTargetIsNamed) {
    // The test makes no link itself: the symlinks folder beside the program's folder has to be
    // prepared before the run.
    const std::string links = BinFolder() + "\\..\\symlinks";
    const std::string target = links + "\\target\\Tandrel.ini";
    std::string shipped = ShippedSettings();
    WriteBytes(target, shipped);
    StoreRecord record;
    DWORD error = 0;
    ASSERT_EQ(RecordBegun,
              BeginStoreRecord(Wide(target).c_str(), SettingsBesideNames,
                               WriteIntent{IntentStore, 1}, shipped.data(), shipped.size(),
                               "[main]\r\n", 8, true, NULL, &record, &error));
    CloseHandle(record.file);
    // The record was made through the target's own path; the check is now given the path through
    // the link and has to follow it to find that record.
    settingsPath = links + "\\linked\\Tandrel.ini";
    Check();
    // Removed before the expectation, and by hand, because these files lie outside the test's own
    // folder: a record left here would still be there in the next run.
    DeleteFileA((links + "\\target\\Tandrel.store").c_str());
    DeleteFileA(target.c_str());
    EXPECT_NE(std::string::npos, Findings().find("the last store was cut short")) << Findings();
}

} // namespace
