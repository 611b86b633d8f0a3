// How new text reaches the settings file without losing the old: a plain file is replaced in
// one step through a temporary file; a file with other names (a mod manager's hard link), in a
// folder that takes no new file, or held by a program that lets it be written but not replaced
// is written over in place, after a safety copy of its old text beside it wherever a new file
// can be made.
#include <stdio.h>
#include <wchar.h>

#include "settings/settings_file.h"

const unsigned TemporaryNames = 256;
// Room for a file's path beside the settings file's final path.
const size_t BesidePathCapacity = FinalPathCapacity + 24;

static void TemporaryName(const wchar_t* /*target*/, unsigned number, wchar_t* name, size_t size) {
    swprintf(name, size, L"Tandrel.~%02x", number);
}

void SafetyCopyName(unsigned number, wchar_t* name, size_t size) {
    swprintf(name, size, L"Tandrel-copy%u.ini", number);
}

static void SafetyCopyBeside(const wchar_t* /*target*/, unsigned number, wchar_t* name,
                             size_t size) {
    SafetyCopyName(number, name, size);
}

// Opens the file to be written over, sharing it with whoever reads it.
static HANDLE OpenToOverwrite(const wchar_t* path, DWORD* error) {
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    *error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return file;
}

// The whole file becomes text, durably.
static bool Overwrite(HANDLE file, const char* text, size_t length, DWORD* error) {
    if (SetFilePointer(file, 0, NULL, FILE_BEGIN) != 0) {
        *error = GetLastError();
        return false;
    }
    if (!WriteAll(file, text, length, error)) {
        return false;
    }
    if (!SetEndOfFile(file) || !FlushFileBuffers(file)) {
        *error = GetLastError();
        return false;
    }
    return true;
}

// A safety copy of the old text beside the file. Where the folder takes no new file there is
// none, and copyPath is left empty; false, with the reason, where one should be made but
// cannot be written whole.
static bool MakeSafetyCopy(const LoadedSettings& settings, wchar_t* copyPath, char* reason,
                           size_t size) {
    DWORD error = 0;
    HANDLE copy = CreateFileBeside(settings.finalPath, SafetyCopyBeside, SafetyCopyNames,
                                   FILE_ATTRIBUTE_NORMAL, copyPath, BesidePathCapacity, &error);
    if (copy == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED) {
        copyPath[0] = L'\0';
        return true;
    }
    char cause[64];
    if (copy == INVALID_HANDLE_VALUE) {
        DescribeFileError(error, cause, sizeof cause);
        snprintf(reason, size,
                 "no safety copy of it can be made (%s), so it is not written in place", cause);
        return false;
    }
    if (!WriteAndClose(copy, settings.bytes, settings.byteLength, &error)) {
        DeleteOwnFile(copyPath);
        DescribeFileError(error, cause, sizeof cause);
        snprintf(reason, size, "no safety copy of it can be written (%s), so it is left as it is",
                 cause);
        return false;
    }
    return true;
}

