// The steps of a safe write, each error passed back as a value.
#include "files/file_io.h"

#include <stdio.h>
#include <wchar.h>

size_t FolderPartLength(const wchar_t* path) {
    const wchar_t* lastBackslash = wcsrchr(path, L'\\');
    return lastBackslash ? static_cast<size_t>(lastBackslash - path) + 1 : 0;
}

void TemporaryName(unsigned number, wchar_t* name, size_t size) {
    swprintf(name, size, L"Tandrel.~%02x", number);
}

void SafetyCopyName(unsigned number, wchar_t* name, size_t size) {
    swprintf(name, size, L"Tandrel-copy%u.ini", number);
}

DWORD PassingHoldDeadline() {
    return GetTickCount() + PassingHoldWaitMs;
}

bool WaitOutPassingHold(DWORD error, DWORD deadline) {
    bool passing = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                   error == ERROR_ACCESS_DENIED;
    bool wait = passing && static_cast<LONG>(deadline - GetTickCount()) > 0;
    if (wait) {
        Sleep(20);
    }
    return wait;
}

HANDLE CreateFileBeside(const wchar_t* target, BesideFileName name, unsigned names,
                        DWORD attributes, wchar_t* made, size_t size, DWORD* error) {
    size_t folderLength = FolderPartLength(target);
    const wchar_t* targetName = target + folderLength;
    if (folderLength + wcslen(targetName) + 24 > size) {
        *error = ERROR_FILENAME_EXCED_RANGE;
        return INVALID_HANDLE_VALUE;
    }
    wmemcpy(made, target, folderLength);
    for (unsigned number = 0; number < names; ++number) {
        name(targetName, number, made + folderLength, size - folderLength);
        HANDLE file = CreateFileW(made, GENERIC_WRITE, 0, NULL, CREATE_NEW, attributes, NULL);
        *error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (file != INVALID_HANDLE_VALUE ||
            (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS)) {
            return file;
        }
    }
    *error = ERROR_FILE_EXISTS;
    return INVALID_HANDLE_VALUE;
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

bool WriteAndClose(HANDLE file, const char* text, size_t length, DWORD* error) {
    bool written = WriteAll(file, text, length, error);
    if (written && !FlushFileBuffers(file)) {
        *error = GetLastError();
        written = false;
    }
    CloseHandle(file);
    return written;
}

bool DeleteOwnFile(const wchar_t* path) {
    DWORD deadline = PassingHoldDeadline();
    for (;;) {
        if (DeleteFileW(path)) {
            return true;
        }
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return true;
        }
        if (!WaitOutPassingHold(error, deadline)) {
            return false;
        }
    }
}

void DescribeFileError(DWORD error, char* text, size_t size) {
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        snprintf(text, size, "the disk is full");
    } else if (error == ERROR_FILENAME_EXCED_RANGE) {
        snprintf(text, size, "its path is too long");
    } else {
        snprintf(text, size, "error %lu", static_cast<unsigned long>(error));
    }
}
