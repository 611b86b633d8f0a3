// The files room on its own, with names of its test's choosing: every write path ended by the
// process's end right after each file call, and failed at each call in turn, leaves its target
// holding the old text or the whole new one once the recovery has run, and nothing of its own
// beside it; a short write is a full disk.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "file_call_faults.h"
#include "files/file_write.h"
#include "files/store_record.h"
#include "import_patch.h"

namespace {

void TestName(const wchar_t* prefix, unsigned number, wchar_t* name, size_t size) {
    swprintf(name, size, L"%ls%u", prefix, number);
}
void Temporary(const wchar_t*, unsigned number, wchar_t* name, size_t size) {
    TestName(L"w.tmp", number, name, size);
}
void Copy(const wchar_t*, unsigned number, wchar_t* name, size_t size) {
    TestName(L"w.copy", number, name, size);
}
void SetAside(const wchar_t*, unsigned number, wchar_t* name, size_t size) {
    TestName(L"w.bad", number, name, size);
}
void Backup(const wchar_t* target, unsigned number, wchar_t* name, size_t size) {
    swprintf(name, size, L"%ls.bak%u", target, number);
}
const BesideNames Names = {L"w.record", {Temporary, 4}, {Copy, 4}, {SetAside, 4}};
const NumberedNames Backups = {Backup, 4};

std::string ReadAllOf(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return "(no file)";
    }
    std::string bytes(GetFileSize(file, NULL), '\0');
    DWORD got = 0;
    ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, NULL);
    CloseHandle(file);
    return bytes;
}
void WriteAllOf(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD done = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, NULL);
    CloseHandle(file);
}
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    for (BOOL more = find != INVALID_HANDLE_VALUE; more; more = FindNextFileA(find, &found)) {
        if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0) {
            names.push_back(found.cFileName);
        }
    }
    if (find != INVALID_HANDLE_VALUE) {
        FindClose(find);
    }
    std::sort(names.begin(), names.end());
    return names;
}
bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
std::wstring WideOf(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// A program that holds the file so that it can be read but not written (Wine lets a write
// through a reader's sharing that Windows refuses).
HANDLE WINAPI NoWriteOpen(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                          DWORD disposition, DWORD flags, HANDLE templateFile) {
    if ((access & GENERIC_WRITE) && wcsstr(path, L"w.txt")) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    return RealCreateFile(path, access, share, sa, disposition, flags, templateFile);
}

// A viewer that lets the file be written but not replaced.
BOOL WINAPI NoReplace(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if ((flags & MOVEFILE_REPLACE_EXISTING) && wcsstr(to, L"w.txt")) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return RealMove(from, to, flags);
}

// A player who saves the file the moment the write makes its safety copy.
std::string SavedPath;
HANDLE WINAPI SaveOnCopy(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                         DWORD disposition, DWORD flags, HANDLE templateFile) {
    if (wcsstr(path, L"w.copy") && !SavedPath.empty()) {
        std::string saved = SavedPath;
        SavedPath.clear();
        HANDLE file =
            RealCreateFile(WideOf(saved).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           NULL, OPEN_EXISTING, 0, NULL);
        DWORD done = 0;
        WriteFile(file, "the player's save", 17, &done, NULL);
        SetEndOfFile(file);
        FILETIME later = {0x12345678, 0x01F00000};
        SetFileTime(file, NULL, NULL, &later);
        CloseHandle(file);
    }
    return RealCreateFile(path, access, share, sa, disposition, flags, templateFile);
}

// A program that opens a file of the write's own just as the write deletes it, and keeps it.
std::wstring HeldPath;
HANDLE* HoldFor = NULL;
BOOL WINAPI HoldingDelete(LPCWSTR path) {
    if (HoldFor && *HoldFor == INVALID_HANDLE_VALUE && HeldPath == path) {
        *HoldFor = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                               OPEN_EXISTING, 0, NULL);
    }
    return RealDelete(path);
}

enum WriteWay { ByReplace, InPlace, AsNewFile, AsKeptCopy };
const char* const WayNames[] = {"a replace", "a write in place", "a new file", "a kept copy"};

// Longer than the new text, so a write in place cut short leaves a torn file.
const std::string OldText = std::string(3000, 'o') + "\r\nthe old end\r\n";
const std::string NewText = std::string(1200, 'n') + "\r\nthe new end\r\n";