// Writes text over the open file after a safety copy of its old text; the file is closed
// either way.
static bool OverwriteWithCopy(HANDLE file, const LoadedSettings& settings, const char* text,
                              size_t length, char* reason, size_t size) {
    wchar_t copyPath[BesidePathCapacity];
    if (!MakeSafetyCopy(settings, copyPath, reason, size)) {
        CloseHandle(file);
        return false;
    }
    bool haveCopy = copyPath[0] != L'\0';
    DWORD error = 0;
    bool written = Overwrite(file, text, length, &error);
    DWORD restoreError = 0;
    bool restored = written || Overwrite(file, settings.bytes, settings.byteLength, &restoreError);
    CloseHandle(file);
    if (haveCopy && restored) {
        DeleteOwnFile(copyPath);
    }
    if (written) {
        return true;
    }
    char cause[64];
    DescribeFileError(error, cause, sizeof cause);
    char copyText[Utf8PathCapacity + 300];
    PathAsUtf8(copyPath, copyText, sizeof copyText);
    snprintf(reason, size, "cannot be written in place (%s); %s%s", cause,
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
    DWORD error = 0;
    while ((file = OpenToOverwrite(settings.finalPath, &error)) == INVALID_HANDLE_VALUE &&
           WaitOutPassingHold(error, deadline)) {
    }
    if (file == INVALID_HANDLE_VALUE) {
        snprintf(reason, size,
                 "cannot be opened for writing (error %lu): is another program holding it?",
                 static_cast<unsigned long>(error));
        return false;
    }
    return OverwriteWithCopy(file, settings, text, length, reason, size);
}

// Replaces the file with the written temporary one, waiting out a passing hold; a program
// that holds the file but shares writing (some viewers) lets it be written in place at once.
static bool ReplaceWithTemporary(const LoadedSettings& settings, const wchar_t* tempPath,
                                 const char* text, size_t length, DWORD deadline, char* reason,
                                 size_t size) {
    for (;;) {
        if (MoveFileExW(tempPath, settings.finalPath,
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        DWORD error = GetLastError();
        DWORD openError = 0;
        HANDLE file = INVALID_HANDLE_VALUE;
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
            file = OpenToOverwrite(settings.finalPath, &openError);
        }
        if (file != INVALID_HANDLE_VALUE) {
            DeleteOwnFile(tempPath);
            return OverwriteWithCopy(file, settings, text, length, reason, size);
        }
        if (!WaitOutPassingHold(error, deadline)) {
            snprintf(reason, size, "cannot be replaced (error %lu): is another program holding it?",
                     static_cast<unsigned long>(error));
            DeleteOwnFile(tempPath);
            return false;
        }
    }
}

bool PutSettingsText(const LoadedSettings& settings, const char* text, size_t length,
                     DWORD deadline, char* reason, size_t size) {
    if (settings.links > 1) {
        // A replace would give this name a file of its own: the other names would keep the
        // old text, and the program that made them would later put it back.
        return WriteInPlace(settings, text, length, deadline, reason, size);
    }
    // A hidden or system file stays so.
    DWORD kept = settings.attributes &
                 (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    wchar_t tempPath[BesidePathCapacity];
    HANDLE temp = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    // Access denied here is the folder's refusal, which no wait changes.
    do {
        temp = CreateFileBeside(settings.finalPath, TemporaryName, TemporaryNames,
                                kept ? kept : FILE_ATTRIBUTE_NORMAL, tempPath, BesidePathCapacity,
                                &error);
    } while (temp == INVALID_HANDLE_VALUE && error != ERROR_ACCESS_DENIED &&
             WaitOutPassingHold(error, deadline));
    if (temp == INVALID_HANDLE_VALUE) {
        if (error == ERROR_ACCESS_DENIED) {
            // The folder takes no new file; the file itself may still be written.
            return WriteInPlace(settings, text, length, deadline, reason, size);
        }
        snprintf(reason, size, "no temporary file can be made beside it (error %lu)",
                 static_cast<unsigned long>(error));
        return false;
    }
    if (!WriteAndClose(temp, text, length, &error)) {
        char tempText[Utf8PathCapacity + 300];
        PathAsUtf8(tempPath, tempText, sizeof tempText);
        char cause[64];
        DescribeFileError(error, cause, sizeof cause);
        snprintf(reason, size, "its temporary file %s cannot be written (%s)", tempText, cause);
        DeleteOwnFile(tempPath);
        return false;
    }
    return ReplaceWithTemporary(settings, tempPath, text, length, deadline, reason, size);
}

bool CreateSettingsText(const wchar_t* path, const char* text, size_t length, char* reason,
                        size_t size) {
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (file == INVALID_HANDLE_VALUE) {
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            snprintf(reason, size,
                     "the name is taken but opens no file (a link whose target is "
                     "missing?), so nothing is written");
        } else {
            snprintf(reason, size, "cannot be created (error %lu)",
                     static_cast<unsigned long>(error));
        }
        return false;
    }
    if (WriteAndClose(file, text, length, &error)) {
        return true;
    }
    char cause[64];
    DescribeFileError(error, cause, sizeof cause);
    snprintf(reason, size, "cannot be written (%s)", cause);
    DeleteOwnFile(path);
    return false;
}

bool FindSafetyCopy(const wchar_t* target, wchar_t* copy, size_t size) {
    size_t folderLength = FolderPartLength(target);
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

HANDLE CreateProbeBeside(const wchar_t* target, wchar_t* probe, size_t size, DWORD* error) {
    return CreateFileBeside(target, TemporaryName, TemporaryNames,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, probe, size,
                            error);
}
