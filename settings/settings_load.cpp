// Reads the settings file whole, with room behind its text for a rewrite when the caller will
// make one.
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "settings/settings_file.h"

// Room for the rewrite of a text of this length: each line gains at most CR LF, empty lines
// may be added up to the slot lines, and the new entry (or, in a new file, the section header
// too) fits the last 64 bytes.
static size_t RewriteRoom(size_t length) {
    return length + 2 * (length + SettingsLineCount) + 64;
}

static bool ReadWhole(HANDLE file, char* block, size_t length) {
    for (size_t done = 0; done < length;) {
        DWORD got = 0;
        if (!ReadFile(file, block + done, static_cast<DWORD>(length - done), &got, NULL) ||
            got == 0) {
            return false;
        }
        done += got;
    }
    return true;
}

SettingsLoad LoadSettingsFile(const wchar_t* path, SettingsLoadPurpose purpose,
                              LoadedSettings* settings) {
    settings->block = NULL;
    settings->length = 0;
    settings->room = 0;
    settings->attributes = 0;
    settings->error = 0;
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    settings->exists = file != INVALID_HANDLE_VALUE;
    if (!settings->exists) {
        settings->error = GetLastError();
        if (settings->error != ERROR_FILE_NOT_FOUND) {
            return SettingsUnreadable;
        }
    }
    if (settings->exists) {
        // Through a link the handle is the target's: its attributes, size and path count.
        // (GetFileInformationByHandle would cost a capture a quarter of its time under Wine.)
        FILE_BASIC_INFO basic = {};
        LARGE_INTEGER size = {};
        DWORD finalLength =
            GetFinalPathNameByHandleW(file, settings->finalPath, FinalPathCapacity, 0);
        if (finalLength == 0) {
            // Some network drives cannot tell: the name given is then the file's.
            finalLength = static_cast<DWORD>(wcslen(path));
            wcsncpy(settings->finalPath, path, FinalPathCapacity - 1);
            settings->finalPath[FinalPathCapacity - 1] = L'\0';
        }
        bool known = GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
                     GetFileSizeEx(file, &size) &&
                     finalLength < static_cast<DWORD>(FinalPathCapacity);
        if (!known || static_cast<unsigned long long>(size.QuadPart) > SettingsFileSizeLimit) {
            settings->error = GetLastError();
            CloseHandle(file);
            return known ? SettingsTooLarge : SettingsUnreadable;
        }
        settings->length = static_cast<size_t>(size.QuadPart);
        settings->attributes = basic.FileAttributes;
    }
    size_t room = purpose == LoadToRewrite ? RewriteRoom(settings->length) : 0;
    settings->block = static_cast<char*>(malloc(settings->length + 1 + room));
    bool read = settings->block &&
                (!settings->exists || ReadWhole(file, settings->block, settings->length));
    settings->error = read ? 0 : GetLastError();
    if (settings->exists) {
        CloseHandle(file);
    }
    if (!read) {
        SettingsLoad failure = settings->block ? SettingsUnreadable : SettingsNoMemory;
        free(settings->block);
        settings->block = NULL;
        return failure;
    }
    settings->block[settings->length] = '\0';
    settings->room = room;
    return settings->exists ? SettingsLoaded : SettingsMissing;
}

bool IsEightBitText(const LoadedSettings& settings) {
    return !memchr(settings.block, '\0', settings.length);
}

const char* RewriteRefusal(const LoadedSettings& settings) {
    if (!IsEightBitText(settings)) {
        return "holds a NUL byte: it is not 8-bit text (saved as Unicode?), so it is left as it is";
    }
    if (settings.exists && (settings.attributes & FILE_ATTRIBUTE_READONLY)) {
        return "read-only, so it is left as it is";
    }
    return NULL;
}
