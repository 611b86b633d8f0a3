// A store cut off at any step loses nothing: the game ends right after the k-th file call of a
// store, for every k, on each write path, and the next start leaves Tandrel.ini holding its old
// text or the whole new one and nothing of the plugin's own beside it. The same with the k-th
// call failing instead: old or new text, and a true reason.
#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file_call_faults.h"
#include "files/store_record.h"
#include "import_patch.h"
#include "repair/pair_repair.h"
#include "settings_fixture.h"

namespace {

// The write paths: each with the file before it and where it is linked from.
struct WritePath {
    const char* name;
    bool exists;    // a file to store in; else the store makes one
    bool hardLink;  // a second name, so the store writes in place after a safety copy
    bool repair;    // the checker's repair of a moved block instead of a store
    bool bothHands; // a capture that stores both hands, one after the other
};
const WritePath WritePaths[] = {
    {"a store by replace", true, false, false, false},
    {"a store in place", true, true, false, false},
    {"a store into a new file", false, false, false, false},
    {"the repair", true, false, true, false},
    {"a capture of both hands", true, false, false, true},
};

std::string Environment(const char* name) {
    char value[64] = "";
    GetEnvironmentVariableA(name, value, sizeof value);
    return value;
}

class CutShortStore : public SettingsFolder {
  protected:
    void SetUp() override {
        SettingsFolder::SetUp();
        linkFolder = root + "\\elsewhere";
        FakeAnswer = [](const FakeNativeCall& call) {
            return call.function == "Form.GetFormID" ? call.slots[0] - 0x100 : 0;
        };
    }
    void SweepEndings(const WritePath& path);
    // The old text, and the folder as the path starts from.
    void Prepare(const WritePath& path) {
        RemoveTree(linkFolder);
        DeleteFileA(settingsPath.c_str());
        for (const std::string& name : FilesIn(pluginFolder)) {
            if (name != "Tandrel.asi") {
                DeleteFileA((pluginFolder + "\\" + name).c_str());
            }
        }
        if (path.exists) {
            WriteBytes(settingsPath, path.repair ? movedText : oldText);
        }
        if (path.hardLink) {
            MakeFolder(linkFolder);
            ASSERT_TRUE(CreateHardLinkA((linkFolder + "\\Tandrel.ini").c_str(),
                                        settingsPath.c_str(), NULL));
        }
    }
    // The store or the repair, with the file calls counted from here.
    bool Write(const WritePath& path) {
        CallsMade = 0;
        Counting = true;
        PatchFileCalls(true);
        char message[1000];
        bool written =
            path.repair
                ? RepairPairBlock(Wide(settingsPath).c_str(), message, sizeof message) == RepairDone
            : path.bothHands ? CaptureBothHands()
                             : WritePairSlot(ScriptSettingsPath(), 700 + 0x100, 1, HandLeft);
        PatchFileCalls(false);
        Counting = false;
        return written;
    }
    // Pair 1 captured with a sword on the left and a staff (800) on the right; whether the game
    // said it was set.
    bool CaptureBothHands() {
        FakeAnswer = [](const FakeNativeCall& call) -> uint32_t {
            if (call.function == "Actor.GetEquippedWeapon") {
                return 0x100 + (call.slots[1] ? 700 : 800);
            }
            return call.function == "Form.GetFormID" ? call.slots[0] - 0x100
                                                     : call.function == "Game.GetPlayer";
        };
        DebugOutput.clear();
        CapturePair(1, ScriptSettingsPath());
        for (const std::string& line : DebugOutput) {
            if (line == "[Vexa]Tandrel] :Pair 1 set!") {
                return true;
            }
        }
        return false;
    }
    // One hand of the capture stored, the other not.
    std::string HalfCaptured(HandSide stored) {
        std::vector<std::string> lines = SplitLines(oldText);
        lines.resize(299);
        lines[PairSlotLine(1, stored)] = stored == HandLeft ? "pair1left=700" : "pair1right=800";
        return JoinLines(lines);
    }
    std::string NewText(const WritePath& path) {
        if (path.repair) {
            return repairedText;
        }
        std::vector<std::string> lines =
            path.exists ? SplitLines(oldText) : std::vector<std::string>{"[main]"};
        lines.resize(299);
        lines[221] = "pair1left=700";
        if (path.bothHands) {
            lines[226] = "pair1right=800";
        }
        return JoinLines(lines);
    }
    // After the next start: old or new text, byte for byte, and nothing of the plugin's own
    // beside it but its log.
    void ExpectOldOrNew(const WritePath& path, const std::string& trace) {
        std::string now = FileExists(settingsPath) ? ReadBytes(settingsPath) : "(no file)";
        std::string old = !path.exists ? "(no file)" : path.repair ? movedText : oldText;
        // Each hand of a capture is a store of its own: between them the left one stands.
        bool between =
            path.bothHands && (now == HalfCaptured(HandLeft) || now == HalfCaptured(HandRight));
        EXPECT_TRUE(now == old || now == NewText(path) || between) << trace << "\n"
                                                                   << now.substr(0, 400);
        std::vector<std::string> expected = {"Tandrel.asi"};
        // The repair's backup stays, whole, once it is written.
        if (path.repair && FileExists(settingsPath + ".bak")) {
            EXPECT_EQ(movedText, ReadBytes(settingsPath + ".bak")) << trace;
            expected.push_back("Tandrel.ini.bak");
        }
        for (const char* name : {"Tandrel.ini", "Tandrel.log"}) {
            if (FileExists(pluginFolder + "\\" + name)) {
                expected.push_back(name);
            }
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, FilesIn(pluginFolder)) << trace;
        if (path.hardLink) {
            EXPECT_EQ(now, ReadBytes(linkFolder + "\\Tandrel.ini")) << trace << ": one file";
        }
    }
    // Longer than its new text, so a write in place cut short before the file's end is set
    // leaves a torn file.
    const std::string oldText = [] {
        std::vector<std::string> lines = SampleSettingsLines(299);
        lines[221] = "pair1left=123456789";
        lines[100] = "";
        return JoinLines(lines);
    }();
    // The same with an empty line gone above the pair lines, which the repair puts back.
    const std::string movedText = [] {
        std::vector<std::string> lines = SampleSettingsLines(299);
        lines[221] = "pair1left=123456789";
        lines.erase(lines.begin() + 100);
        return JoinLines(lines);
    }();
    // The second name's folder, inside the test's own (root is known only after SetUp).
    std::string linkFolder;
    // What the repair makes of movedText, found once by a repair nothing cuts short.
    std::string repairedText;
    void FindRepairedText() {
        WriteBytes(settingsPath, movedText);
        char message[1000];
        ASSERT_EQ(RepairDone, RepairPairBlock(Wide(settingsPath).c_str(), message, sizeof message))
            << message;
        repairedText = ReadBytes(settingsPath);
        DeleteFileA((settingsPath + ".bak").c_str());
    }
};

// Run by the sweep in a process of its own, which the k-th file call ends.
TEST_F(CutShortStore, Child) {
    std::string at = Environment("TANDREL_CUT_AT");
    if (at.empty()) {
        GTEST_SKIP() << "run by the CutShortStore.EveryStepOf... tests";
    }
    // The sweep's own folder, not this test's.
    pluginFolder = Environment("TANDREL_CUT_FOLDER");
    PluginModule = LoadLibraryA((pluginFolder + "\\Tandrel.asi").c_str());
    ASSERT_TRUE(LocatePluginFolder(PluginModule));
    CallToStop = std::stoi(at);
    FailInstead = false;
    settingsPath = pluginFolder + "\\Tandrel.ini";
    const WritePath& path = WritePaths[std::stoi(Environment("TANDREL_CUT_PATH"))];
    Write(path);
}

// What the player does between the game's end and its next start.
enum PlayerAction {
    PlayerDoesNothing,
    PlayerEdits,
    PlayerChangesADigit,
    PlayerReplaces,
    PlayerCopiesOneIn,
    PlayerDeletesTheCopy
};
const PlayerAction PlayerActions[] = {PlayerDoesNothing, PlayerEdits,       PlayerChangesADigit,
                                      PlayerReplaces,    PlayerCopiesOneIn, PlayerDeletesTheCopy};
const char* const PlayerActionNames[] = {"nothing",   "an edit",   "a digit changed",
                                         "a replace", "a copy in", "the copy deleted"};

// The folder's files as the game's end left them, to start from again for each action.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : FilesIn(folder)) {
        if (name != "Tandrel.asi") {
            files[name] = ReadBytes(folder + "\\" + name);
        }
    }
    return files;
}
void Restore(const std::string& folder, const std::map<std::string, std::string>& files) {
    for (const std::string& name : FilesIn(folder)) {
        std::string path = folder + "\\" + name;
        if (name != "Tandrel.asi" && name != "Tandrel.ini") {
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    }
    if (!files.count("Tandrel.ini")) {
        DeleteFileA((folder + "\\Tandrel.ini").c_str());
    }
    for (const auto& file : files) {
        // Written in place, so a hard link stays one.
        WriteBytes(folder + "\\" + file.first, file.second);
    }
}
// A save of the player's, written as Notepad writes it, a minute after the game's end (or, for
// a file copied in, with the time it had where it came from).
void SaveAsThePlayer(const std::string& path, const std::string& text, LONGLONG secondsLater) {
    WriteBytes(path, text);
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, NULL,
                              OPEN_EXISTING, 0, NULL);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER at;
    at.LowPart = now.dwLowDateTime;
    at.HighPart = now.dwHighDateTime;
    at.QuadPart += secondsLater * 10000000;
    now.dwLowDateTime = at.LowPart;
    now.dwHighDateTime = at.HighPart;
    SetFileTime(file, NULL, NULL, &now);
    CloseHandle(file);
}

