// Each must-fix of the corpus followed to the end as a player would: the words the checker
// prints are looked for, the file is changed as those words say (delete, empty, write, move,
// add), and the checker run again must find nothing that was not there before. Where the words
// offer TandrelCheck.exe --repair, the repair is run on the file as the player left it and must
// leave nothing to fix either.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_bench.h"
#include "test_files.h"

namespace {

// What a player does with the file, by the words of the advice.
enum Act {
    Write,         // line: the line's text becomes text
    Empty,         // line: its text goes, the line stays
    Delete,        // line: the line goes, the lines below come up
    AddAt,         // a line text becomes line line, the lines below go down
    AddBelow,      // a line text right below the first line that is anchor
    AddAbove,      // a line text right above the first line that is anchor
    MoveAbove,     // line goes from where it is to right above line other
    AddEmpty,      // other empty lines right above the first pair line
    RemoveEmpty,   // the other empty lines nearest above the first pair line go
    ClearReadOnly, // in the file's Properties
    RenameTxt,     // Tandrel.ini.txt becomes Tandrel.ini
    DeleteTxt,     // Tandrel.ini.txt goes
    RenameBak,     // Tandrel.ini.bak becomes Tandrel.ini
    MoveInto,      // the plugin's three files go into the folder text, below the game's
    CopyInto,      // the same, copied, into the plugins folder of a game (with its engine)
};
// One thing the player does, carried out by Carry. The act decides which fields count: line and
// text for Write and AddAt, text and anchor for AddBelow and AddAbove, line and other for
// MoveAbove, other as a count for AddEmpty and RemoveEmpty, text as a folder for MoveInto and
// CopyInto. Unused fields are 0 or "", not null, since Carry makes strings of text and anchor.
struct Step {
    const char* words; // as the must-fix says them
    Act act;
    int line; // from 1
    const char* text;
    const char* anchor;
    int other;
};
// The name picks the corpus file and, in FolderWith, the layout of the game folder. The steps run
// in order, each on the file the step before it left, so a line number in a later step counts
// after the earlier edits.
struct Advice {
    const char* name; // the corpus case
    std::vector<Step> steps;
};

Step Do(const char* words, Act act, int line = 0, const char* text = "") {
    return Step{words, act, line, text, "", 0};
}
Step DoBeside(const char* words, Act act, const char* anchor, const char* text) {
    return Step{words, act, 0, text, anchor, 0};
}
Step DoCount(const char* words, Act act, int count) {
    return Step{words, act, 0, "", "", count};
}
// above has to be smaller than line: Carry takes the line out first, and the number of the target
// line stays right just when the gap opens below it.
Step DoMove(const char* words, int line, int above) {
    return Step{words, MoveAbove, line, "", "", above};
}

std::string CorpusFile(const std::string& name) {
    std::string folder = "Z:" CORPUS_DIR;
    std::replace(folder.begin(), folder.end(), '/', '\\');
    return folder + "\\" + name;
}

struct CheckerRun {
    DWORD exitCode;
    std::string output;
    std::vector<std::string> findings; // the lines "must fix: ..." and "note: ..."
};

// Runs the checker that lies in the plugin folder of the moment, so after MoveInto or CopyInto the
// one at the new place is started. The output goes to a file in the game's root and is read back
// whole. The findings keep their printed order and full text, which New compares.
CheckerRun RunChecker(const GameFolder& game, const std::string& arguments) {
    const std::string output = game.root + "\\advice-output.txt";
    CheckerRun run = {};
    run.exitCode = RunProcess("\"" + game.pluginFolder + "\\TandrelCheck.exe\" " + arguments,
                              game.pluginFolder, output);
    run.output = ReadBytes(output);
    for (const std::string& line : SplitLines(run.output)) {
        if (line.rfind("must fix: ", 0) == 0 || line.rfind("note: ", 0) == 0) {
            run.findings.push_back(line);
        }
    }
    return run;
}

// Index from 0 of the first line that starts with "pair" and holds "left=". A key line such as
// pair1=49 is passed over and pair1left=0 is taken. Without a match the test is marked failed but
// goes on with index 0.
size_t FirstPairLine(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("pair", 0) == 0 && lines[i].find("left=") != std::string::npos) {
            return i;
        }
    }
    ADD_FAILURE() << "no pair line";
    return 0;
}

size_t LineOf(const std::vector<std::string>& lines, const std::string& text) {
    size_t at = std::find(lines.begin(), lines.end(), text) - lines.begin();
    EXPECT_LT(at, lines.size()) << "no line " << text;
    return std::min(at, lines.size());
}

