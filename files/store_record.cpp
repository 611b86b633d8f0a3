// The record of a write in progress, and what the next start makes of one left behind.
#include "files/store_record.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

// The record's name beside the file written.
static const wchar_t StoreRecordName[] = L"Tandrel.store";

// FNV-1a over 64 bits: tells a torn text from a whole one; nothing else relies on it.
static unsigned long long Checksum(const char* bytes, size_t length) {
    unsigned long long hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i) {
        hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    }
    return hash;
}

static bool PathBeside(const wchar_t* target, const wchar_t* name, wchar_t* path, size_t size) {
    size_t folder = FolderPartLength(target);
    if (folder + wcslen(name) + 1 > size) {
        return false;
    }
    wmemcpy(path, target, folder);
    wcscpy(path + folder, name);
    return true;
}

// Appends a line to the record and makes it durable; a record that fails is given up, and
// the write goes on as without one.
static void AppendRecord(StoreRecord* record, const char* line) {
    DWORD error = 0;
    if (record->file == INVALID_HANDLE_VALUE) {
        return;
    }
    if (!WriteAll(record->file, line, strlen(line), &error) || !FlushFileBuffers(record->file)) {
        CloseHandle(record->file);
        record->file = INVALID_HANDLE_VALUE;
        DeleteOwnFile(record->path);
    }
}

bool FindStoreRecord(const wchar_t* target) {
    wchar_t path[BesidePathCapacity];
    return PathBeside(target, StoreRecordName, path, BesidePathCapacity) &&
           GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

void BeginStoreRecord(const wchar_t* finalPath, const char* oldBytes, size_t oldLength,
                      const char* newText, size_t newLength, StoreRecord* record) {
    record->file = INVALID_HANDLE_VALUE;
    record->keep = false;
    if (!PathBeside(finalPath, StoreRecordName, record->path, BesidePathCapacity)) {
        return;
    }
    record->file = CreateFileW(record->path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_HIDDEN, NULL);
    char line[200];
    if (oldBytes) {
        snprintf(line, sizeof line, "Tandrel store\r\nold %lu %016llx\r\nnew %lu %016llx\r\n",
                 static_cast<unsigned long>(oldLength), Checksum(oldBytes, oldLength),
                 static_cast<unsigned long>(newLength), Checksum(newText, newLength));
    } else {
        snprintf(line, sizeof line, "Tandrel store\r\nold none\r\nnew %lu %016llx\r\n",
                 static_cast<unsigned long>(newLength), Checksum(newText, newLength));
    }
    AppendRecord(record, line);
}

void RecordOwnFile(StoreRecord* record, const wchar_t* path) {
    char line[BesidePathCapacity * 3 + 16] = "file ";
    size_t at = strlen(line);
    const wchar_t* name = path + FolderPartLength(path);
    int written = WideCharToMultiByte(CP_UTF8, 0, name, -1, line + at,
                                      static_cast<int>(sizeof line - at - 3), NULL, NULL);
    if (written > 0) {
        strcat(line, "\r\n");
        AppendRecord(record, line);
    }
}

void DeleteRecordedFile(StoreRecord* record, const wchar_t* path) {
    record->keep = !DeleteOwnFile(path) || record->keep;
}

void EndStoreRecord(StoreRecord* record) {
    if (record->file == INVALID_HANDLE_VALUE) {
        return;
    }
    CloseHandle(record->file);
    record->file = INVALID_HANDLE_VALUE;
    if (!record->keep) {
        DeleteOwnFile(record->path);
    }
}

// A file read whole, malloc'd; NULL when it is not there or cannot be read.
static char* ReadWholeFile(const wchar_t* path, size_t* length) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        return NULL;
    }
    LARGE_INTEGER size = {};
    char* bytes = NULL;
    DWORD got = 0;
    if (GetFileSizeEx(file, &size) && size.QuadPart < (64 << 20) &&
        (bytes = static_cast<char*>(malloc(static_cast<size_t>(size.QuadPart) + 1))) &&
        (size.QuadPart == 0 ||
         (ReadFile(file, bytes, static_cast<DWORD>(size.QuadPart), &got, NULL) &&
          got == size.QuadPart))) {
        *length = static_cast<size_t>(size.QuadPart);
    } else {
        free(bytes);
        bytes = NULL;
    }
    CloseHandle(file);
    return bytes;
}

// What a record says.
struct RecordText {
    bool valid;
    bool oldExists;
    unsigned long oldLength, newLength;
    unsigned long long oldSum, newSum;
    const char* files; // "file NAME" lines from here
};

static RecordText ParseRecord(const char* text) {
    RecordText parsed = {};
    int used = 0;
    if (sscanf(text, "Tandrel store\r\nold none\r\nnew %lu %llx\r\n%n", &parsed.newLength,
               &parsed.newSum, &used) == 2 &&
        used > 0) {
        parsed.valid = true;
    } else if (sscanf(text, "Tandrel store\r\nold %lu %llx\r\nnew %lu %llx\r\n%n",
                      &parsed.oldLength, &parsed.oldSum, &parsed.newLength, &parsed.newSum,
                      &used) == 4 &&
               used > 0) {
        parsed.valid = parsed.oldExists = true;
    }
    parsed.files = text + used;
    return parsed;
}

// Each file the record names, beside finalPath, into path in turn; false after the last.
static bool NextOwnFile(const char** at, const wchar_t* finalPath, wchar_t* path, size_t size) {
    const char* line = strstr(*at, "file ");
    const char* end = line ? strstr(line, "\r\n") : NULL;
    if (!end) {
        return false;
    }
    *at = end + 2;
    wchar_t name[BesidePathCapacity];
    int units = MultiByteToWideChar(CP_UTF8, 0, line + 5, static_cast<int>(end - line - 5), name,
                                    BesidePathCapacity - 1);
    name[units > 0 ? units : 0] = L'\0';
    return units > 0 && PathBeside(finalPath, name, path, size)
               ? true
               : NextOwnFile(at, finalPath, path, size);
}

