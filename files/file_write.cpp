// How new text reaches a file without losing the old: through a temporary file and one
// replace, or in place after a safety copy.
#include "files/file_write.h"

#include <stdio.h>
#include <wchar.h>

static FileWrite Result(FileWriteStage stage, DWORD error) {
    FileWrite result;
    result.stage = stage;
    result.error = error;
    result.oldTextBack = false;
    result.path[0] = L'\0';
    return result;
}

// Whether the file is still as it was loaded: a save of somebody's since is never written over.
static bool UnchangedSinceLoad(const FileTarget& target) {
    bool known = target.lastWrite.dwLowDateTime != 0 || target.lastWrite.dwHighDateTime != 0;
    return !known || SameFile(LookAtFile(target.finalPath), target.oldLength, target.lastWrite);
}

// Opens the file to be written over, sharing it with whoever reads it.
static HANDLE OpenToOverwrite(const wchar_t* path, DWORD* error) {
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    *error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return file;
}

// A safety copy of the old text beside the file, its path in result.path. Where the folder
// takes no new file there is none, and the path is left empty; a result other than FileWritten
// where one should be made but cannot be written whole.
static FileWrite MakeSafetyCopy(const FileTarget& target, StoreRecord* record) {
    FileWrite result = Result(FileWritten, 0);
    HANDLE copy = CreateFileBeside(target.finalPath, target.names->copy, FILE_ATTRIBUTE_NORMAL,
                                   result.path, BesidePathCapacity, &result.error);
    if (copy == INVALID_HANDLE_VALUE && result.error == ERROR_ACCESS_DENIED) {
        return Result(FileWritten, 0);
    }
    if (copy == INVALID_HANDLE_VALUE) {
        return Result(FileCopyNotMade, result.error);
    }
    RecordOwnFile(record, result.path);
    if (!WriteAndClose(copy, target.oldBytes, target.oldLength, &result.error)) {
        DeleteRecordedFile(record, result.path);
        return Result(FileCopyNotWritten, result.error);
    }
    return result;
}

// Writes text over the open file after a safety copy of its old text; the file is closed
// either way.
static FileWrite OverwriteWithCopy(HANDLE file, const FileTarget& target, const char* text,
                                   size_t length, StoreRecord* record) {
    // From here a crash can tear the file: the record must be on the disk before it is touched.
    if (!MakeRecordDurable(record)) {
        CloseHandle(file);
        return Result(FileRecordNotWritten, record->error);
    }
    FileWrite copy = MakeSafetyCopy(target, record);
    if (copy.stage != FileWritten) {
        CloseHandle(file);
        return copy;
    }
    bool haveCopy = copy.path[0] != L'\0';
    if (!UnchangedSinceLoad(target)) {
        CloseHandle(file);
        if (haveCopy) {
            DeleteRecordedFile(record, copy.path);
        }
        return Result(FileChangedSinceLoad, 0);
    }
    DWORD error = 0;
    bool written = Overwrite(file, text, length, &error);
    DWORD restoreError = 0;
    bool restored = written || Overwrite(file, target.oldBytes, target.oldLength, &restoreError);
    CloseHandle(file);
    if (haveCopy && restored) {
        DeleteRecordedFile(record, copy.path);
    }
    if (written) {
        return Result(FileWritten, 0);
    }
    FileWrite result = Result(FileNotWrittenInPlace, error);
    result.oldTextBack = restored;
    if (!restored) {
        wcscpy(result.path, copy.path);
    }
    return result;
}

// Opens the file, waiting out a passing hold, and writes text over it.
static FileWrite WriteInPlace(const FileTarget& target, const char* text, size_t length,
                              DWORD deadline, StoreRecord* record) {
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    while ((file = OpenToOverwrite(target.finalPath, &error)) == INVALID_HANDLE_VALUE &&
           WaitOutPassingHold(error, deadline)) {
    }
    if (file == INVALID_HANDLE_VALUE) {
        return Result(FileNotOpened, error);
    }
    return OverwriteWithCopy(file, target, text, length, record);
}

