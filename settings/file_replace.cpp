// How new text reaches the settings file without losing the old: a plain file is replaced in
// one step through a temporary file; a file with other names (a mod manager's hard link), in a
// folder that takes no new file, or held by a program that lets it be written but not replaced
// is written over in place, with a safety copy of its old text beside it while that lasts.
#include <stdio.h>
#include <wchar.h>

#include "settings/settings_file.h"

const unsigned TemporaryNames = 256;

static void TemporaryName(unsigned number, wchar_t* name, size_t size) {
    swprintf(name, size, L"Tandrel.~%02x", number);
}

void SafetyCopyName(unsigned number, wchar_t* name, size_t size) {
    swprintf(name, size, L"Tandrel-copy%u.ini", number);
}

static bool WriteAll(HANDLE file, const char* text, size_t length) {
    DWORD done = 0;
    return WriteFile(file, text, static_cast<DWORD>(length), &done, NULL) && done == length;
}

// Writes all of text to a file just created and makes it durable; the file is closed either way.
static bool WriteAndClose(HANDLE file, const char* text, size_t length) {
    bool written = WriteAll(file, text, length) && FlushFileBuffers(file);
    DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return written;
}

// Deletes a file of the writer's own, waiting out a program that looks at it a moment.
static void DeleteOwnFile(const wchar_t* path) {
    DWORD deadline = PassingHoldDeadline();
    while (!DeleteFileW(path) && WaitOutPassingHold(GetLastError(), deadline)) {
    }
}

