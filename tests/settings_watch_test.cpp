// The watch over the settings file during play, linked directly: when it looks, what it shows
// after an edit, and that the plugin's own writes are no edit of the player's.
#include <functional>

#include "hotkeys/hotkeys.h"
#include "import_patch.h"
#include "settings_fixture.h"
#include "windows_reader.h"

namespace {

class SettingsWatchDuringPlay : public SettingsFolder {
  protected:
    // The file as the player saves it: a later write time than any before.
    void Edit(const std::string& text) {
        WriteBytes(settingsPath, text);
        static ULONGLONG later = 0;
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULONGLONG time = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32 | now.dwLowDateTime) +
                         10000000ull * 3600 + ++later * 10000000ull;
        FILETIME edited = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
        HANDLE file = CreateFileW(Wide(settingsPath).c_str(), FILE_WRITE_ATTRIBUTES, 0, NULL,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        SetFileTime(file, NULL, NULL, &edited);
        CloseHandle(file);
    }
    // The shipped file with lines replaced ({line number, text}).
    static std::string Shipped(std::vector<std::pair<int, std::string>> edits) {
        std::vector<std::string> lines = SplitLines(ShippedSettings());
        for (const auto& edit : edits) {
            lines[edit.first - 1] = edit.second;
        }
        return JoinLines(lines);
    }
    static std::vector<std::string> Notifications() {
        std::vector<std::string> texts;
        for (const FakeNativeCall& call : FakeNativeCalls) {
            if (call.function == "Debug.Notification") {
                texts.push_back(call.notificationText);
            }
        }
        return texts;
    }
    static int Checks() {
        int checks = 0;
        for (const std::string& line : DebugOutput) {
            checks += line.find("Tandrel.ini was changed: checking it again") != std::string::npos;
        }
        return checks;
    }
};

TEST_F(SettingsWatchDuringPlay, LooksEveryFiftiethPassAndShowsSomethingOnlyWhenANewMistakeCame) {
    Edit(Shipped({{9, "pair1=K"}}));
    ReportSettingsAtStart(ScriptSettingsPath());
    ASSERT_EQ(1u, Notifications().size());
    EXPECT_NE(std::string::npos, Notifications()[0].find("pair1=K is no key number"));
    // Another mistake beside the first: only the new one is shown, at the 50th pass exactly.
    Edit(Shipped({{9, "pair1=K"}, {19, "load1=F5"}}));
    for (unsigned pass = 1; pass < SettingsWatchPasses; ++pass) {
        WatchSettingsPass(ScriptSettingsPath());
    }
    EXPECT_EQ(0, Checks());
    WatchSettingsPass(ScriptSettingsPath());
    EXPECT_EQ(1, Checks());
    ASSERT_EQ(2u, Notifications().size());
    EXPECT_NE(std::string::npos, Notifications()[1].find("2 things to fix in Tandrel.ini"))
        << Notifications()[1];
    // An edit that keeps the same mistakes is checked again and shows nothing new.
    Edit(Shipped({{9, "pair1=K"}, {19, "load1=F5"}, {3, "; my keys"}}));
    WatchSettingsLook(ScriptSettingsPath());
    EXPECT_EQ(2, Checks());
    EXPECT_EQ(2u, Notifications().size());
}

TEST_F(SettingsWatchDuringPlay, AStoreThatPutTheOldFileBackIsNoEdit) {
    // Windows' reader sees no [main] behind a UTF-8 mark: the store is read back wrong and the
    // old file goes back, with a new write time.
    Edit("\xEF\xBB\xBF" + Shipped({{1, "[main]"}, {2, "; the header moved up"}}));
    FakeAnswer = [](const FakeNativeCall& call) -> uint32_t {
        if (call.function == "Actor.GetEquippedWeapon" && call.slots[1] == 1) {
            return 0x900;
        }
        return call.function == "Form.GetFormID" ? 0x700 : call.function == "Game.GetPlayer";
    };
    WindowsReader windows;
    ReportSettingsAtStart(ScriptSettingsPath());
    int before = Checks();
    CapturePair(1, ScriptSettingsPath());
    WatchSettingsLook(ScriptSettingsPath());
    bool notSaved = false;
    for (const std::string& line : DebugOutput) {
        notSaved = notSaved || line.find("the old file is back") != std::string::npos;
    }
    EXPECT_TRUE(notSaved) << ::testing::PrintToString(DebugOutput);
    EXPECT_EQ(before, Checks()) << ::testing::PrintToString(DebugOutput);
}

} // namespace