static bool Holds(const char* bytes, size_t length, unsigned long expectedLength,
                  unsigned long long sum) {
    return bytes && length == expectedLength && Checksum(bytes, length) == sum;
}

// Writes the copy's bytes over the torn file, through its own handle: its other names and
// attributes stay.
static bool PutBack(const wchar_t* finalPath, const char* bytes, size_t length, DWORD* error) {
    HANDLE file = CreateFileW(finalPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    bool written = WriteAll(file, bytes, length, error);
    if (written && (!SetEndOfFile(file) || !FlushFileBuffers(file))) {
        *error = GetLastError();
        written = false;
    }
    CloseHandle(file);
    return written;
}

// Finds the safety copy among the record's files and puts its old text back.
static void PutCopyBack(const RecordText& record, const wchar_t* finalPath,
                        StoreRecoveryResult* result) {
    result->recovery = CutShortNoCopy;
    const char* at = record.files;
    wchar_t own[BesidePathCapacity];
    while (NextOwnFile(&at, finalPath, own, BesidePathCapacity)) {
        size_t length = 0;
        char* bytes = ReadWholeFile(own, &length);
        if (Holds(bytes, length, record.oldLength, record.oldSum)) {
            wcscpy(result->copy, own);
            result->recovery = PutBack(finalPath, bytes, length, &result->error)
                                   ? CutShortCopyPutBack
                                   : CutShortCopyNotPutBack;
            free(bytes);
            return;
        }
        free(bytes);
    }
}

// Whether the file beside finalPath of that name is there and empty.
static bool IsEmptyFileBeside(const wchar_t* finalPath, const wchar_t* name, wchar_t* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return PathBeside(finalPath, name, path, BesidePathCapacity) &&
           GetFileAttributesExW(path, GetFileExInfoStandard, &data) && data.nFileSizeLow == 0 &&
           data.nFileSizeHigh == 0;
}

// The files a write made beside finalPath: each the record names, and one it made but had no
// time to name, which is still empty.
static void RemoveOwnFiles(const RecordText& record, const wchar_t* finalPath) {
    const char* at = record.files;
    wchar_t own[BesidePathCapacity];
    while (record.valid && NextOwnFile(&at, finalPath, own, BesidePathCapacity)) {
        DeleteOwnFile(own);
    }
    wchar_t name[32];
    for (unsigned number = 0; number < SafetyCopyNames; ++number) {
        SafetyCopyName(number, name, 32);
        if (IsEmptyFileBeside(finalPath, name, own)) {
            DeleteOwnFile(own);
        }
    }
    for (unsigned number = 0; number < TemporaryNames; ++number) {
        TemporaryName(number, name, 32);
        if (IsEmptyFileBeside(finalPath, name, own)) {
            DeleteOwnFile(own);
        }
    }
}

// The file a path names, through any link to it; the path itself where it cannot tell.
static void FinalPathOf(const wchar_t* path, wchar_t* finalPath, size_t size) {
    HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD length = file != INVALID_HANDLE_VALUE
                       ? GetFinalPathNameByHandleW(file, finalPath, static_cast<DWORD>(size), 0)
                       : 0;
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (length == 0 || length >= size) {
        wcsncpy(finalPath, path, size - 1);
        finalPath[size - 1] = L'\0';
    }
}

StoreRecoveryResult RecoverCutShortWrite(const wchar_t* path) {
    StoreRecoveryResult result = {NoWriteCutShort, 0, L""};
    wchar_t finalPath[FinalPathCapacity];
    FinalPathOf(path, finalPath, FinalPathCapacity);
    wchar_t recordPath[BesidePathCapacity];
    size_t recordLength = 0;
    char* recordText = PathBeside(finalPath, StoreRecordName, recordPath, BesidePathCapacity)
                           ? ReadWholeFile(recordPath, &recordLength)
                           : NULL;
    if (!recordText) {
        return result;
    }
    recordText[recordLength] = '\0';
    RecordText record = ParseRecord(recordText);
    size_t length = 0;
    char* now = ReadWholeFile(finalPath, &length);
    bool missing = !now && GetFileAttributesW(finalPath) == INVALID_FILE_ATTRIBUTES;
    if (!now && !missing) {
        // Held by another program: the next start looks again.
        free(recordText);
        return result;
    }
    if (!record.valid) {
        // Cut short while the record itself was begun: nothing else was touched yet.
        result.recovery = CutShortBeforeTheFile;
    } else if (Holds(now, length, record.newLength, record.newSum)) {
        result.recovery = CutShortAfterTheFile;
    } else if (record.oldExists ? Holds(now, length, record.oldLength, record.oldSum) : missing) {
        result.recovery = CutShortBeforeTheFile;
    } else if (!record.oldExists) {
        // A new file that was being made: without it the folder is as before the write.
        DeleteOwnFile(finalPath);
        result.recovery = CutShortNewFileRemoved;
    } else if (now) {
        PutCopyBack(record, finalPath, &result);
    } else {
        result.recovery = CutShortNoCopy;
    }
    free(now);
    if (result.recovery != CutShortNoCopy && result.recovery != CutShortCopyNotPutBack) {
        RemoveOwnFiles(record, finalPath);
    }
    DeleteOwnFile(recordPath);
    free(recordText);
    return result;
}