// The first name that no file holds yet beside target, and that file created;
// INVALID_HANDLE_VALUE when every such name is taken or the folder takes no new file.
static HANDLE CreateBeside(const wchar_t* target, void (*name)(unsigned, wchar_t*, size_t),
                           unsigned names, DWORD attributes, wchar_t* made, size_t size) {
    const wchar_t* lastBackslash = wcsrchr(target, L'\\');
    size_t folderLength = lastBackslash ? static_cast<size_t>(lastBackslash - target) + 1 : 0;
    if (folderLength + 24 > size) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    wmemcpy(made, target, folderLength);
    for (unsigned number = 0; number < names; ++number) {
        name(number, made + folderLength, size - folderLength);
        HANDLE file = CreateFileW(made, GENERIC_WRITE, 0, NULL, CREATE_NEW, attributes, NULL);
        DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE ||
            (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) {
            return file;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// Opens the file to be written over, sharing it with whoever reads it.
static HANDLE OpenToOverwrite(const wchar_t* path) {
    return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
}

// The whole file becomes text, durably.
static bool Overwrite(HANDLE file, const char* text, size_t length) {
    return SetFilePointer(file, 0, NULL, FILE_BEGIN) == 0 && WriteAll(file, text, length) &&
           SetEndOfFile(file) && FlushFileBuffers(file);
}

// Writes text over the open file, the old text kept in a safety copy beside it meanwhile.
static bool OverwriteWithCopy(HANDLE file, const LoadedSettings& settings, const char* text,
                              size_t length, char* reason, size_t size) {
    wchar_t copyPath[FinalPathCapacity + 24];
    HANDLE copy = CreateBeside(settings.finalPath, SafetyCopyName, SafetyCopyNames,
                               FILE_ATTRIBUTE_NORMAL, copyPath, FinalPathCapacity + 24);
    bool haveCopy =
        copy != INVALID_HANDLE_VALUE && WriteAndClose(copy, settings.bytes, settings.byteLength);
    if (copy != INVALID_HANDLE_VALUE && !haveCopy) {
        DeleteOwnFile(copyPath);
    }
    bool written = Overwrite(file, text, length);
    DWORD error = GetLastError();
    bool restored = written || Overwrite(file, settings.bytes, settings.byteLength);
    CloseHandle(file);
    if (haveCopy && restored) {
        DeleteOwnFile(copyPath);
    }
    if (written) {
        return true;
    }
    char copyText[Utf8PathCapacity + 300];
    PathAsUtf8(copyPath, copyText, sizeof copyText);
    snprintf(reason, size, "cannot be written in place (error %lu); %s%s",
             static_cast<unsigned long>(error),
             restored   ? "its old text is back"
             : haveCopy ? "a copy of its old text is at "
                        : "its old text could not be put back",
             !restored && haveCopy ? copyText : "");
    return false;
}

// Opens the file, waiting out a passing hold, and writes text over it.
static bool WriteInPlace(const LoadedSettings& settings, const char* text, size_t length,
                         DWORD deadline, char* reason, size_t size) {
    HANDLE file = INVALID_HANDLE_VALUE;
    while ((file = OpenToOverwrite(settings.finalPath)) == INVALID_HANDLE_VALUE &&
           WaitOutPassingHold(GetLastError(), deadline)) {
    }
    if (file == INVALID_HANDLE_VALUE) {
        snprintf(reason, size,
                 "cannot be opened for writing (error %lu): is another program "
                 "holding it?",
                 GetLastError());
        return false;
    }
    return OverwriteWithCopy(file, settings, text, length, reason, size);
}

bool PutSettingsText(const LoadedSettings& settings, const char* text, size_t length, char* reason,
                     size_t size) {
    const wchar_t* target = settings.finalPath;
    DWORD deadline = PassingHoldDeadline();
    if (settings.links > 1) {
        // A replace would give this name a file of its own: the other names would keep the
        // old text, and the program that made them would later put it back.
        return WriteInPlace(settings, text, length, deadline, reason, size);
    }
    // A hidden or system file stays so.
    DWORD kept = settings.attributes &
                 (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    wchar_t tempPath[FinalPathCapacity + 24];
    HANDLE temp = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    // Access denied here is the folder's refusal, which no wait changes.
    do {
        temp = CreateBeside(target, TemporaryName, TemporaryNames,
                            kept ? kept : FILE_ATTRIBUTE_NORMAL, tempPath, FinalPathCapacity + 24);
        error = GetLastError();
    } while (temp == INVALID_HANDLE_VALUE && error != ERROR_ACCESS_DENIED &&
             WaitOutPassingHold(error, deadline));
    if (temp == INVALID_HANDLE_VALUE) {
        if (error == ERROR_ACCESS_DENIED) {
            // The folder takes no new file; the file itself may still be written.
            return WriteInPlace(settings, text, length, deadline, reason, size);
        }
        snprintf(reason, size, "no temporary file can be made beside it (error %lu)", error);
        return false;
    }
    char tempText[Utf8PathCapacity + 300];
    PathAsUtf8(tempPath, tempText, sizeof tempText);
    if (!WriteAndClose(temp, text, length)) {
        snprintf(reason, size, "its temporary file %s cannot be written (error %lu)", tempText,
                 GetLastError());
        DeleteOwnFile(tempPath);
        return false;
    }
    for (;;) {
        if (MoveFileExW(tempPath, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        DWORD error = GetLastError();
        // A program that holds the file but shares writing (some viewers) lets it be written
        // in place at once.
        HANDLE file = INVALID_HANDLE_VALUE;
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
            file = OpenToOverwrite(target);
        }
        if (file != INVALID_HANDLE_VALUE) {
            DeleteOwnFile(tempPath);
            return OverwriteWithCopy(file, settings, text, length, reason, size);
        }
        if (!WaitOutPassingHold(error, deadline)) {
            snprintf(reason, size, "cannot be replaced (error %lu): is another program holding it?",
                     error);
            DeleteOwnFile(tempPath);
            return false;
        }
    }
}

bool CreateSettingsText(const wchar_t* path, const char* text, size_t length, char* reason,
                        size_t size) {
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            snprintf(reason, size,
                     "the name is taken but opens no file (a link whose target is "
                     "missing?), so nothing is written");
        } else {
            snprintf(reason, size, "cannot be created (error %lu)", error);
        }
        return false;
    }
    if (WriteAndClose(file, text, length)) {
        return true;
    }
    snprintf(reason, size, "cannot be written (error %lu)", GetLastError());
    DeleteOwnFile(path);
    return false;
}

bool FindSafetyCopy(const wchar_t* target, wchar_t* copy, size_t size) {
    const wchar_t* lastBackslash = wcsrchr(target, L'\\');
    size_t folderLength = lastBackslash ? static_cast<size_t>(lastBackslash - target) + 1 : 0;
    if (folderLength + 24 > size) {
        return false;
    }
    wmemcpy(copy, target, folderLength);
    for (unsigned number = 0; number < SafetyCopyNames; ++number) {
        SafetyCopyName(number, copy + folderLength, size - folderLength);
        if (GetFileAttributesW(copy) != INVALID_FILE_ATTRIBUTES) {
            return true;
        }
    }
    return false;
}

bool FolderTakesNewFile(const wchar_t* target) {
    wchar_t probe[FinalPathCapacity + 24];
    HANDLE file = CreateBeside(target, TemporaryName, TemporaryNames,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, probe,
                               FinalPathCapacity + 24);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError() != ERROR_ACCESS_DENIED;
    }
    CloseHandle(file);
    return true;
}