// The text the player leaves in Tandrel.ini, or "" where the action writes none.
std::string Act(PlayerAction action, const std::string& settingsPath, const std::string& folder) {
    std::string now = FileExists(settingsPath) ? ReadBytes(settingsPath) : "";
    switch (action) {
    case PlayerDoesNothing:
        return "";
    case PlayerEdits: {
        std::string edited = "; the player's edit\r\n" + now;
        SaveAsThePlayer(settingsPath, edited, 60);
        return edited;
    }
    case PlayerChangesADigit: {
        // A key's number changed in place, the file as long as before (102 to 103, say).
        std::string edited = now;
        size_t digit = edited.find_first_of("0123456789", edited.find('='));
        if (digit == std::string::npos) {
            return "";
        }
        edited[digit] = edited[digit] == '9' ? '8' : static_cast<char>(edited[digit] + 1);
        SaveAsThePlayer(settingsPath, edited, 60);
        return edited;
    }
    case PlayerReplaces: {
        std::string own = "[main]\r\npair1=113 ; the player's own file\r\n";
        SaveAsThePlayer(settingsPath, own, 60);
        return own;
    }
    case PlayerCopiesOneIn: {
        std::string shipped = ShippedSettings() + "; copied in by the player\r\n";
        DeleteFileA(settingsPath.c_str());
        SaveAsThePlayer(settingsPath, shipped, -86400);
        return shipped;
    }
    case PlayerDeletesTheCopy:
        for (const std::string& name : FilesIn(folder)) {
            if (name.rfind("Tandrel-copy", 0) == 0) {
                DeleteFileA((folder + "\\" + name).c_str());
            }
        }
        return "";
    }
    return "";
}