// Replaces the file with the written temporary one, waiting out a passing hold; a program
// that holds the file but shares writing (some viewers) lets it be written in place at once.
static FileWrite ReplaceWithTemporary(const FileTarget& target, const wchar_t* tempPath,
                                      const char* text, size_t length, DWORD deadline,
                                      StoreRecord* record) {
    for (;;) {
        if (!UnchangedSinceLoad(target)) {
            DeleteRecordedFile(record, tempPath);
            return Result(FileChangedSinceLoad, 0);
        }
        if (MoveFileExW(tempPath, target.finalPath,
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return Result(FileWritten, 0);
        }
        DWORD error = GetLastError();
        DWORD openError = 0;
        HANDLE file = INVALID_HANDLE_VALUE;
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
            file = OpenToOverwrite(target.finalPath, &openError);
        }
        if (file != INVALID_HANDLE_VALUE) {
            DeleteRecordedFile(record, tempPath);
            return OverwriteWithCopy(file, target, text, length, record);
        }
        if (!WaitOutPassingHold(error, deadline)) {
            DeleteRecordedFile(record, tempPath);
            return Result(FileNotReplaced, error);
        }
    }
}

// The write, with its record kept.
static FileWrite ReplaceRecorded(const FileTarget& target, const char* text, size_t length,
                                 DWORD deadline, StoreRecord* record) {
    if (target.links > 1) {
        // A replace would give this name a file of its own: the other names would keep the
        // old text, and the program that made them would later put it back.
        return WriteInPlace(target, text, length, deadline, record);
    }
    // A hidden or system file stays so.
    DWORD kept = target.attributes &
                 (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    wchar_t tempPath[BesidePathCapacity];
    HANDLE temp = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    // Access denied here is the folder's refusal, which no wait changes.
    do {
        temp = CreateFileBeside(target.finalPath, target.names->temporary,
                                kept ? kept : FILE_ATTRIBUTE_NORMAL, tempPath, BesidePathCapacity,
                                &error);
    } while (temp == INVALID_HANDLE_VALUE && error != ERROR_ACCESS_DENIED &&
             WaitOutPassingHold(error, deadline));
    if (temp == INVALID_HANDLE_VALUE) {
        if (error == ERROR_ACCESS_DENIED) {
            // The folder takes no new file; the file itself may still be written.
            return WriteInPlace(target, text, length, deadline, record);
        }
        return Result(FileTemporaryNotMade, error);
    }
    RecordOwnFile(record, tempPath);
    if (!WriteAndClose(temp, text, length, &error)) {
        DeleteRecordedFile(record, tempPath);
        FileWrite result = Result(FileTemporaryNotWritten, error);
        wcscpy(result.path, tempPath);
        return result;
    }
    return ReplaceWithTemporary(target, tempPath, text, length, deadline, record);
}

// Begins the write's record: a result other than FileWritten where the write may not go on.
static FileWrite BeginRecord(const FileTarget& target, const char* text, size_t length,
                             StoreRecord* record) {
    KeptRecord* kept = target.kept;
    DWORD error = 0;
    RecordStart start =
        BeginStoreRecord(target.finalPath, *target.names, target.intent, target.oldBytes,
                         target.oldLength, text, length, false, kept, record, &error);
    RecordState found =
        start == RecordInTheWay ? LookAtStoreRecord(target.finalPath, *target.names) : NoRecord;
    // A record of an earlier write that ended names only files of its own left to remove: they
    // go first, if they can, and the write begins its own. An empty one tells of no write.
    bool cleared =
        found == RecordDone &&
        RecoverCutShortWrite(target.finalPath, *target.names).recovery == WriteDoneFilesCleared;
    if (found == RecordIdle && !DeleteIdleRecord(record->path, &error)) {
        // The game keeps it open while it runs: this write goes on without a record.
        start = RecordNotWritten;
    } else if (cleared || found == RecordIdle) {
        start = BeginStoreRecord(target.finalPath, *target.names, target.intent, target.oldBytes,
                                 target.oldLength, text, length, false, kept, record, &error);
    }
    // A file with other names is written in place by every writer, and each needs a record of
    // its own for that: none stays open after a write to it.
    record->keepOpen = target.links <= 1;
    if (found == RecordWriting) {
        error = ERROR_SHARING_VIOLATION;
    }
    switch (start) {
    case RecordBegun:
        return Result(FileWritten, 0);
    case RecordInTheWay:
        return Result(FileRecordInTheWay, error);
    case RecordNotWritten:
        break;
    }
    // A record that cannot be written leaves no word of the write: a write in place, which a
    // crash could tear, must not go on; a replace, whole at every moment, may.
    record->error = error;
    return target.links > 1 ? Result(FileRecordNotWritten, error) : Result(FileWritten, 0);
}

FileWrite ReplaceFileText(const FileTarget& target, const char* text, size_t length,
                          DWORD deadline) {
    StoreRecord record;
    FileWrite result = BeginRecord(target, text, length, &record);
    if (result.stage != FileWritten) {
        return result;
    }
    result = ReplaceRecorded(target, text, length, deadline, &record);
    EndStoreRecord(&record);
    return result;
}

// The create, with its record kept.
static FileWrite CreateRecorded(const wchar_t* path, const char* text, size_t length,
                                StoreRecord* record) {
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (file == INVALID_HANDLE_VALUE) {
        bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return Result(taken ? FileNameTaken : FileNotCreated, error);
    }
    if (WriteAndClose(file, text, length, &error)) {
        return Result(FileWritten, 0);
    }
    DeleteRecordedFile(record, path);
    return Result(FileNotWrittenNew, error);
}

FileWrite CreateFileText(const FileTarget& target, const char* text, size_t length) {
    StoreRecord record;
    FileWrite result = BeginRecord(target, text, length, &record);
    if (result.stage != FileWritten) {
        return result;
    }
    result = CreateRecorded(target.finalPath, text, length, &record);
    EndStoreRecord(&record);
    return result;
}

FileWrite WriteKeptCopy(const FileTarget& target, const NumberedNames& names, wchar_t* made,
                        size_t size) {
    StoreRecord record;
    FileTarget backup = target;
    backup.intent.kind = IntentBackup;
    // The backup is a new file given its name whole: never written in place.
    backup.links = 1;
    FileWrite result = BeginRecord(backup, target.oldBytes, target.oldLength, &record);
    if (result.stage != FileWritten) {
        return result;
    }
    wchar_t tempPath[BesidePathCapacity];
    DWORD error = 0;
    HANDLE temp = CreateFileBeside(target.finalPath, target.names->temporary, FILE_ATTRIBUTE_NORMAL,
                                   tempPath, BesidePathCapacity, &error);
    result = Result(FileCopyNotMade, error);
    if (temp != INVALID_HANDLE_VALUE) {
        RecordOwnFile(&record, tempPath);
        if (!WriteAndClose(temp, target.oldBytes, target.oldLength, &error)) {
            result = Result(FileCopyNotWritten, error);
        } else if (MoveToNumberedName(tempPath, target.finalPath, names, made, size, &error)) {
            result = Result(FileWritten, 0);
        } else {
            result = Result(FileCopyNotMade, error);
        }
        if (result.stage != FileWritten) {
            DeleteRecordedFile(&record, tempPath);
        }
    }
    EndStoreRecord(&record);
    return result;
}

bool FindSafetyCopy(const wchar_t* target, const BesideNames& names, wchar_t* copy, size_t size) {
    for (unsigned number = 0; number < names.copy.count; ++number) {
        if (NumberedPathBeside(target, names.copy, number, copy, size) && LookAtFile(copy).exists) {
            return true;
        }
    }
    return false;
}

HANDLE CreateProbeBeside(const wchar_t* target, const BesideNames& names, wchar_t* probe,
                         size_t size, DWORD* error) {
    return CreateFileBeside(target, names.temporary,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, probe, size,
                            error);
}
