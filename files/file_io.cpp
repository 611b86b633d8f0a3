// The steps of a safe write, each error passed back as a value.
#include "files/file_io.h"

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

// Counts the last backslash too, so path plus this length is the bare file name: "C:\Game\a.ini"
// gives 8, and "a.ini" starts there. A path without a backslash gives 0, so all of it is the name.
size_t FolderPartLength(const wchar_t* path) {
    const wchar_t* lastBackslash = wcsrchr(path, L'\\');
    return lastBackslash ? static_cast<size_t>(lastBackslash - path) + 1 : 0;
}

bool PathBeside(const wchar_t* target, const wchar_t* name, wchar_t* path, size_t size) {
    size_t folder = FolderPartLength(target);
    // size is in characters and must hold the ending zero: a folder part of 8 and a name of 5 need
    // 14. When it does not fit, path is left untouched.
    if (folder + wcslen(name) + 1 > size) {
        return false;
    }
    // This copies no ending zero; the wcscpy after it supplies one.
    wmemcpy(path, target, folder);
    wcscpy(path + folder, name);
    return true;
}

bool NumberedPathBeside(const wchar_t* target, const NumberedNames& names, unsigned number,
                        wchar_t* path, size_t size) {
    wchar_t name[BesideNameCapacity];
    names.name(target + FolderPartLength(target), number, name, BesideNameCapacity);
    return PathBeside(target, name, path, size);
}

// Makes each numbered name in turn and compares it whole, upper and lower case being different, so
// it needs no knowledge of how the names are built.
bool IsNumberedName(const wchar_t* target, const wchar_t* name, const NumberedNames& names) {
    wchar_t numbered[BesideNameCapacity];
    for (unsigned number = 0; number < names.count; ++number) {
        names.name(target + FolderPartLength(target), number, numbered, BesideNameCapacity);
        if (wcscmp(name, numbered) == 0) {
            return true;
        }
    }
    return false;
}

// Taken once before a series of tries, so that all their waits together stay within one limit.
DWORD PassingHoldDeadline() {
    return GetTickCount() + PassingHoldWaitMs;
}

// True means that it has slept and the caller should try again; false means that the error is of
// another kind or the time is up.
bool WaitOutPassingHold(DWORD error, DWORD deadline) {
    bool passing = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                   error == ERROR_ACCESS_DENIED;
    // The signed difference stays right when the tick count wraps to 0: with a deadline of 5 and a
    // count of 0xFFFFFFFB it is 10, so there is still time.
    bool wait = passing && static_cast<LONG>(deadline - GetTickCount()) > 0;
    if (wait) {
        Sleep(20);
    }
    return wait;
}

static bool IsTaken(DWORD error) {
    // Windows has two codes for this: CreateFileW with CREATE_NEW gives the first, MoveFileExW the
    // second.
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

HANDLE CreateFileBeside(const wchar_t* target, const NumberedNames& names, DWORD attributes,
                        wchar_t* made, size_t size, DWORD* error) {
    for (unsigned number = 0; number < names.count; ++number) {
        if (!NumberedPathBeside(target, names, number, made, size)) {
            *error = ERROR_FILENAME_EXCED_RANGE;
            return INVALID_HANDLE_VALUE;
        }
        // CREATE_NEW tests and creates in one step, so a file that is already there is never
        // overwritten. Sharing is 0: nobody else can open the new file until the handle is closed.
        HANDLE file = CreateFileW(made, GENERIC_WRITE, 0, NULL, CREATE_NEW, attributes, NULL);
        *error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        // Only a taken name leads on to the next number; another error, such as access denied, is
        // returned at once with made holding the name that was tried.
        if (file != INVALID_HANDLE_VALUE || !IsTaken(*error)) {
            return file;
        }
    }
    *error = ERROR_FILE_EXISTS;
    return INVALID_HANDLE_VALUE;
}

bool MoveToNumberedName(const wchar_t* from, const wchar_t* target, const NumberedNames& names,
                        wchar_t* made, size_t size, DWORD* error) {
    // Unlike CreateFileBeside, a success does not set error to 0, so the caller may read it only
    // after false.
    for (unsigned number = 0; number < names.count; ++number) {
        if (!NumberedPathBeside(target, names, number, made, size)) {
            *error = ERROR_FILENAME_EXCED_RANGE;
            return false;
        }
        // No replace: a file of that name stays, and the next name is tried.
        if (MoveFileExW(from, made, MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        *error = GetLastError();
        if (!IsTaken(*error)) {
            return false;
        }
    }
    *error = ERROR_FILE_EXISTS;
    return false;
}

FileFacts LookAtFile(const wchar_t* path) {
    // Stays all zero when the attributes cannot be read, for whatever reason, so exists being
    // false covers more than a missing file.
    FileFacts facts = {};
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
        facts.exists = true;
        facts.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. A
        // high half of 1 and a low half of 0 give 4 GiB.
        facts.size =
            (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        facts.lastWrite = data.ftLastWriteTime;
        facts.attributes = data.dwFileAttributes;
    }
    return facts;
}

// Judges by size and last write time; the contents are not read.
bool SameFile(const FileFacts& now, unsigned long long size, const FILETIME& lastWrite) {
    return now.exists && !now.folder && now.size == size &&
           CompareFileTime(&now.lastWrite, &lastWrite) == 0;
}

bool ReadAll(HANDLE file, char* bytes, size_t length, DWORD* error) {
    // ReadFile may return fewer bytes than asked for, so the loop goes on from where the last read
    // ended. A length of 0 succeeds without a read.
    for (size_t done = 0; done < length;) {
        DWORD got = 0;
        if (!ReadFile(file, bytes + done, static_cast<DWORD>(length - done), &got, NULL)) {
            *error = GetLastError();
            return false;
        }
        if (got == 0) {
            // The file was cut short while it was read.
            *error = ERROR_HANDLE_EOF;
            return false;
        }
        done += got;
    }
    return true;
}

// The caller frees the result. NULL always means failure, even for an empty file, because one byte
// more than the size is asked for. That extra byte is not set to zero, so the text must be used
// with length, which is set on success only.
char* ReadWholeFile(const wchar_t* path, size_t limit, size_t* length, DWORD* error) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return NULL;
    }
    LARGE_INTEGER size = {};
    char* bytes = NULL;
    *error = 0;
    if (!GetFileSizeEx(file, &size)) {
        *error = GetLastError();
    } else if (static_cast<unsigned long long>(size.QuadPart) > limit) {
        *error = ERROR_FILE_TOO_LARGE;
    } else if (!(bytes = static_cast<char*>(malloc(static_cast<size_t>(size.QuadPart) + 1)))) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
    } else if (!ReadAll(file, bytes, static_cast<size_t>(size.QuadPart), error)) {
        free(bytes);
        bytes = NULL;
    } else {
        *length = static_cast<size_t>(size.QuadPart);
    }
    // Reached on success and failure alike; error was taken before, so closing cannot change it.
    CloseHandle(file);
    return bytes;
}