// Does one step on the disk and, when the plugin changes its folder, in game as well. Steps on
// whole files return early; the others read the settings file as lines, change them and write them
// all back. A failed ASSERT leaves just this function, so the caller goes on.
void Carry(const Step& step, GameFolder& game) {
    if (step.act == MoveInto || step.act == CopyInto) {
        if (step.act == CopyInto) {
            // This case's game folder was made without an engine, so a two-byte file under the
            // engine's name is put into the game's root first.
            WriteBytes(game.root + "\\ScriptDragon.dll", "MZ");
        }
        std::string into = game.root + "\\" + step.text;
        if (GetFileAttributesW(Wide(into).c_str()) == INVALID_FILE_ATTRIBUTES) {
            MakeFolder(into);
        }
        for (const char* file : {"Tandrel.asi", "Tandrel.ini", "TandrelCheck.exe"}) {
            CopyOrFail(game.pluginFolder + "\\" + file, into + "\\" + file);
            // Moving is copying plus deleting the old file. TandrelCheck.exe can be deleted
            // because RunChecker already has its exit code, so the program no longer runs.
            if (step.act == MoveInto) {
                EXPECT_TRUE(DeleteFileW(Wide(game.pluginFolder + "\\" + file).c_str()));
            }
        }
        // RunChecker, later steps and Finish go by these two paths. Left as they were, the next
        // run would look for the checker at the old place.
        game.pluginFolder = into;
        game.settingsPath = into + "\\Tandrel.ini";
        return;
    }
    if (step.act == ClearReadOnly) {
        SetFileAttributesW(Wide(game.settingsPath).c_str(), FILE_ATTRIBUTE_NORMAL);
        return;
    }
    if (step.act == RenameBak) {
        // MoveFileW does not replace an existing file, so Tandrel.ini must be absent here.
        // FolderWith leaves it out for this case.
        EXPECT_TRUE(
            MoveFileW(Wide(game.settingsPath + ".bak").c_str(), Wide(game.settingsPath).c_str()));
        return;
    }
    if (step.act == RenameTxt || step.act == DeleteTxt) {
        if (step.act == RenameTxt) {
            WriteBytes(game.settingsPath, ReadBytes(game.settingsPath + ".txt"));
        }
        EXPECT_TRUE(DeleteFileW(Wide(game.settingsPath + ".txt").c_str()));
        return;
    }
    std::vector<std::string> lines = SplitLines(ReadBytes(game.settingsPath));
    size_t at = step.line > 0 ? static_cast<size_t>(step.line - 1) : 0;
    ASSERT_LE(at, lines.size());
    switch (step.act) {
    case Write:
        lines[at] = step.text;
        break;
    case Empty:
        lines[at] = "";
        break;
    case Delete:
        lines.erase(lines.begin() + at);
        break;
    case AddAt:
        lines.insert(lines.begin() + at, step.text);
        break;
    case AddBelow:
        lines.insert(lines.begin() + LineOf(lines, step.anchor) + 1, step.text);
        break;
    case AddAbove:
        lines.insert(lines.begin() + LineOf(lines, step.anchor), step.text);
        break;
    case MoveAbove: {
        std::string moved = lines[at];
        lines.erase(lines.begin() + at);
        lines.insert(lines.begin() + (step.other - 1), moved);
        break;
    }
    case AddEmpty:
        lines.insert(lines.begin() + FirstPairLine(lines), step.other, "");
        break;
    case RemoveEmpty:
        // Walks up from the line above the first pair line and steps over lines with text, such as
        // a note. Erasing at i moves just the lines below it, so --i still reaches the next line
        // up. If there are fewer empty lines than asked for, the walk ends at the top of the file.
        for (int removed = 0, i = static_cast<int>(FirstPairLine(lines)) - 1;
             removed < step.other && i >= 0; --i) {
            if (lines[i].empty()) {
                lines.erase(lines.begin() + i);
                ++removed;
            }
        }
        break;
    default:
        break;
    }
    WriteBytes(game.settingsPath, JoinLines(lines));
}

// The findings after that were not there before: what the advice led to.
std::vector<std::string> New(const CheckerRun& before, const CheckerRun& after) {
    std::vector<std::string> found;
    for (const std::string& finding : after.findings) {
        // The whole text is compared, so a finding whose line number or wording changed counts as
        // new. One that merely stayed does not, which is why the callers test the exit code as
        // well.
        if (std::find(before.findings.begin(), before.findings.end(), finding) ==
            before.findings.end()) {
            found.push_back(finding);
        }
    }
    return found;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) {
        all += line + "\n";
    }
    return all;
}