namespace {

// Clearing Read-only writes nothing, yet the watch sees it and says the file is in order.
TEST_F(SettingsWatchDuringPlay, ClearingReadOnlyDuringPlayIsSeenAndConfirmed) {
    Edit(Shipped({}));
    SetFileAttributesW(Wide(settingsPath).c_str(), FILE_ATTRIBUTE_READONLY);
    ReportSettingsAtStart(ScriptSettingsPath());
    ASSERT_EQ(std::vector<std::string>{"[Vexa]Tandrel] :Tandrel.ini is read-only: clear Read-only"},
              Notifications());
    SetFileAttributesW(Wide(settingsPath).c_str(), FILE_ATTRIBUTE_NORMAL);
    WatchSettingsLook(ScriptSettingsPath());
    EXPECT_EQ(1, Checks());
    EXPECT_EQ(
        (std::vector<std::string>{"[Vexa]Tandrel] :Tandrel.ini is read-only: clear Read-only",
                                  "[Vexa]Tandrel] :Tandrel.ini is in order again: nothing to fix"}),
        Notifications());
}

} // namespace

namespace {

// A settings file deleted during play is told once, and its coming back is confirmed.
TEST_F(SettingsWatchDuringPlay, ADeletedFileThatComesBackIsConfirmed) {
    Edit(Shipped({}));
    ReportSettingsAtStart(ScriptSettingsPath());
    const std::string kept = ReadBytes(settingsPath);
    DeleteFileA(settingsPath.c_str());
    WatchSettingsLook(ScriptSettingsPath());
    Edit(kept);
    WatchSettingsLook(ScriptSettingsPath());
    EXPECT_EQ((std::vector<std::string>{
                  "[Vexa]Tandrel] :No Tandrel.ini: double-click TandrelCheck.exe to write one",
                  "[Vexa]Tandrel] :Tandrel.ini is in order again: nothing to fix"}),
              Notifications());
}

} // namespace

namespace {

// A player's save that lands between the watch's look and the store's load.
decltype(&CreateFileW) RealCreate = nullptr;
std::function<void()> SaveOnLoad;
HANDLE WINAPI SavingCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                               DWORD disposition, DWORD flags, HANDLE templateFile) {
    if (SaveOnLoad && access == GENERIC_READ && disposition == OPEN_EXISTING &&
        wcsstr(path, L"Tandrel.ini")) {
        std::function<void()> save = SaveOnLoad;
        SaveOnLoad = nullptr;
        PatchImport("CreateFileW", RealCreate);
        save();
        PatchImport("CreateFileW", SavingCreateFile);
    }
    return RealCreate(path, access, share, sa, disposition, flags, templateFile);
}