class FilesRoom : public ::testing::Test {
  protected:
    void SetUp() override {
        // The calls are counted whenever the sweeps put the counted ones in place.
        Counting = true;
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "files_room_" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(folder.c_str(), NULL);
        CreateDirectoryA((folder + "\\link").c_str(), NULL);
        target = folder + "\\w.txt";
    }
    void TearDown() override {
        for (const std::string& sub : {folder + "\\link", folder}) {
            for (const std::string& name : NamesIn(sub)) {
                SetFileAttributesA((sub + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA((sub + "\\" + name).c_str());
            }
        }
        RemoveDirectoryA((folder + "\\link").c_str());
        RemoveDirectoryA(folder.c_str());
    }
    void Prepare(WriteWay way) {
        for (const std::string& sub : {folder + "\\link", folder}) {
            for (const std::string& name : NamesIn(sub)) {
                SetFileAttributesA((sub + "\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA((sub + "\\" + name).c_str());
            }
        }
        if (way != AsNewFile) {
            WriteAllOf(target, OldText);
        }
        if (way == InPlace) {
            CreateHardLinkA((folder + "\\link\\w.txt").c_str(), target.c_str(), NULL);
        }
    }
    // The write, as its caller would make it.
    FileWrite Write(WriteWay way) {
        std::wstring path = WideOf(target);
        WIN32_FILE_ATTRIBUTE_DATA data = {};
        GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        FileTarget file = {path.c_str(),
                           &Names,
                           {IntentStore, 1},
                           way == InPlace ? 2u : 1u,
                           FILE_ATTRIBUTE_NORMAL,
                           OldText.data(),
                           OldText.size(),
                           data.ftLastWriteTime,
                           keptRecord ? &kept : NULL};
        wchar_t made[BesidePathCapacity];
        switch (way) {
        case ByReplace:
        case InPlace:
            return ReplaceFileText(file, NewText.data(), NewText.size(), PassingHoldDeadline());
        case AsNewFile:
            file.oldBytes = NULL;
            file.oldLength = 0;
            return CreateFileText(file, NewText.data(), NewText.size());
        case AsKeptCopy:
            return WriteKeptCopy(file, Backups, made, BesidePathCapacity);
        }
        FileWrite none = {};
        return none;
    }
    // A record kept open by an earlier write of the writer's, as the game keeps its own: a
    // replace, its old text then put back (a file with other names gets them after it); for a
    // new file, one made and then deleted.
    void KeepARecord(WriteWay way) {
        keptRecord = true;
        FileWrite earlier = Write(way == AsNewFile ? AsNewFile : ByReplace);
        ASSERT_EQ(FileWritten, earlier.stage);
        if (way == AsNewFile) {
            ASSERT_TRUE(DeleteFileA(target.c_str()));
        } else {
            WriteAllOf(target, OldText);
        }
        if (way == InPlace) {
            std::string link = folder + "\\link\\w.txt";
            DeleteFileA(link.c_str());
            ASSERT_TRUE(CreateHardLinkA(link.c_str(), target.c_str(), NULL));
        }
        ASSERT_NE(nullptr, kept.file);
    }
    // After the recovery: the old text or the whole new one, and nothing of the room's own.
    void ExpectOldOrNew(WriteWay way, const std::string& trace) {
        // The writer's end closes a record it kept.
        ReleaseKeptRecord(&kept);
        RecoverCutShortWrite(WideOf(target).c_str(), Names);
        std::string now = ReadAllOf(target);
        std::string old = way == AsNewFile ? "(no file)" : OldText;
        std::string written = way == AsKeptCopy ? OldText : NewText;
        EXPECT_TRUE(now == old || now == written) << trace << ": " << now.size() << " bytes";
        std::vector<std::string> expected = {"link"};
        if (now != "(no file)") {
            expected.push_back("w.txt");
        }
        if (way == AsKeptCopy && ReadAllOf(target + ".bak0") == OldText) {
            expected.push_back("w.txt.bak0");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, NamesIn(folder)) << trace;
    }
    // A replace that keeps its record: the record's path as the system names it, or empty.
    std::string KeptRecordAfterAReplace();
    // A replace during which a program opens the write's own file of that name just as the
    // write deletes it, and keeps it open (in held).
    FileWrite ReplaceHoldingAtItsDelete(const char* name, HANDLE* held) {
        RealDelete = PatchImport("DeleteFileW", HoldingDelete);
        HeldPath = WideOf(folder + "\\" + name);
        HoldFor = held;
        FileWrite write = Write(ByReplace);
        PatchImport("DeleteFileW", RealDelete);
        HoldFor = NULL;
        return write;
    }
    void SweepEndings(bool keepRecord);
    void SweepFailures(bool keepRecord);
    std::string folder;
    std::string target;
    bool keptRecord = false;
    KeptRecord kept = {};
};

TEST_F(FilesRoom, Child) {
    char at[16] = "";
    if (!GetEnvironmentVariableA("FILES_CUT_AT", at, sizeof at)) {
        GTEST_SKIP() << "run by FilesRoom.EveryWriteEndedAfterEachCallLeavesOldOrNew";
    }
    char way[16] = "";
    char where[MAX_PATH] = "";
    char keep[16] = "";
    GetEnvironmentVariableA("FILES_CUT_WAY", way, sizeof way);
    GetEnvironmentVariableA("FILES_CUT_FOLDER", where, sizeof where);
    GetEnvironmentVariableA("FILES_CUT_KEPT", keep, sizeof keep);
    // The sweep's folder, not this test's own, which TearDown removes.
    const std::string own = folder;
    folder = where;
    target = folder + "\\w.txt";
    if (keep[0] == '1') {
        KeepARecord(static_cast<WriteWay>(atoi(way)));
    }
    CallToStop = atoi(at);
    CallsMade = 0;
    PatchFileCalls(true);
    Write(static_cast<WriteWay>(atoi(way)));
    PatchFileCalls(false);
    folder = own;
}

void FilesRoom::SweepEndings(bool keepRecord) {
    char program[MAX_PATH];
    GetModuleFileNameA(NULL, program, MAX_PATH);
    for (WriteWay way : {ByReplace, InPlace, AsNewFile, AsKeptCopy}) {
        int steps = 0;
        for (int k = 1; k < 100; ++k) {
            const std::string trace = std::string(WayNames[way]) +
                                      (keepRecord ? " with a kept record" : "") +
                                      ", ended after call " + std::to_string(k);
            Prepare(way);
            SetEnvironmentVariableA("FILES_CUT_AT", std::to_string(k).c_str());
            SetEnvironmentVariableA("FILES_CUT_WAY", std::to_string(way).c_str());
            SetEnvironmentVariableA("FILES_CUT_FOLDER", folder.c_str());
            SetEnvironmentVariableA("FILES_CUT_KEPT", keepRecord ? "1" : "0");
            STARTUPINFOA startup = {};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION process = {};
            std::string command = "\"" + std::string(program) + "\" --gtest_filter=FilesRoom.Child";
            ASSERT_TRUE(CreateProcessA(NULL, &command[0], NULL, NULL, FALSE, CREATE_NO_WINDOW, NULL,
                                       NULL, &startup, &process));
            WaitForSingleObject(process.hProcess, INFINITE);
            DWORD exitCode = 0;
            GetExitCodeProcess(process.hProcess, &exitCode);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
            SetEnvironmentVariableA("FILES_CUT_AT", NULL);
            if (exitCode != 99) {
                ASSERT_EQ(0u, exitCode) << trace;
                steps = k - 1;
                break;
            }
            ExpectOldOrNew(way, trace);
        }
        EXPECT_LT(3, steps) << WayNames[way];
    }
}

TEST_F(FilesRoom, EveryWriteEndedAfterEachCallLeavesOldOrNew) {
    SweepEndings(false);
}

// The game's way: its record kept open and empty from its last write.
TEST_F(FilesRoom, EveryWriteWithAKeptRecordEndedAfterEachCallLeavesOldOrNew) {
    SweepEndings(true);
}

void FilesRoom::SweepFailures(bool keepRecord) {
    for (WriteWay way : {ByReplace, InPlace, AsNewFile, AsKeptCopy}) {
        for (int k = 1; k < 100; ++k) {
            const std::string trace = std::string(WayNames[way]) +
                                      (keepRecord ? " with a kept record" : "") + ", call " +
                                      std::to_string(k) + " failing";
            Prepare(way);
            if (keepRecord) {
                KeepARecord(way);
            }
            CallsMade = 0;
            CallToStop = k;
            FailInstead = true;
            PatchFileCalls(true);
            FileWrite write = Write(way);
            PatchFileCalls(false);
            FailInstead = false;
            bool reached = CallsMade >= k;
            CallToStop = 0;
            EXPECT_TRUE(write.stage == FileWritten || write.error != 0) << trace;
            // A record still kept is an empty one: it tells of no write.
            LARGE_INTEGER size = {};
            EXPECT_TRUE(!kept.file || (GetFileSizeEx(kept.file, &size) && size.QuadPart == 0))
                << trace << ": the kept record is not an empty one";
            if (write.stage == FileWritten && way != AsKeptCopy) {
                EXPECT_EQ(NewText, ReadAllOf(target)) << trace;
            }
            ExpectOldOrNew(way, trace);
            if (!reached) {
                break;
            }
        }
    }
}

TEST_F(FilesRoom, EveryWriteFailedAtEachCallLeavesOldOrNewAndSaysWhere) {
    SweepFailures(false);
}

TEST_F(FilesRoom, EveryWriteWithAKeptRecordFailedAtEachCallLeavesOldOrNewAndSaysWhere) {
    SweepFailures(true);
}

TEST_F(FilesRoom, AShortWriteIsAFullDisk) {
    for (WriteWay way : {ByReplace, InPlace, AsNewFile, AsKeptCopy}) {
        SCOPED_TRACE(WayNames[way]);
        Prepare(way);
        ShortWrites = true;
        PatchFileCalls(true);
        FileWrite write = Write(way);
        PatchFileCalls(false);
        ShortWrites = false;
        EXPECT_NE(FileWritten, write.stage);
        EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), write.error);
        // A record cut short by the full disk is gone: it would tell of a write cut short.
        EXPECT_EQ(NoRecord, LookAtStoreRecord(WideOf(target).c_str(), Names));
        ExpectOldOrNew(way, WayNames[way]);
        EXPECT_EQ(way == AsNewFile ? "(no file)" : OldText, ReadAllOf(target));
    }
}

// The folder as a write in place cut short leaves it: a record of new over old, a whole copy
// of old, and the file torn (the new text's start over the old text).
struct CutShortFolder {
    std::string old;
    std::string written;
    std::string torn;
    std::string copy; // the copy's bytes
    std::string recordTarget;
};
void LeaveCutShortFolder(const std::string& folder, const CutShortFolder& left) {
    std::wstring target = WideOf(folder + "\\" + left.recordTarget);
    StoreRecord record;
    DWORD error = 0;
    ASSERT_EQ(RecordBegun, BeginStoreRecord(target.c_str(), Names, WriteIntent{IntentStore, 2},
                                            left.old.data(), left.old.size(), left.written.data(),
                                            left.written.size(), true, NULL, &record, &error));
    RecordOwnFile(&record, WideOf(folder + "\\w.copy0").c_str());
    // The game ends here.
    CloseHandle(record.file);
    WriteAllOf(folder + "\\w.copy0", left.copy);
    WriteAllOf(folder + "\\w.txt", left.torn);
}

// What the recovery does with a torn file it may, or may not, put back: the old text back whole
// where the copy is the old text, also over a tear longer than it; the copy kept where it cannot
// be put back; nothing done for another file's record, or with a copy that only has the old
// text's length; the record kept for later where the file is held.
TEST_F(FilesRoom, ATornFileIsPutBackOnlyFromTheOldTextAndOnlyForItsOwnRecord) {
    const std::string old = std::string(2000, 'o') + "\r\n";
    const std::string longer = std::string(3000, 'n') + "\r\n";
    struct Case {
        const char* what;
        CutShortFolder left;
        DWORD holdShare; // a hold on the file at the recovery, with this sharing; 1: none, 2: one
                         // that lets it be read but never written, 3: one on the copy
        StoreRecovery recovery;
        std::string after; // the file after the recovery
        bool copyStays;    // w.copy0 is still there
        bool recordStays;  // w.record is still there
    };
    const std::string tornLonger = longer.substr(0, 2600);
    const std::string tornShorter = NewText.substr(0, 1000) + old.substr(1000);
    // The tear and an edit of somebody's in two more blocks: more than a write cut short leaves.
    std::string editedTwice = tornShorter;
    editedTwice[1100] = 'e';
    editedTwice[1700] = 'e';
    const Case cases[] = {
        {"a tear longer than the old text",
         {old, longer, tornLonger, old, "w.txt"},
         1,
         CutShortCopyPutBack,
         old,
         false,
         false},
        {"a tear of a shorter new text",
         {old, NewText, tornShorter, old, "w.txt"},
         1,
         CutShortCopyPutBack,
         old,
         false,
         false},
        {"the put-back refused by a hold",
         {old, NewText, tornShorter, old, "w.txt"},
         2,
         CutShortCopyNotPutBack,
         tornShorter,
         true,
         false},
        {"the file held for reading too",
         {old, NewText, tornShorter, old, "w.txt"},
         0,
         CutShortFileHeld,
         tornShorter,
         true,
         true},
        {"a tear and edits in two more blocks",
         {old, NewText, editedTwice, old, "w.txt"},
         1,
         CutShortChangedSince,
         editedTwice,
         true,
         false},
        {"a copy of the old text's length only",
         {old, NewText, tornShorter, std::string(old.size(), 'x'), "w.txt"},
         1,
         CutShortNoCopy,
         tornShorter,
         true,
         false},
        // Resolved for that file, which is not there: this one is not touched, and the copy of
        // that one's text stays.
        {"a record of another file",
         {old, NewText, tornShorter, old, "other.txt"},
         1,
         CutShortFileGone,
         tornShorter,
         true,
         false},
        {"the copy held by another program",
         {old, NewText, tornShorter, old, "w.txt"},
         3,
         CutShortFileHeld,
         tornShorter,
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare(ByReplace);
        DeleteFileA(target.c_str());
        LeaveCutShortFolder(folder, c.left);
        HANDLE hold = INVALID_HANDLE_VALUE;
        if (c.holdShare == 2) {
            RealCreateFile = PatchImport("CreateFileW", NoWriteOpen);
        } else if (c.holdShare == 3) {
            hold = CreateFileA((folder + "\\w.copy0").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING,
                               0, NULL);
        } else if (c.holdShare != 1) {
            hold = CreateFileA(target.c_str(), GENERIC_READ, c.holdShare, NULL, OPEN_EXISTING, 0,
                               NULL);
        }
        StoreRecoveryResult result = RecoverCutShortWrite(WideOf(target).c_str(), Names);
        if (c.holdShare == 2) {
            PatchImport("CreateFileW", RealCreateFile);
        }
        if (hold != INVALID_HANDLE_VALUE) {
            CloseHandle(hold);
        }
        EXPECT_EQ(c.recovery, result.recovery);
        EXPECT_EQ(c.after, ReadAllOf(target));
        EXPECT_EQ(c.copyStays, ReadAllOf(folder + "\\w.copy0") != "(no file)");
        EXPECT_EQ(c.recordStays, ReadAllOf(folder + "\\w.record") != "(no file)");
        if (c.recovery == CutShortCopyNotPutBack) {
            EXPECT_EQ(WideOf(folder + "\\w.copy0"), std::wstring(result.copy));
        }
    }
}

// A write that ended whole stays whole; one that meets a record left by another never writes over
// it; one whose copy a program holds past the wait ends as done, and the next look clears the
// copy and touches nothing else.
TEST_F(FilesRoom, AWholeWriteStaysAndARecordIsNeverWrittenOver) {
    Prepare(ByReplace);
    DeleteFileA(target.c_str());
    LeaveCutShortFolder(folder, {OldText, NewText, NewText, OldText, "w.txt"});
    StoreRecoveryResult whole = RecoverCutShortWrite(WideOf(target).c_str(), Names);
    EXPECT_EQ(CutShortAfterTheFile, whole.recovery);
    EXPECT_EQ(NewText, ReadAllOf(target));
    EXPECT_EQ((std::vector<std::string>{"link", "w.txt"}), NamesIn(folder));

    Prepare(ByReplace);
    DeleteFileA(target.c_str());
    LeaveCutShortFolder(folder, {OldText, NewText, OldText, OldText, "w.txt"});
    const std::string record = ReadAllOf(folder + "\\w.record");
    FileWrite write = Write(ByReplace);
    EXPECT_EQ(FileRecordInTheWay, write.stage);
    EXPECT_EQ(record, ReadAllOf(folder + "\\w.record"));
    EXPECT_EQ(OldText, ReadAllOf(target));

    Prepare(InPlace);
    std::wstring copy = WideOf(folder + "\\w.copy0");
    HANDLE held = INVALID_HANDLE_VALUE;
    RealDelete = PatchImport("DeleteFileW", HoldingDelete);
    HeldPath = copy;
    HoldFor = &held;
    write = Write(InPlace);
    PatchImport("DeleteFileW", RealDelete);
    EXPECT_EQ(FileWritten, write.stage);
    EXPECT_EQ(RecordDone, LookAtStoreRecord(WideOf(target).c_str(), Names));
    CloseHandle(held);
    EXPECT_EQ(WriteDoneFilesCleared, RecoverCutShortWrite(WideOf(target).c_str(), Names).recovery);
    EXPECT_EQ(NewText, ReadAllOf(target));
    EXPECT_EQ((std::vector<std::string>{"link", "w.txt"}), NamesIn(folder));
}

// A writer that keeps its record (the game) uses the same one again, emptied after each write,
// and a new one beside a target in another folder; another writer meanwhile (the checker while
// the game runs) replaces without a record and never writes in place; an empty record nobody
// holds tells of no write, and a write takes its place.
TEST_F(FilesRoom, AKeptRecordIsUsedAgainEmptiedAndNeverWrittenIntoByAnother) {
    const std::string record = folder + "\\w.record";
    Prepare(ByReplace);
    keptRecord = true;
    EXPECT_EQ(FileWritten, Write(ByReplace).stage);
    HANDLE first = kept.file;
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(FileExists(record) && ReadAllOf(record).empty());
    EXPECT_EQ(NoWriteCutShort, RecoverCutShortWrite(WideOf(target).c_str(), Names).recovery);
    WriteAllOf(target, OldText);
    EXPECT_EQ(FileWritten, Write(ByReplace).stage);
    EXPECT_EQ(first, kept.file);
    EXPECT_EQ("", ReadAllOf(record));

    keptRecord = false;
    WriteAllOf(target, OldText);
    EXPECT_EQ(FileWritten, Write(ByReplace).stage);
    EXPECT_EQ(NewText, ReadAllOf(target));
    Prepare(InPlace);
    FileWrite inPlace = Write(InPlace);
    EXPECT_EQ(FileRecordNotWritten, inPlace.stage);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), inPlace.error);
    EXPECT_EQ(OldText, ReadAllOf(target));
    EXPECT_EQ(first, kept.file);
    EXPECT_EQ("", ReadAllOf(record));

    keptRecord = true;
    const std::string elsewhere = target;
    target = folder + "\\link\\w.txt";
    WriteAllOf(target, OldText);
    EXPECT_EQ(FileWritten, Write(ByReplace).stage);
    EXPECT_FALSE(FileExists(record));
    EXPECT_EQ("", ReadAllOf(folder + "\\link\\w.record"));
    ReleaseKeptRecord(&kept);
    EXPECT_EQ(nullptr, kept.file);
    EXPECT_FALSE(FileExists(folder + "\\link\\w.record"));
    target = elsewhere;

    Prepare(InPlace);
    WriteAllOf(record, "");
    SetFileAttributesA(record.c_str(), FILE_ATTRIBUTE_READONLY);
    keptRecord = false;
    EXPECT_EQ(FileWritten, Write(InPlace).stage);
    EXPECT_EQ(NewText, ReadAllOf(target));
    EXPECT_FALSE(FileExists(record));
}

// Runs a program of the system under Wine, as a player's file manager would act.
bool RunUnix(const std::string& command) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string line = command;
    if (!CreateProcessA(NULL, &line[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        return false;
    }
    // Wine's handle of a program of the system may be signalled before it ends.
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}
// Whether what a program of the system does is seen within a few seconds.
template <typename Seen> bool Soon(Seen seen) {
    for (int i = 0; i < 100 && !seen(); ++i) {
        Sleep(50);
    }
    return seen();
}
std::string UnixPathOf(const std::string& path) {
    typedef char*(CDECL * UnixName)(LPCWSTR);
    UnixName unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unixName ? unixName(WideOf(path).c_str()) : NULL;
    std::string result = name ? name : "";
    if (name) {
        HeapFree(GetProcessHeap(), 0, name);
    }
    return result;
}

std::string FilesRoom::KeptRecordAfterAReplace() {
    Prepare(ByReplace);
    keptRecord = true;
    EXPECT_EQ(FileWritten, Write(ByReplace).stage);
    EXPECT_NE(nullptr, kept.file);
    return kept.file ? UnixPathOf(folder + "\\w.record") : "";
}

// A file with other names is written in place by every writer, each with a record of its own:
// the writer keeps none open for it. A kept record deleted from outside (a player's file manager
// under Wine deletes an open file) is never written into again: the next write makes one anew.
TEST_F(FilesRoom, AKeptRecordGivesWayToAWriteInPlaceAndToADeleteFromOutside) {
    const std::string record = folder + "\\w.record";
    ASSERT_FALSE(KeptRecordAfterAReplace().empty());
    Prepare(InPlace);
    EXPECT_EQ(FileWritten, Write(InPlace).stage);
    EXPECT_EQ(nullptr, kept.file);
    EXPECT_EQ(NewText, ReadAllOf(target));
    EXPECT_FALSE(FileExists(record));

    const std::string unixRecord = KeptRecordAfterAReplace();
    ASSERT_FALSE(unixRecord.empty());
    ASSERT_TRUE(RunUnix("/bin/rm -f " + unixRecord));
    ASSERT_TRUE(Soon([&] { return !FileExists(record); })) << unixRecord;
    WriteAllOf(target, OldText);
    EXPECT_EQ(FileWritten, Write(ByReplace).stage);
    EXPECT_TRUE(FileExists(record));
    EXPECT_EQ("", ReadAllOf(record));
    ReleaseKeptRecord(&kept);
}

// A kept record that a program of the system writes into (Wine lets it, whatever the sharing) is
// no longer an empty one: it is never written over, and the write waits for it to be resolved.
TEST_F(FilesRoom, AKeptRecordWrittenIntoFromOutsideIsNeverWrittenOver) {
    const std::string record = folder + "\\w.record";
    const std::string unixRecord = KeptRecordAfterAReplace();
    ASSERT_FALSE(unixRecord.empty());
    ASSERT_TRUE(RunUnix("/usr/bin/truncate -s 16 " + unixRecord));
    ASSERT_TRUE(Soon([&] { return ReadAllOf(record).size() == 16; }));
    ASSERT_EQ(std::string(16, '\0'), ReadAllOf(record));
    WriteAllOf(target, OldText);
    EXPECT_EQ(FileRecordInTheWay, Write(ByReplace).stage);
    EXPECT_EQ(nullptr, kept.file);
    EXPECT_EQ(OldText, ReadAllOf(target));
    EXPECT_EQ(std::string(16, '\0'), ReadAllOf(record));
}

// A scanner that holds the record itself when the write ends: the record cannot go, so it says
// the write ended, and the next start puts nothing back over the new text.
TEST_F(FilesRoom, ARecordAScannerHoldsAtTheEndSaysTheWriteEnded) {
    Prepare(ByReplace);
    HANDLE held = INVALID_HANDLE_VALUE;
    FileWrite write = ReplaceHoldingAtItsDelete("w.record", &held);
    EXPECT_EQ(FileWritten, write.stage);
    EXPECT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(RecordDone, LookAtStoreRecord(WideOf(target).c_str(), Names));
    CloseHandle(held);
    RecoverCutShortWrite(WideOf(target).c_str(), Names);
    EXPECT_EQ(NewText, ReadAllOf(target));
    EXPECT_EQ((std::vector<std::string>{"link", "w.txt"}), NamesIn(folder));
}

// The backup of a file with other names is a new file given its name whole: an empty record
// another program holds keeps no word of it, and the backup is made all the same.
TEST_F(FilesRoom, ABackupOfALinkedFileIsMadeBesideAHeldEmptyRecord) {
    const std::string record = folder + "\\w.record";
    Prepare(InPlace);
    WriteAllOf(record, "");
    HANDLE holder =
        CreateFileA(record.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    std::wstring path = WideOf(target);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    FileTarget file = {
        path.c_str(),   &Names,         {IntentRepair, 0},    2u,  FILE_ATTRIBUTE_NORMAL,
        OldText.data(), OldText.size(), data.ftLastWriteTime, NULL};
    wchar_t made[BesidePathCapacity];
    FileWrite copy = WriteKeptCopy(file, Backups, made, BesidePathCapacity);
    CloseHandle(holder);
    EXPECT_EQ(FileWritten, copy.stage) << copy.error;
    EXPECT_EQ(OldText, ReadAllOf(target + ".bak0"));
    EXPECT_EQ(OldText, ReadAllOf(target));
}

// The kept record between the game's writes: nobody else can open it to write; a record given up
// in a write is no longer kept, and neither is one that ends as done; another writer that finds
// the game's record held goes on in place after a refused replace only with a record of its own,
// so not at all; and a folder of the record's name is said at the start.
TEST_F(FilesRoom, AKeptRecordIsHeldAgainstOtherWritersAndKeptOnlyWhileItIsEmpty) {
    const std::string record = folder + "\\w.record";
    Prepare(ByReplace);
    keptRecord = true;
    ASSERT_EQ(FileWritten, Write(ByReplace).stage);
    ASSERT_NE(nullptr, kept.file);
    HANDLE other = CreateFileA(record.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                               OPEN_EXISTING, 0, NULL);
    DWORD otherError = GetLastError();
    EXPECT_EQ(INVALID_HANDLE_VALUE, other) << "another program writes into the kept record";
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), otherError);
    if (other != INVALID_HANDLE_VALUE) {
        CloseHandle(other);
    }

    // Another writer meanwhile, whose replace a viewer refuses: it has no record for the write
    // in place that would follow, so it writes nothing.
    keptRecord = false;
    WriteAllOf(target, OldText);
    RealMove = PatchImport("MoveFileExW", NoReplace);
    FileWrite refused = Write(ByReplace);
    PatchImport("MoveFileExW", RealMove);
    EXPECT_EQ(FileRecordNotWritten, refused.stage);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), refused.error);
    EXPECT_EQ(OldText, ReadAllOf(target));
    EXPECT_EQ("", ReadAllOf(record));

    // The kept record's header cannot be written: it is given up, and no longer kept.
    keptRecord = true;
    CallsMade = 0;
    CallToStop = 1;
    FailInstead = true;
    PatchFileCalls(true);
    FileWrite failed = Write(ByReplace);
    PatchFileCalls(false);
    FailInstead = false;
    CallToStop = 0;
    EXPECT_EQ(FileWritten, failed.stage);
    EXPECT_EQ(nullptr, kept.file) << "a record given up is still kept";
    EXPECT_FALSE(FileExists(record));

    // A write whose temporary file a scanner holds ends its record as done: it is closed, so that
    // another writer clears it and writes.
    WriteAllOf(target, OldText);
    RealMove = PatchImport("MoveFileExW", NoReplace);
    RealDelete = PatchImport("DeleteFileW", HoldingDelete);
    HANDLE held = INVALID_HANDLE_VALUE;
    HeldPath = WideOf(folder + "\\w.tmp0");
    HoldFor = &held;
    EXPECT_EQ(FileWritten, Write(ByReplace).stage);
    PatchImport("DeleteFileW", RealDelete);
    PatchImport("MoveFileExW", RealMove);
    HoldFor = NULL;
    EXPECT_EQ(RecordDone, LookAtStoreRecord(WideOf(target).c_str(), Names));
    EXPECT_EQ(nullptr, kept.file) << "a done record is kept open";
    CloseHandle(held);
    keptRecord = false;
    WriteAllOf(target, OldText);
    EXPECT_EQ(FileWritten, Write(ByReplace).stage);
    EXPECT_EQ(NewText, ReadAllOf(target));
    EXPECT_EQ((std::vector<std::string>{"link", "w.txt"}), NamesIn(folder));

    // A new file's write ended after its record's header, before the file was made: nobody
    // deleted the file, it was never there.
    ASSERT_TRUE(DeleteFileA(target.c_str()));
    StoreRecord begun;
    DWORD error = 0;
    ASSERT_EQ(RecordBegun,
              BeginStoreRecord(WideOf(target).c_str(), Names, WriteIntent{IntentStore, 1}, NULL, 0,
                               NewText.data(), NewText.size(), false, NULL, &begun, &error));
    CloseHandle(begun.file);
    EXPECT_EQ(CutShortBeforeTheFile, RecoverCutShortWrite(WideOf(target).c_str(), Names).recovery);
    EXPECT_FALSE(FileExists(record));

    // A record another program holds without sharing reading still tells of a write cut short.
    ASSERT_EQ(RecordBegun,
              BeginStoreRecord(WideOf(target).c_str(), Names, WriteIntent{IntentStore, 1}, NULL, 0,
                               NewText.data(), NewText.size(), false, NULL, &begun, &error));
    CloseHandle(begun.file);
    HANDLE scanner = CreateFileA(record.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, scanner);
    EXPECT_EQ(RecordLive, LookAtStoreRecord(WideOf(target).c_str(), Names));
    CloseHandle(scanner);
    RecoverCutShortWrite(WideOf(target).c_str(), Names);
    EXPECT_FALSE(FileExists(record));

    // A folder stands where the record would be, empty as a folder is.
    ASSERT_TRUE(CreateDirectoryA(record.c_str(), NULL));
    EXPECT_EQ(RecordIsAFolder, RecoverCutShortWrite(WideOf(target).c_str(), Names).recovery);
    EXPECT_TRUE(RemoveDirectoryA(record.c_str()));
}