// Builds the folder the case's name calls for and stores the corpus text in it as Tandrel.ini,
// Tandrel.ini.txt or Tandrel.ini.bak. A name not mentioned here gets the plain layout: a complete
// engine, the plugins folder and Tandrel.ini. If one of the names below changes in the corpus, it
// has to change here too, or the case silently gets the plain layout.
GameFolder FolderWith(const Advice& advice, const std::string& text) {
    std::string name = advice.name;
    std::string subfolder = name == "in-the-game-folder-plugins-elsewhere" ? ""
                            : name == "one-folder-too-deep"   ? "plugins\\Tandrel-1.0.0"
                            : name == "unpacked-in-downloads" ? "Downloads\\Tandrel-1.0.0"
                                                              : "plugins";
    GameFolder game =
        MakeGameFolder("advice", name == "unpacked-in-downloads" ? "" : "complete", subfolder);
    if (subfolder.empty()) {
        MakeFolder(game.root + "\\scripts");
        WriteBytes(game.root + "\\scripts\\Other.asi", "MZ");
    }
    CopyOrFail(BinFolder() + "\\TandrelCheck.exe", game.pluginFolder + "\\TandrelCheck.exe");
    if (name == "saved-as-txt-only" || name == "txt-copy-beside") {
        WriteBytes(game.settingsPath + ".txt", text);
    }
    if (name == "missing-but-its-backup") {
        WriteBytes(game.settingsPath + ".bak", text);
    } else if (name != "saved-as-txt-only") {
        WriteBytes(game.settingsPath, text);
    }
    // Set last, because writing the text to a read-only file would fail.
    if (name == "read-only") {
        SetFileAttributesW(Wide(game.settingsPath).c_str(), FILE_ATTRIBUTE_READONLY);
    }
    return game;
}

