// Reads the settings file whole, as text the line model reads the same way whatever the file's
// encoding, with room behind it for a rewrite when the caller will make one.
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "settings/settings_load.h"

#include "files/file_io.h"
#include "settings/settings_file.h"

static bool IsFolder(const wchar_t* path) {
    DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Opens the file for reading, waiting out a passing hold; fills in what its handle tells.
static SettingsLoad OpenForLoad(const wchar_t* path, DWORD deadline, HANDLE* file,
                                LoadedSettings* settings, size_t* size) {
    for (;;) {
        *file =
            CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        if (*file != INVALID_HANDLE_VALUE) {
            break;
        }
        settings->error = GetLastError();
        // No folder of that name either: the file is missing all the same.
        if (settings->error == ERROR_FILE_NOT_FOUND || settings->error == ERROR_PATH_NOT_FOUND) {
            return SettingsMissing;
        }
        // A folder opens as nothing but access denied, which no wait changes.
        if (IsFolder(path)) {
            return SettingsIsFolder;
        }
        if (!WaitOutPassingHold(settings->error, deadline)) {
            return SettingsUnreadable;
        }
    }
    settings->exists = true;
    // Through a link the handle is the target's: its attributes, size and path count.
    // (GetFileInformationByHandle would cost a capture a quarter of its time under Wine.)
    FILE_BASIC_INFO basic = {};
    FILE_STANDARD_INFO standard = {};
    DWORD finalLength = FinalPathOf(*file, settings->finalPath, FinalPathCapacity);
    if (finalLength == 0) {
        // Some network drives cannot tell: the name given is then the file's.
        finalLength = static_cast<DWORD>(wcslen(path));
        wcsncpy(settings->finalPath, path, FinalPathCapacity - 1);
        settings->finalPath[FinalPathCapacity - 1] = L'\0';
    }
    bool known = GetFileInformationByHandleEx(*file, FileBasicInfo, &basic, sizeof basic) &&
                 GetFileInformationByHandleEx(*file, FileStandardInfo, &standard, sizeof standard);
    // The error is taken before any other call can change it.
    settings->error = !known ? GetLastError()
                      : finalLength >= static_cast<DWORD>(FinalPathCapacity)
                          ? ERROR_FILENAME_EXCED_RANGE
                          : 0;
    bool tooLarge =
        static_cast<unsigned long long>(standard.EndOfFile.QuadPart) > SettingsFileSizeLimit;
    if (settings->error != 0 || tooLarge) {
        CloseHandle(*file);
        return settings->error != 0 ? SettingsUnreadable : SettingsTooLarge;
    }
    *size = static_cast<size_t>(standard.EndOfFile.QuadPart);
    settings->attributes = basic.FileAttributes;
    settings->lastWrite.dwLowDateTime = static_cast<DWORD>(basic.LastWriteTime.QuadPart);
    settings->lastWrite.dwHighDateTime = static_cast<DWORD>(basic.LastWriteTime.QuadPart >> 32);
    settings->links = standard.NumberOfLinks;
    return SettingsLoaded;
}

static SettingsEncoding EncodingOf(const char* bytes, size_t size) {
    if (size >= 2 && memcmp(bytes, "\xFF\xFE", 2) == 0) {
        return EncodingUtf16;
    }
    if (size >= 2 && memcmp(bytes, "\xFE\xFF", 2) == 0) {
        return EncodingUtf16BigEndian;
    }
    return EncodingEightBit;
}

// The UTF-16 file's bytes as UTF-8 text at text. Its mark becomes the UTF-8 mark, which the
// line walk skips as the reader skips FF FE, once, and which goes back out as FF FE. False,
// with the fault, for bytes that are not UTF-16 text.
static bool DecodeUtf16(const char* bytes, size_t size, char* text, size_t room, size_t* length,
                        const char** fault) {
    if (size % 2 != 0) {
        *fault = "an odd number of bytes";
        return false;
    }
    memcpy(text, "\xEF\xBB\xBF", 3);
    *length = 3;
    int units = static_cast<int>((size - 2) / 2);
    if (units == 0) {
        return true;
    }
    int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS,
                                      reinterpret_cast<const wchar_t*>(bytes + 2), units, text + 3,
                                      static_cast<int>(room - 3), NULL, NULL);
    if (written <= 0) {
        *fault = "a lone surrogate";
        return false;
    }
    *length += static_cast<size_t>(written);
    return true;
}

// Room for the UTF-8 form of a UTF-16 file of this size, its mark and a NUL.
static size_t Utf8Room(size_t size) {
    return size / 2 * 3 + 4;
}

// The block, in its parts: the text (textRoom with its NUL), then, where the text is not the
// bytes, the file's bytes.
static bool AllocateBlock(size_t textRoom, size_t byteLength, bool keepBytes,
                          LoadedSettings* settings, char** bytes) {
    settings->block = static_cast<char*>(malloc(textRoom + (keepBytes ? byteLength : 0)));
    settings->text = settings->block;
    if (!settings->block) {
        return false;
    }
    *bytes = keepBytes ? settings->block + textRoom : settings->block;
    return true;
}