// Every byte the player wrote is in Tandrel.ini or in a file the log names, and none of the
// plugin's own files but those the log names is left.
void ExpectThePlayersTextKept(const std::string& folder, const std::string& settingsPath,
                              const std::string& written, const std::string& trace);

// The text before the store, where a whole safety copy held it when the game ended.
std::string CopiedText(const std::map<std::string, std::string>& left, const std::string& old) {
    for (const auto& file : left) {
        if (file.first.rfind("Tandrel-copy", 0) == 0 && file.second == old) {
            return old;
        }
    }
    return "";
}

void ExpectThePlayersTextKept(const std::string& folder, const std::string& settingsPath,
                              const std::string& written, const std::string& trace) {
    std::string log =
        FileExists(folder + "\\Tandrel.log") ? ReadBytes(folder + "\\Tandrel.log") : "";
    bool kept = FileExists(settingsPath) && ReadBytes(settingsPath) == written;
    for (const std::string& name : FilesIn(folder)) {
        bool named = log.find(name) != std::string::npos;
        kept = kept || (named && ReadBytes(folder + "\\" + name) == written);
        bool own = name.rfind("Tandrel.~", 0) == 0 || name == "Tandrel.store" ||
                   name.rfind("Tandrel-copy", 0) == 0 || name.rfind("Tandrel-kept", 0) == 0;
        EXPECT_TRUE(!own || named) << trace << ": " << name << " is left and the log names it not\n"
                                   << log;
    }
    EXPECT_TRUE(kept) << trace << ": the player's text is lost\n" << log;
}