// A record its writer still has open is a write under way (the game in the middle of a store
// while the player runs the checker): it is not resolved as one cut short, and another write
// waits for it; once its writer is gone it is one.
TEST_F(FilesRoom, ARecordItsWriterHasOpenIsAWriteUnderWay) {
    Prepare(InPlace);
    StoreRecord record;
    DWORD error = 0;
    ASSERT_EQ(RecordBegun,
              BeginStoreRecord(WideOf(target).c_str(), Names, WriteIntent{IntentStore, 1},
                               OldText.data(), OldText.size(), NewText.data(), NewText.size(), true,
                               NULL, &record, &error));
    RecordOwnFile(&record, WideOf(folder + "\\w.copy0").c_str());
    WriteAllOf(folder + "\\w.copy0", OldText);
    const std::string torn = NewText + OldText.substr(NewText.size());
    WriteAllOf(target, torn);
    EXPECT_EQ(RecordWriting, LookAtStoreRecord(WideOf(target).c_str(), Names));
    EXPECT_EQ(WriteUnderWay, RecoverCutShortWrite(WideOf(target).c_str(), Names).recovery);
    EXPECT_EQ(torn, ReadAllOf(target));
    EXPECT_EQ(OldText, ReadAllOf(folder + "\\w.copy0"));
    FileWrite other = Write(ByReplace);
    EXPECT_EQ(FileRecordInTheWay, other.stage);
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), other.error);
    EXPECT_EQ(torn, ReadAllOf(target));
    // A scanner that only reads it changes nothing of that.
    HANDLE scanner = CreateFileA((folder + "\\w.record").c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    CloseHandle(record.file);
    EXPECT_EQ(RecordLive, LookAtStoreRecord(WideOf(target).c_str(), Names));
    CloseHandle(scanner);
    // Nor one that lets nobody write it while it reads.
    scanner = CreateFileA((folder + "\\w.record").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                          OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, scanner);
    EXPECT_EQ(RecordLive, LookAtStoreRecord(WideOf(target).c_str(), Names));
    CloseHandle(scanner);
    EXPECT_EQ(CutShortCopyPutBack, RecoverCutShortWrite(WideOf(target).c_str(), Names).recovery);
    EXPECT_EQ(OldText, ReadAllOf(target));
}