// DeleteFileW refuses a read-only file, so the attribute is cleared before the tree is removed.
// Where no Tandrel.ini exists, the first call fails without effect.
void Finish(GameFolder& game) {
    SetFileAttributesW(Wide(game.settingsPath).c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveTree(game.root);
}

TEST(Advice, EachMustFixDoneAsItsWordsSayLeavesNothingNewToFix) {
    const char* keepHeader = "(remove its text but keep the line, so the lines below keep their "
                             "numbers)";
    const Advice cases[] = {
        {"letter-for-a-key", {Do("write pair1=75", Write, 9, "pair1=75")}},
        {"function-key-name", {Do("write load1=116", Write, 19, "load1=116")}},
        {"menu-key-name", {Do("such as Numpad 0 (96)", Write, 23, "load3=96")}},
        {"mouse-button-name", {Do("such as Numpad 0 (96)", Write, 9, "pair1=96")}},
        {"hex-left-button", {Do("write pair1=49", Write, 9, "pair1=49")}},
        {"hex-right-button", {Do("write pair1=50", Write, 9, "pair1=50")}},
        {"letter-o-for-zero", {Do("write pair1=49", Write, 9, "pair1=49")}},
        {"past-32-bits", {Do("such as Numpad 0 (96)", Write, 9, "pair1=96")}},
        {"above-255", {Do("such as Numpad 0 (96)", Write, 9, "pair1=96")}},
        {"negative", {Do("such as Numpad 0 (96)", Write, 9, "pair1=96")}},
        {"windows-key", {Do("such as Numpad 0 (96)", Write, 9, "pair1=96")}},
        {"esc-key", {Do("such as Numpad 0 (96)", Write, 19, "load1=96")}},
        {"left-button", {Do("write pair3=49", Write, 13, "pair3=49")}},
        {"digit-key-taken", {Do("such as Numpad 0 (96)", Write, 9, "pair1=96")}},
        {"shared-key", {Do("such as Numpad 0 (96)", Write, 11, "pair2=96")}},
        {"three-actions-one-key",
         {Do("such as Numpad 0 (96) and Numpad 2 (98)", Write, 11, "pair2=96"),
          Do("such as Numpad 0 (96) and Numpad 2 (98)", Write, 21, "load2=98")}},
        {"hotkey-twice", {Do("empty one of the two lines", Empty, 21)}},
        {"no-hotkeys",
         {Do("set them to key numbers", Write, 9, "pair1=102"),
          Do("set them to key numbers", Write, 25, "load4=100")}},
        {"moved-down", {DoCount("remove 2 empty lines above them", RemoveEmpty, 2)}},
        {"moved-up", {DoCount("add 1 empty line above them", AddEmpty, 1)}},
        {"cleared-and-moved", {DoCount("remove 8 empty lines above them", RemoveEmpty, 8)}},
        {"moved-no-empty-line", {DoCount("add 163 empty lines above them", AddEmpty, 163)}},
        {"note-inside-pair-lines",
         {DoMove("move it above line 221", 224, 221),
          DoCount("then remove 1 empty line above them", RemoveEmpty, 1)}},
        {"deleted-pair-line",
         {DoBeside("add the line pair2left=0 right below the pair1left line", AddBelow,
                   "pair1left=0", "pair2left=0")}},
        {"deleted-first-pair-line",
         {DoBeside("add the line pair1left=0 right above the pair2left line", AddAbove,
                   "pair2left=0", "pair1left=0")}},
        {"deleted-line-between-hands",
         {DoBeside("add an empty line right below the pair4left line", AddBelow, "pair4left=0",
                   "")}},
        {"second-main-header",
         {Do("delete line 3 (the pair lines below it then stand at their lines again)", Delete,
             3)}},
        {"second-main-in-place", {Do(keepHeader, Empty, 46)}},
        {"second-main-at-end",
         {Do("empty line 231", Empty, 231),
          Do("then pair1 stands twice (lines 9 and 232): empty the line of the two whose value "
             "you do not want",
             Empty, 9)}},
        {"no-main-section", {Do("put the line [main] on a new line 2", AddAt, 2, "[main]")}},
        {"comment-on-slot-line",
         {Do("write pair1left=0 over line 222", Write, 222, "pair1left=0")}},
        {"pair-key-higher",
         {Do("write pair3right=7 over line 229", Write, 229, "pair3right=7"),
          Do("then empty line 3", Empty, 3)}},
        {"read-only", {Do("clear Read-only in its Properties", ClearReadOnly)}},
        {"in-the-game-folder-plugins-elsewhere",
         {Do("into <game>\\scripts, where your other .asi plugins are", MoveInto, 0, "scripts")}},
        {"one-folder-too-deep", {Do("up into <game>\\plugins", MoveInto, 0, "plugins")}},
        {"unpacked-in-downloads",
         {Do("copy Tandrel.asi, Tandrel.ini and TandrelCheck.exe into the folder the engine "
             "loads .asi plugins from (usually the folder named plugins in the game's folder",
             CopyInto, 0, "plugins")}},
        {"saved-as-txt-only", {Do("rename it to Tandrel.ini", RenameTxt)}},
        {"missing-but-its-backup",
         {Do("rename Tandrel.ini.bak to Tandrel.ini to have your keys and pairs back", RenameBak)}},
        {"txt-copy-beside", {Do("then delete Tandrel.ini.txt", DeleteTxt)}},
    };
    for (const Advice& advice : cases) {
        SCOPED_TRACE(advice.name);
        const std::string name = advice.name;
        const std::string text = ReadBytes(CorpusFile(name + ".ini"));
        GameFolder game = FolderWith(advice, text);
        CheckerRun before = RunChecker(game, "");
        // An ASSERT, so a case that starts with nothing to fix ends the whole test, later cases
        // included. The EXPECTs below let the remaining cases run.
        ASSERT_EQ(1u, before.exitCode) << before.output;
        std::string mustFix;
        for (const std::string& finding : before.findings) {
            mustFix += finding.rfind("must fix: ", 0) == 0 ? finding + "\n" : "";
        }
        // The steps quote paths as <game>\..., so the real root is replaced wherever it occurs.
        // The search starts over after each replacement and ends because "<game>" does not contain
        // the root.
        for (size_t at = mustFix.find(game.root); at != std::string::npos;
             at = mustFix.find(game.root)) {
            mustFix.replace(at, game.root.size(), "<game>");
        }
        for (Step step : advice.steps) {
            EXPECT_NE(std::string::npos, mustFix.find(step.words)) << step.words << "\n" << mustFix;
            Carry(step, game);
        }
        CheckerRun after = RunChecker(game, "");
        // The exit code catches a must-fix that stayed; the comparison below catches notes and
        // must-fixes that the changes brought in.
        EXPECT_EQ(0u, after.exitCode) << after.output;
        EXPECT_EQ("", Joined(New(before, after))) << "after:\n" << after.output;
        Finish(game);

        // The repair the words offer, on the file as the player left it.
        if (mustFix.find("(TandrelCheck.exe --repair does it for you)") == std::string::npos) {
            continue;
        }
        // A fresh folder with the untouched corpus text, so the repair gains nothing from the
        // steps done by hand.
        GameFolder repaired = FolderWith(advice, text);
        CheckerRun repair = RunChecker(repaired, "--repair");
        EXPECT_EQ(0u, repair.exitCode) << repair.output;
        CheckerRun checked = RunChecker(repaired, "");
        EXPECT_EQ(0u, checked.exitCode) << checked.output;
        EXPECT_EQ("", Joined(New(before, checked))) << "after the repair:\n" << checked.output;
        Finish(repaired);
    }
}

} // namespace