// The game ended after each file call of one write path in turn, each in a child process, and
// what the player may do before the next start.
void CutShortStore::SweepEndings(const WritePath& path) {
    FindRepairedText();
    char program[MAX_PATH];
    GetModuleFileNameA(NULL, program, MAX_PATH);
    int steps = 0;
    int putBack = 0;
    for (int k = 1; k < 200; ++k) {
        const std::string cut = std::string(path.name) + ", ended after call " + std::to_string(k);
        Prepare(path);
        SetEnvironmentVariableA("TANDREL_CUT_AT", std::to_string(k).c_str());
        SetEnvironmentVariableA("TANDREL_CUT_FOLDER", pluginFolder.c_str());
        SetEnvironmentVariableA("TANDREL_CUT_PATH", std::to_string(&path - WritePaths).c_str());
        std::string command = "\"" + std::string(program) + "\" --gtest_filter=CutShortStore.Child";
        DWORD exitCode = RunProcess(command, workingFolder, root + "\\child.txt");
        SetEnvironmentVariableA("TANDREL_CUT_AT", NULL);
        if (exitCode != 99) {
            // The store ran to its end before the k-th call: every step was cut.
            ASSERT_EQ(0u, exitCode) << cut << ReadBytes(root + "\\child.txt");
            steps = k - 1;
            break;
        }
        const std::map<std::string, std::string> left = Snapshot(pluginFolder);
        for (PlayerAction action : PlayerActions) {
            const std::string trace = cut + ", then " + PlayerActionNames[action];
            Restore(pluginFolder, left);
            FakeNativeCalls.clear();
            std::string written = Act(action, settingsPath, pluginFolder);
            // The next start.
            ReportSettingsAtStart(ScriptSettingsPath());
            ClosePluginLog();
            std::string log = ReadBytes(pluginFolder + "\\Tandrel.log");
            if (action == PlayerDoesNothing) {
                ExpectOldOrNew(path, trace);
                putBack +=
                    log.find("its old text is back from the safety copy") != std::string::npos;
            } else if (!written.empty()) {
                ExpectThePlayersTextKept(pluginFolder, settingsPath, written, trace);
                // What the player had before the store, which only the copy still holds.
                std::string copied = CopiedText(left, path.repair ? movedText : oldText);
                if (!copied.empty() && written != copied) {
                    ExpectThePlayersTextKept(pluginFolder, settingsPath, copied,
                                             trace + " (the text before the store)");
                }
            }
            if (log.find("its old text is back from the safety copy") != std::string::npos) {
                // The game says so, and the check that follows sees the file put back.
                bool told = false;
                for (const FakeNativeCall& call : FakeNativeCalls) {
                    told = told ||
                           call.notificationText.find("is back as before") != std::string::npos;
                }
                EXPECT_TRUE(told) << trace;
                EXPECT_LT(log.find("was cut short"), log.find("settings check:")) << trace;
            }
            if (!path.repair &&
                log.find("before it changed Tandrel.ini: nothing was lost, so store pair 1 "
                         "again") != std::string::npos) {
                bool told = false;
                for (const FakeNativeCall& call : FakeNativeCalls) {
                    told = told || call.notificationText ==
                                       "[Vexa]Tandrel] :Pair 1 was cut short: store it again";
                }
                EXPECT_TRUE(told) << trace;
            }
            DeleteFileA((pluginFolder + "\\Tandrel.log").c_str());
        }
    }
    EXPECT_LT(5, steps) << path.name << ": the sweep reached no store";
    // A write in place cut short tears the file, and the safety copy mends it.
    EXPECT_EQ(path.hardLink, putBack > 0) << path.name;
}

// One test for each write path, so that the sweeps, each some hundred processes, run side by
// side.
static_assert(sizeof WritePaths / sizeof WritePaths[0] == 5, "a sweep test for each path below");
TEST_F(CutShortStore, EveryStepOfAStoreByReplaceLosesNothing) {
    SweepEndings(WritePaths[0]);
}
TEST_F(CutShortStore, EveryStepOfAStoreInPlaceLosesNothing) {
    SweepEndings(WritePaths[1]);
}
TEST_F(CutShortStore, EveryStepOfAStoreIntoANewFileLosesNothing) {
    SweepEndings(WritePaths[2]);
}
TEST_F(CutShortStore, EveryStepOfTheRepairLosesNothing) {
    SweepEndings(WritePaths[3]);
}
TEST_F(CutShortStore, EveryStepOfACaptureOfBothHandsLosesNothing) {
    SweepEndings(WritePaths[4]);
}

TEST_F(CutShortStore, EveryFailingStepOfEveryPathKeepsOldOrNewAndATrueReason) {
    FindRepairedText();
    for (const WritePath& path : WritePaths) {
        for (int k = 1; k < 200; ++k) {
            const std::string trace =
                std::string(path.name) + ", call " + std::to_string(k) + " failing";
            Prepare(path);
            DebugOutput.clear();
            CallToStop = k;
            FailInstead = true;
            bool stored = Write(path);
            bool reached = CallsMade >= k;
            CallToStop = 0;
            // A file of the store's own that could not be deleted goes at the next start.
            ReportSettingsAtStart(ScriptSettingsPath());
            ClosePluginLog();
            ExpectOldOrNew(path, trace);
            std::string now = FileExists(settingsPath) ? ReadBytes(settingsPath) : "";
            EXPECT_EQ(stored, now == NewText(path)) << trace;
            for (const std::string& line : DebugOutput) {
                EXPECT_EQ(std::string::npos, line.find("error 0")) << trace << ": " << line;
            }
            if (!reached) {
                break;
            }
        }
    }
}

} // namespace