// The UTF-16 file's text as UTF-8 in a block of its own, its bytes kept behind it; a file that
// is not UTF-16 after all keeps its bytes as its text, and nothing rewrites it. False when there
// is no memory.
static bool DecodeIntoText(LoadedSettings* settings) {
    LoadedSettings before = *settings;
    char* bytes = NULL;
    if (!AllocateBlock(Utf8Room(before.byteLength), before.byteLength, true, settings, &bytes)) {
        settings->block = before.block;
        settings->text = before.text;
        return false;
    }
    memcpy(bytes, before.bytes, before.byteLength);
    const char* fault = NULL;
    if (!DecodeUtf16(bytes, before.byteLength, settings->text, Utf8Room(before.byteLength),
                     &settings->length, &fault)) {
        free(settings->block);
        *settings = before;
        settings->encoding = EncodingBrokenUtf16;
        settings->encodingFault = fault;
        return true;
    }
    settings->bytes = bytes;
    free(before.block);
    return true;
}

// Whether the text's lines end in a CR alone, as old editors save them: a CR and no LF.
// A file whose last line an editor ended in CR LF counts as such too: most of its line ends are
// a CR alone.
static bool IsLoneCr(const char* text, size_t length, size_t i) {
    return text[i] == '\r' && (i + 1 == length || text[i + 1] != '\n');
}

static size_t LoneCrCount(const char* text, size_t length) {
    size_t crs = 0;
    for (size_t i = 0; i < length; ++i) {
        crs += IsLoneCr(text, length, i);
    }
    return crs;
}

static bool EndsLinesInCrAlone(const char* text, size_t length) {
    size_t lfs = 0;
    for (size_t i = 0; i < length; ++i) {
        lfs += text[i] == '\n';
    }
    return LoneCrCount(text, length) > lfs;
}

// The text again with each CR alone a CR LF, so that every line model counts its lines as the
// reader does; the file's bytes are kept beside it as read. False when there is no memory.
static bool EndLinesInCrLf(LoadedSettings* settings) {
    size_t crs = LoneCrCount(settings->text, settings->length);
    LoadedSettings before = *settings;
    char* bytes = NULL;
    if (!AllocateBlock(before.length + crs + 1, before.byteLength, true, settings, &bytes)) {
        settings->block = before.block;
        settings->text = before.text;
        return false;
    }
    memcpy(bytes, before.bytes, before.byteLength);
    size_t length = 0;
    for (size_t i = 0; i < before.length; ++i) {
        settings->text[length++] = before.text[i];
        if (IsLoneCr(before.text, before.length, i)) {
            settings->text[length++] = '\n';
        }
    }
    settings->length = length;
    settings->bytes = bytes;
    settings->crLineEnds = true;
    free(before.block);
    return true;
}

SettingsLoad LoadSettingsFile(const wchar_t* path, DWORD deadline, LoadedSettings* settings) {
    memset(settings, 0, sizeof *settings);
    settings->links = 1;
    HANDLE file = INVALID_HANDLE_VALUE;
    size_t size = 0;
    SettingsLoad opened = OpenForLoad(path, deadline, &file, settings, &size);
    if (opened != SettingsLoaded && opened != SettingsMissing) {
        return opened;
    }
    // Read as 8-bit text first: the first two bytes then tell the encoding.
    char* bytes = NULL;
    bool read = AllocateBlock(size + 1, size, false, settings, &bytes) &&
                (!settings->exists || ReadAll(file, bytes, size, &settings->error));
    if (settings->exists) {
        CloseHandle(file);
    }
    if (!read) {
        SettingsLoad failure = settings->block ? SettingsUnreadable : SettingsNoMemory;
        FreeSettings(settings);
        return failure;
    }
    settings->length = size;
    settings->bytes = bytes;
    settings->byteLength = size;
    settings->encoding = EncodingOf(bytes, size);
    if (settings->encoding == EncodingUtf16 && !DecodeIntoText(settings)) {
        FreeSettings(settings);
        return SettingsNoMemory;
    }
    if (IsLineText(*settings) && EndsLinesInCrAlone(settings->text, settings->length) &&
        !EndLinesInCrLf(settings)) {
        FreeSettings(settings);
        return SettingsNoMemory;
    }
    settings->text[settings->length] = '\0';
    return settings->exists ? SettingsLoaded : SettingsMissing;
}

void FreeSettings(LoadedSettings* settings) {
    free(settings->block);
    settings->block = NULL;
    settings->text = NULL;
    settings->bytes = NULL;
    settings->length = 0;
    settings->byteLength = 0;
}

FileTarget SettingsTarget(const LoadedSettings& settings, WriteIntent intent) {
    FileTarget target = {
        settings.finalPath,  &SettingsBesideNames, intent,
        settings.links,      settings.attributes,  settings.exists ? settings.bytes : NULL,
        settings.byteLength, settings.lastWrite,   NULL};
    return target;
}

bool IsLineText(const LoadedSettings& settings) {
    return settings.encoding != EncodingBrokenUtf16 &&
           settings.encoding != EncodingUtf16BigEndian &&
           !memchr(settings.text, '\0', settings.length);
}

RewriteRefusal RefusalToRewrite(const LoadedSettings& settings) {
    if (settings.encoding == EncodingBrokenUtf16) {
        return RefusedBrokenUtf16;
    }
    if (settings.encoding == EncodingUtf16BigEndian) {
        return RefusedBigEndian;
    }
    if (!IsLineText(settings)) {
        return RefusedNotLineText;
    }
    if (settings.exists && (settings.attributes & FILE_ATTRIBUTE_READONLY)) {
        return RefusedReadOnly;
    }
    return RewriteAllowed;
}