DWORD FinalPathOf(HANDLE file, wchar_t* path, size_t size) {
    DWORD length = GetFinalPathNameByHandleW(file, path, static_cast<DWORD>(size), 0);
    // A return of size or more is the room that would be needed, not a success. Callers must make
    // this same test on the returned length.
    if (length == 0 || length >= size) {
        path[0] = L'\0';
    }
    return length;
}

void FinalPathOfName(const wchar_t* path, wchar_t* finalPath, size_t size) {
    // Asking for no access lets the open succeed even while another program holds the file without
    // sharing it.
    HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD length = file != INVALID_HANDLE_VALUE ? FinalPathOf(file, finalPath, size) : 0;
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    // A file that is not there, or a final path that does not fit, falls back to the path as
    // given. wcsncpy writes no ending zero when it fills its room, hence the line after it.
    if (length == 0 || length >= size) {
        wcsncpy(finalPath, path, size - 1);
        finalPath[size - 1] = L'\0';
    }
}

bool WriteAll(HANDLE file, const char* text, size_t length, DWORD* error) {
    DWORD done = 0;
    if (!WriteFile(file, text, static_cast<DWORD>(length), &done, NULL)) {
        *error = GetLastError();
        return false;
    }
    // A short write without an error is a full disk.
    *error = done == length ? 0 : ERROR_DISK_FULL;
    return done == length;
}

// Closes the handle whatever happens, so the caller must not use it again. A failed write leaves
// the file on disk.
bool WriteAndClose(HANDLE file, const char* text, size_t length, DWORD* error) {
    bool written = WriteAll(file, text, length, error);
    if (written && !FlushFileBuffers(file)) {
        *error = GetLastError();
        written = false;
    }
    CloseHandle(file);
    return written;
}

bool Overwrite(HANDLE file, const char* text, size_t length, DWORD* error) {
    // SetFilePointer returns the new position, so 0 is the success here.
    if (SetFilePointer(file, 0, NULL, FILE_BEGIN) != 0) {
        *error = GetLastError();
        return false;
    }
    if (!WriteAll(file, text, length, error)) {
        return false;
    }
    // The end is set after the write, where the new text stops: 80 bytes over an old 100 drop the
    // last 20. Cutting first would leave an empty file if the write then failed.
    if (!SetEndOfFile(file) || !FlushFileBuffers(file)) {
        *error = GetLastError();
        return false;
    }
    return true;
}

bool DeleteOwnFile(const wchar_t* path) {
    DWORD deadline = PassingHoldDeadline();
    for (;;) {
        if (DeleteFileW(path)) {
            return true;
        }
        DWORD error = GetLastError();
        // A file that is already gone counts as deleted.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return true;
        }
        // A folder answers access denied, which no wait changes.
        if (LookAtFile(path).folder || !WaitOutPassingHold(error, deadline)) {
            return false;
        }
    }
}

// Gives a phrase to stand within a sentence. It also accepts 0, as "error 0", which matters
// because DescribeStoreRecovery calls it before it knows whether there was an error.
void DescribeFileError(DWORD error, char* text, size_t size) {
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        snprintf(text, size, "the disk is full");
    } else if (error == ERROR_FILENAME_EXCED_RANGE) {
        snprintf(text, size, "its path is too long");
    } else if (error == ERROR_ACCESS_DENIED) {
        snprintf(text, size, "access denied, error 5");
    } else {
        snprintf(text, size, "error %lu", static_cast<unsigned long>(error));
    }
}