namespace {

// Sleep is how a passing hold is waited out: a damaged record must cost no wait.
int Sleeps = 0;
decltype(&Sleep) RealSleep;
void WINAPI CountedSleep(DWORD ms) {
    ++Sleeps;
    RealSleep(ms);
}

// A record that no write makes changes nothing of the player's: the start sets it aside, says
// so once, and waits for nothing.
TEST_F(CutShortStore, ADamagedRecordChangesNothingOfThePlayers) {
    const std::string head = "write record 2\r\ntarget Tandrel.ini\r\nkind store 1\r\n"
                             "old 10 0123456789abcdef\r\nnew 12 0123456789abcdef\r\n"
                             "blocks 512\r\n";
    std::string manyLines;
    for (int i = 0; i < 10000; ++i) {
        manyLines += "file \r\n";
    }
    std::string folderLines;
    for (int i = 0; i < 20; ++i) {
        folderLines += "file Tandrel-copy1.ini\r\n";
    }
    struct Case {
        const char* what;
        std::string record;
        bool setAside;
    };
    const Case cases[] = {
        {"the settings file named", head + "file Tandrel.ini\r\n", true},
        {"a save of the player's named", head + "file MySave.txt\r\n", true},
        {"the plugin's backup named", head + "file Tandrel.asi.bak\r\n", true},
        {"a file above named", head + "file ..\\above.txt\r\n", true},
        {"a stream named", head + "file Tandrel-copy0.ini:x\r\n", true},
        {"a target above", "write record 2\r\ntarget ..\\above.txt\r\n", true},
        {"10,000 lines", head + manyLines, true},
        {"1 MiB", std::string(1 << 20, 'x'), true},
        {"garbage", std::string("\x01\xfe\x00garbage\r\n\xff", 13), true},
        {"an old record", "Tandrel store\r\nold 5 1\r\nnew 6 2\r\nfile Tandrel.ini\r\n", true},
        {"a folder named twenty times", head + folderLines, true},
    };
    const std::string above = root + "\\above.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(WritePaths[0]);
        WriteBytes(pluginFolder + "\\MySave.txt", "the player's save");
        WriteBytes(pluginFolder + "\\Tandrel.asi.bak", "the plugin's backup");
        WriteBytes(above, "above the plugins folder");
        MakeFolder(pluginFolder + "\\Tandrel-copy1.ini");
        WriteBytes(pluginFolder + "\\Tandrel.store", c.record);
        const std::map<std::string, std::string> before = Snapshot(pluginFolder);
        Sleeps = 0;
        RealSleep = PatchImport("Sleep", CountedSleep);
        ReportSettingsAtStart(ScriptSettingsPath());
        PatchImport("Sleep", RealSleep);
        ClosePluginLog();
        EXPECT_EQ(0, Sleeps);
        std::map<std::string, std::string> after = Snapshot(pluginFolder);
        std::string log = after["Tandrel.log"];
        after.erase("Tandrel.log");
        std::map<std::string, std::string> expected = before;
        expected.erase("Tandrel.store");
        if (c.setAside) {
            expected["Tandrel-damaged0.store"] = c.record;
        }
        EXPECT_EQ(expected, after);
        EXPECT_EQ("above the plugins folder", ReadBytes(above));
        size_t said = log.find("Tandrel.store beside Tandrel.ini is no record of a write");
        EXPECT_NE(std::string::npos, said) << log;
        EXPECT_EQ(std::string::npos, log.find("Tandrel.store", said + 13)) << log;
        RemoveDirectoryA((pluginFolder + "\\Tandrel-copy1.ini").c_str());
        DeleteFileA((pluginFolder + "\\Tandrel-damaged0.store").c_str());
    }
}

} // namespace