// The store keeps that save's lines, and the save is checked as any edit: its new mistake is
// told, not hidden behind the store's own write.
TEST_F(SettingsWatchDuringPlay, ASaveJustBeforeAStoreIsCheckedNotHidden) {
    Edit(Shipped({}));
    ReportSettingsAtStart(ScriptSettingsPath());
    FakeAnswer = [](const FakeNativeCall& call) -> uint32_t {
        if (call.function == "Actor.GetEquippedWeapon" && call.slots[1] == 1) {
            return 0x900;
        }
        return call.function == "Form.GetFormID" ? 0x700 : call.function == "Game.GetPlayer";
    };
    SaveOnLoad = [this] { Edit(Shipped({{11, "pair2=K"}})); };
    RealCreate = PatchImport("CreateFileW", SavingCreateFile);
    CapturePair(1, ScriptSettingsPath());
    PatchImport("CreateFileW", RealCreate);
    SaveOnLoad = nullptr;
    std::vector<std::string> lines = SplitLines(ReadBytes(settingsPath));
    EXPECT_EQ("pair2=K", lines[10]);
    EXPECT_EQ("pair1left=1792", lines[221]);
    EXPECT_EQ((std::vector<std::string>{"[Vexa]Tandrel] :pair2=K is no key number: write pair2=75",
                                        "[Vexa]Tandrel] :Pair 1 set!"}),
              Notifications());
}

// A save that lands while the store asks the game for the item, or between the left hand's
// store and the right hand's, is neither written over nor hidden: each store composes into what
// was saved, and the save's mistake is told.
TEST_F(SettingsWatchDuringPlay, ASaveDuringAStoreOrBetweenTheHandsIsKeptAndChecked) {
    struct Case {
        const char* when;
        const char* call;   // the engine call during which the player saves
        uint32_t firstSlot; // its first argument, where it tells the hands apart
        const char* left;   // the left hand's line after the capture
    };
    // Between the hands the save is the player's whole file, written over the left hand's store.
    const Case cases[] = {
        {"while the item is named", "Form.GetFormID", 0x900, "pair1left=2048"},
        {"between the hands", "Actor.GetEquippedWeapon", 0, "pair1left=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        FakeNativeCalls.clear();
        Edit(Shipped({}));
        ReportSettingsAtStart(ScriptSettingsPath());
        ClosePluginLog();
        bool saved = false;
        FakeAnswer = [&](const FakeNativeCall& call) -> uint32_t {
            if (!saved && call.function == c.call &&
                (c.call[0] == 'F' ? call.slots[0] == c.firstSlot : call.slots[1] == 0)) {
                saved = true;
                Edit(Shipped({{11, "pair2=K"}}));
            }
            if (call.function == "Actor.GetEquippedWeapon") {
                return call.slots[1] ? 0x900 : 0x800;
            }
            return call.function == "Form.GetFormID" ? call.slots[0] - 0x100
                                                     : call.function == "Game.GetPlayer";
        };
        CapturePair(1, ScriptSettingsPath());
        EXPECT_TRUE(saved);
        std::vector<std::string> lines = SplitLines(ReadBytes(settingsPath));
        EXPECT_EQ("pair2=K", lines[10]);
        EXPECT_EQ(c.left, lines[221]);
        EXPECT_EQ("pair1right=1792", lines[226]);
        EXPECT_EQ(
            (std::vector<std::string>{"[Vexa]Tandrel] :pair2=K is no key number: write pair2=75",
                                      "[Vexa]Tandrel] :Pair 1 set!"}),
            Notifications());
    }
}

// A file another program holds past the check's wait at start (a scanner after a save) is
// checked again at the next look once the hold has passed: what it said was the hold's, not
// the file's.
TEST_F(SettingsWatchDuringPlay, AFileHeldAtTheStartIsCheckedAgainWhenTheHoldHasPassed) {
    Edit(Shipped({}));
    {
        FileHold hold(settingsPath, 0, 1200);
        ReportSettingsAtStart(ScriptSettingsPath());
    }
    ASSERT_EQ(1u, Notifications().size());
    EXPECT_NE(std::string::npos, Notifications()[0].find("cannot be read")) << Notifications()[0];
    WatchSettingsLook(ScriptSettingsPath());
    EXPECT_EQ(1, Checks());
    EXPECT_EQ("[Vexa]Tandrel] :Tandrel.ini is in order again: nothing to fix",
              Notifications().back());
}

} // namespace