// A replace that a viewer refuses goes on in place after a copy: a temporary file held past the
// wait keeps the record, as done, though the copy is deleted after it; and a save of the
// player's that lands while the copy is made is never written over.
TEST_F(FilesRoom, AWriteInPlaceAfterARefusedReplaceKeepsWhatItMustAndWritesOverNoSave) {
    Prepare(ByReplace);
    RealMove = PatchImport("MoveFileExW", NoReplace);
    HANDLE held = INVALID_HANDLE_VALUE;
    FileWrite write = ReplaceHoldingAtItsDelete("w.tmp0", &held);
    PatchImport("MoveFileExW", RealMove);
    EXPECT_EQ(FileWritten, write.stage);
    EXPECT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(RecordDone, LookAtStoreRecord(WideOf(target).c_str(), Names));
    CloseHandle(held);
    EXPECT_EQ(WriteDoneFilesCleared, RecoverCutShortWrite(WideOf(target).c_str(), Names).recovery);
    EXPECT_EQ((std::vector<std::string>{"link", "w.txt"}), NamesIn(folder));
    EXPECT_EQ(NewText, ReadAllOf(target));

    Prepare(InPlace);
    SavedPath = target;
    RealCreateFile = PatchImport("CreateFileW", SaveOnCopy);
    write = Write(InPlace);
    PatchImport("CreateFileW", RealCreateFile);
    EXPECT_EQ(FileChangedSinceLoad, write.stage);
    EXPECT_EQ("the player's save", ReadAllOf(target));
    EXPECT_EQ((std::vector<std::string>{"link", "w.txt"}), NamesIn(folder));
}

} // namespace