namespace {

// A scanner that looks at a file of the plugin's own just as the write deletes it, for longer
// than the write waits.
std::string HeldName;
std::unique_ptr<FileHold> ScannerHold;
decltype(&DeleteFileW) RealDeleteUnheld;
BOOL WINAPI DeleteWhileHeld(LPCWSTR path) {
    std::string name = Utf8(path);
    name = name.substr(name.rfind('\\') + 1);
    if (!ScannerHold && name.rfind(HeldName, 0) == 0) {
        ScannerHold.reset(new FileHold(Utf8(path), FILE_SHARE_READ | FILE_SHARE_WRITE, 1500));
    }
    return RealDeleteUnheld(path);
}

// A write whose own file (its record, its copy, its temporary file) a scanner holds past the
// wait ends as done: the stored text stays, an edit of the player's before the next start stays,
// and the next start clears what the write left.
TEST_F(CutShortStore, AFileOfTheWritesOwnHeldPastTheWaitTakesNothingAtTheNextStart) {
    FindRepairedText();
    const char* const held[] = {"Tandrel.store", "Tandrel-copy", "Tandrel.~"};
    for (const WritePath& path : WritePaths) {
        for (const char* name : held) {
            const std::string trace = std::string(path.name) + ", " + name + " held";
            Prepare(path);
            // A viewer lets the file be written, not replaced: the temporary file is deleted and
            // the write goes on in place after a copy.
            std::unique_ptr<FileHold> viewer;
            if (path.exists && !path.hardLink && !path.repair && !path.bothHands) {
                viewer.reset(new FileHold(settingsPath, FILE_SHARE_READ | FILE_SHARE_WRITE, 900));
            }
            HeldName = name;
            RealDeleteUnheld = PatchImport("DeleteFileW", DeleteWhileHeld);
            bool written = Write(path);
            PatchImport("DeleteFileW", RealDeleteUnheld);
            bool wasHeld = ScannerHold != nullptr;
            ScannerHold.reset();
            viewer.reset();
            // The repair deletes its record; the game keeps its own open for the next store. The
            // other files go only on some paths.
            EXPECT_TRUE(wasHeld || HeldName != "Tandrel.store" || !path.repair) << trace;
            if (!wasHeld) {
                continue;
            }
            // The next write of the same capture or repair meets the held record and refuses.
            bool secondWrite = path.repair || path.bothHands;
            EXPECT_TRUE(written || (secondWrite && HeldName == "Tandrel.store")) << trace;
            std::string edited = Act(PlayerEdits, settingsPath, pluginFolder);
            ReportSettingsAtStart(ScriptSettingsPath());
            ClosePluginLog();
            ExpectThePlayersTextKept(pluginFolder, settingsPath, edited, trace);
            EXPECT_EQ(edited, ReadBytes(settingsPath)) << trace;
        }
    }
}

// A file the write made in the moment before its record could name it (still empty) goes at the
// next start, under the last of the numbered names too; the player's files of those names stay.
TEST_F(CutShortStore, AnEmptyFileOfTheLastNumberedNameThatNoLineNamesGoes) {
    WriteBytes(settingsPath, oldText);
    for (int number = 0; number < 255; ++number) {
        char name[16];
        snprintf(name, sizeof name, "Tandrel.~%02x", number);
        WriteBytes(pluginFolder + "\\" + name, "the player's");
    }
    StoreRecord record;
    DWORD error = 0;
    ASSERT_EQ(RecordBegun,
              BeginStoreRecord(Wide(settingsPath).c_str(), SettingsBesideNames,
                               WriteIntent{IntentStore, 1}, oldText.data(), oldText.size(),
                               "[main]\r\n", 8, true, NULL, &record, &error));
    CloseHandle(record.file);
    WriteBytes(pluginFolder + "\\Tandrel.~ff", "");
    ReportSettingsAtStart(ScriptSettingsPath());
    ClosePluginLog();
    EXPECT_FALSE(FileExists(pluginFolder + "\\Tandrel.~ff"));
    EXPECT_FALSE(FileExists(pluginFolder + "\\Tandrel.store"));
    EXPECT_EQ("the player's", ReadBytes(pluginFolder + "\\Tandrel.~fe"));
    EXPECT_EQ(oldText, ReadBytes(settingsPath));
}

// The game keeps its record open, empty, between its stores: TandrelCheck.exe --repair, run
// while the game runs, repairs the file without a record of its own and leaves the game's; the
// game stores again into the repaired file; and the empty record left when the game ends goes
// at the next start without a word. A file with a second name (a mod manager's hard link) is
// written in place, which needs a record: the game keeps none open for it, and the repair makes
// its own.
TEST_F(CutShortStore, TheGamesKeptRecordLetsTheRepairRunAndGoesAtTheNextStart) {
    FindRepairedText();
    const std::string record = pluginFolder + "\\Tandrel.store";
    for (bool hardLink : {false, true}) {
        SCOPED_TRACE(hardLink ? "a hard-linked file" : "a plain file");
        Prepare(WritePaths[4]);
        if (hardLink) {
            MakeFolder(linkFolder);
            ASSERT_TRUE(CreateHardLinkA((linkFolder + "\\Tandrel.ini").c_str(),
                                        settingsPath.c_str(), NULL));
        }
        ReportSettingsAtStart(ScriptSettingsPath());
        ASSERT_TRUE(CaptureBothHands());
        EXPECT_EQ(!hardLink, FileExists(record));
        WriteBytes(settingsPath, movedText);
        char message[1000];
        EXPECT_EQ(RepairDone, RepairPairBlock(Wide(settingsPath).c_str(), message, sizeof message))
            << message;
        EXPECT_EQ(repairedText, ReadBytes(settingsPath));
        EXPECT_EQ(!hardLink, FileExists(record));
        EXPECT_EQ("", ReadBytes(record));
        EXPECT_TRUE(CaptureBothHands());
        EXPECT_NE(repairedText, ReadBytes(settingsPath));
        ClosePluginLog();
        // The room as at load holds no record: the empty one it kept goes.
        ResetHotkeys();
        EXPECT_FALSE(FileExists(record));
    }

    // The game's end closes its record and leaves it, empty (made read-only since: it holds
    // nothing all the same).
    WriteBytes(record, "");
    SetFileAttributesA(record.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    DebugOutput.clear();
    ReportSettingsAtStart(ScriptSettingsPath());
    ClosePluginLog();
    EXPECT_FALSE(FileExists(record));
    for (const std::string& line : DebugOutput) {
        EXPECT_EQ(std::string::npos, line.find("cut short")) << line;
        EXPECT_EQ(std::string::npos, line.find("Tandrel.store")) << line;
    }
}

// A folder of the record's name is a must-fix the game says once, at the start; a capture
// then says only that the pair was not saved, and the log why.
TEST_F(CutShortStore, AFolderOfTheRecordsNameIsToldOnce) {
    Prepare(WritePaths[4]);
    WriteBytes(settingsPath, ShippedSettings());
    MakeFolder(pluginFolder + "\\Tandrel.store");
    const std::string folderNote =
        "[Vexa]Tandrel] :Delete the folder Tandrel.store beside Tandrel.ini";
    auto told = [](const std::string& text) {
        int count = 0;
        for (const FakeNativeCall& call : FakeNativeCalls) {
            count += call.notificationText == text;
        }
        return count;
    };
    FakeNativeCalls.clear();
    ReportSettingsAtStart(ScriptSettingsPath());
    EXPECT_EQ(1, told(folderNote));
    // Nothing else at the start speaks of the record, in other words either.
    std::vector<std::string> notes;
    for (const FakeNativeCall& call : FakeNativeCalls) {
        if (!call.notificationText.empty()) {
            notes.push_back(call.notificationText);
        }
    }
    EXPECT_EQ(std::vector<std::string>{folderNote}, notes);
    FakeNativeCalls.clear();
    EXPECT_FALSE(CaptureBothHands());
    ClosePluginLog();
    EXPECT_EQ(0, told(folderNote));
    EXPECT_EQ(1, told("[Vexa]Tandrel] :Pair 1 not saved!"));
    EXPECT_NE(std::string::npos, ReadBytes(pluginFolder + "\\Tandrel.log")
                                     .find("a folder named Tandrel.store stands beside "
                                           "Tandrel.ini"));
    RemoveDirectoryA((pluginFolder + "\\Tandrel.store").c_str());
}

// A record left beside the file when a capture comes (a start that found the file held) is
// resolved then, in the words of play, and the capture stores; the record is never overwritten.
TEST_F(CutShortStore, ARecordLeftBeforeACaptureIsResolvedThenAndThePairIsStored) {
    Prepare(WritePaths[4]);
    StoreRecord record;
    DWORD error = 0;
    ASSERT_EQ(RecordBegun,
              BeginStoreRecord(Wide(settingsPath).c_str(), SettingsBesideNames,
                               WriteIntent{IntentStore, 3}, oldText.data(), oldText.size(),
                               "[main]\r\n", 8, true, NULL, &record, &error));
    CloseHandle(record.file);
    ReportSettingsAtStart(NULL);
    EXPECT_TRUE(CaptureBothHands());
    ClosePluginLog();
    EXPECT_EQ(NewText(WritePaths[4]), ReadBytes(settingsPath));
    // Only the game's own record is left, empty, kept open for its next store.
    const std::vector<std::string> left = {"Tandrel.asi", "Tandrel.ini", "Tandrel.log"};
    EXPECT_EQ(left, FilesLeftIn(pluginFolder));
    bool said = false;
    for (const std::string& line : DebugOutput) {
        said = said || line.find("storing pair 3 was cut short, before it changed Tandrel.ini: "
                                 "nothing was lost, so store pair 3 again") != std::string::npos;
        EXPECT_EQ(std::string::npos, line.find("storing pair 3 was cut short when")) << line;
    }
    EXPECT_TRUE(said);
}

// A check while another program holds the file past the wait says so, and reads nothing into
// what the reader sees of a held file (every key as 0).
TEST_F(CutShortStore, ACheckDuringAHoldOnTheFileSaysSoAndNothingElse) {
    WriteBytes(settingsPath, ShippedSettings());
    DebugOutput.clear();
    {
        FileHold hold(settingsPath, 0, 1500);
        ReportSettingsAtStart(ScriptSettingsPath());
    }
    ClosePluginLog();
    std::string log = ReadBytes(pluginFolder + "\\Tandrel.log");
    EXPECT_NE(std::string::npos, log.find("is another program holding it open?")) << log;
    EXPECT_EQ(1u, std::count(log.begin(), log.end(), '\n') - 3) << log;
}

} // namespace

namespace {

// Every handle the write paths write through is made durable before it is closed, but for the
// record, which only names the write's own files; and where the file is written in place, the
// record is durable before the file is touched.
std::map<HANDLE, bool> Unflushed;
bool Watching = false;
decltype(&CloseHandle) RealClose;
std::vector<std::string> NotDurable;

bool NameEndsWith(HANDLE file, const wchar_t* name) {
    wchar_t path[MAX_PATH * 2] = L"";
    GetFinalPathNameByHandleW(file, path, MAX_PATH * 2, 0);
    size_t length = wcslen(path);
    size_t nameLength = wcslen(name);
    return length >= nameLength && wcscmp(path + length - nameLength, name) == 0;
}
bool RecordUnflushed() {
    for (const auto& handle : Unflushed) {
        if (handle.second && NameEndsWith(handle.first, L"\\Tandrel.store")) {
            return true;
        }
    }
    return false;
}
BOOL WINAPI WatchedWrite(HANDLE file, LPCVOID bytes, DWORD length, LPDWORD done,
                         LPOVERLAPPED overlapped) {
    if (Watching && NameEndsWith(file, L"\\Tandrel.ini") && GetFileSize(file, NULL) != 0 &&
        RecordUnflushed()) {
        NotDurable.push_back("the file written in place before its record was durable");
    }
    Unflushed[file] = Watching || Unflushed[file];
    return RealWriteFile(file, bytes, length, done, overlapped);
}
BOOL WINAPI WatchedFlush(HANDLE file) {
    BOOL flushed = RealFlush(file);
    Unflushed[file] = Unflushed[file] && !flushed;
    return flushed;
}
BOOL WINAPI WatchedClose(HANDLE handle) {
    if (Watching && Unflushed[handle] && !NameEndsWith(handle, L"\\Tandrel.store")) {
        NotDurable.push_back("a handle written and closed unflushed");
    }
    Unflushed.erase(handle);
    return RealClose(handle);
}

TEST_F(CutShortStore, EveryFileWrittenIsFlushedBeforeItIsClosed) {
    FindRepairedText();
    for (const WritePath& path : WritePaths) {
        SCOPED_TRACE(path.name);
        Prepare(path);
        NotDurable.clear();
        RealWriteFile = PatchImport("WriteFile", WatchedWrite);
        RealFlush = PatchImport("FlushFileBuffers", WatchedFlush);
        RealClose = PatchImport("CloseHandle", WatchedClose);
        Watching = true;
        char message[1000];
        bool written = path.repair ? RepairPairBlock(Wide(settingsPath).c_str(), message,
                                                     sizeof message) == RepairDone
                                   : WritePairSlot(ScriptSettingsPath(), 700 + 0x100, 1, HandLeft);
        Watching = false;
        PatchImport("WriteFile", RealWriteFile);
        PatchImport("FlushFileBuffers", RealFlush);
        PatchImport("CloseHandle", RealClose);
        EXPECT_TRUE(written);
        EXPECT_EQ(std::vector<std::string>{}, NotDurable);
    }
}

// A write in place that fails and puts the old text back is the plugin's own write: the
// watch does not check the file again as if the player had edited it.
decltype(&WriteFile) RealWriteForFailure;
size_t FailingLength = 0;
BOOL WINAPI FailingWholeWrite(HANDLE file, LPCVOID bytes, DWORD length, LPDWORD done,
                              LPOVERLAPPED overlapped) {
    if (length == FailingLength) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return RealWriteForFailure(file, bytes, length, done, overlapped);
}

TEST_F(CutShortStore, AWriteInPlaceThatPutTheOldTextBackIsNoEdit) {
    Prepare(WritePaths[1]);
    FakeAnswer = [](const FakeNativeCall& call) -> uint32_t {
        if (call.function == "Actor.GetEquippedWeapon" && call.slots[1] == 1) {
            return 0x100 + 700;
        }
        return call.function == "Form.GetFormID" ? call.slots[0] - 0x100
                                                 : call.function == "Game.GetPlayer";
    };
    ReportSettingsAtStart(ScriptSettingsPath());
    DebugOutput.clear();
    FailingLength = NewText(WritePaths[1]).size();
    RealWriteForFailure = PatchImport("WriteFile", FailingWholeWrite);
    CapturePair(1, ScriptSettingsPath());
    PatchImport("WriteFile", RealWriteForFailure);
    EXPECT_EQ(oldText, ReadBytes(settingsPath));
    WatchSettingsLook(ScriptSettingsPath());
    std::string said;
    for (const std::string& line : DebugOutput) {
        said += line + "\n";
    }
    EXPECT_NE(std::string::npos, said.find("its old text is back")) << said;
    EXPECT_EQ(std::string::npos, said.find("checking it again")) << said;
}

} // namespace
