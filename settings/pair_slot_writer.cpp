// Rewrites one pair line of the settings file. The file is the player's: every other line comes
// back byte for byte (line ends become CR LF), a line that holds anything of the player's is
// never overwritten, and the new content replaces the old in one step, so a refused or failed
// write leaves the old file as it was.
#include "settings/settings_file.h"

#include "plugin/plugin_log.h"
#include "plugin/script_calls.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static void ReportNotSaved(const char* key, const wchar_t* path, const char* format, ...)
    PRINTF_STYLE(3, 4);

static void ReportNotSaved(const char* key, const wchar_t* path, const char* format, ...) {
    char reason[700];
    va_list args;
    va_start(args, format);
    FormatTextV(reason, sizeof reason, format, args);
    va_end(args);
    char file[Utf8PathCapacity];
    PathAsUtf8(path, file, sizeof file);
    LogLine("%s not saved: %s: %s", key, file, reason);
}

// Writes the lines of text to out, each ending in CR LF, with the line at slot replaced by
// entry and empty lines added up to SettingsLineCount. A line ends at an LF; a CR right
// before it belongs to the line end, any other byte to the line. Returns the length written.
static size_t ComposeRewrite(const char* text, size_t length, int slot, const char* entry,
                             char* out) {
    size_t read = 0;
    size_t written = 0;
    for (int line = 0; line < SettingsLineCount || read < length; ++line) {
        const char* start = text + read;
        const char* lineFeed = static_cast<const char*>(memchr(start, '\n', length - read));
        size_t lineLength = lineFeed ? static_cast<size_t>(lineFeed - start) : length - read;
        read += lineFeed ? lineLength + 1 : lineLength;
        if (lineFeed && lineLength > 0 && start[lineLength - 1] == '\r') {
            --lineLength;
        }
        if (line == slot) {
            start = entry;
            lineLength = strlen(entry);
        }
        memcpy(out + written, start, lineLength);
        written += lineLength;
        out[written++] = '\r';
        out[written++] = '\n';
    }
    return written;
}

// Writes all of text to a file just created and makes it durable; the file is closed either way.
static bool WriteAndClose(HANDLE file, const char* text, size_t length) {
    DWORD done = 0;
    bool written = WriteFile(file, text, static_cast<DWORD>(length), &done, NULL) &&
                   done == length && FlushFileBuffers(file);
    DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return written;
}

// A settings file that did not exist is created in place: no file of the player's can be lost,
// and a name that exists as no file (a link whose target is missing) is left alone.
static bool CreateSettingsFile(const wchar_t* path, const char* text, size_t length,
                               const char* key) {
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        ReportNotSaved(key, path,
                       error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                           ? "the name is taken but opens no file (a link whose target is "
                             "missing?), so nothing is written"
                           : "cannot be created (error %lu)",
                       error);
        return false;
    }
    if (WriteAndClose(file, text, length)) {
        return true;
    }
    ReportNotSaved(key, path, "cannot be written (error %lu)", GetLastError());
    DeleteFileW(path);
    return false;
}

// A name beside target that no file holds yet, no longer than the settings file's own, and
// that file created; INVALID_HANDLE_VALUE when every such name is taken or none can be made.
static HANDLE CreateTemporaryFile(const wchar_t* target, DWORD attributes, wchar_t* tempPath,
                                  size_t size) {
    const wchar_t* lastBackslash = wcsrchr(target, L'\\');
    size_t folderLength = lastBackslash ? static_cast<size_t>(lastBackslash - target) + 1 : 0;
    if (folderLength + 16 > size) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    wmemcpy(tempPath, target, folderLength);
    for (unsigned number = 0; number < 256; ++number) {
        swprintf(tempPath + folderLength, size - folderLength, L"Tandrel.~%02x", number);
        HANDLE file = CreateFileW(tempPath, GENERIC_WRITE, 0, NULL, CREATE_NEW, attributes, NULL);
        DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE ||
            (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) {
            return file;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// Puts text in place of the existing file at target through a temporary file beside it, so
// the file is either the old one or the whole new one.
static bool ReplaceSettingsFile(const wchar_t* path, const wchar_t* target, DWORD attributes,
                                const char* text, size_t length, const char* key) {
    // A hidden or system file stays so.
    DWORD kept =
        attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    wchar_t tempPath[FinalPathCapacity + 16];
    HANDLE temp = CreateTemporaryFile(target, kept ? kept : FILE_ATTRIBUTE_NORMAL, tempPath,
                                      FinalPathCapacity + 16);
    if (temp == INVALID_HANDLE_VALUE) {
        ReportNotSaved(key, path, "no temporary file can be made beside it (error %lu)",
                       GetLastError());
        return false;
    }
    if (!WriteAndClose(temp, text, length)) {
        ReportNotSaved(key, tempPath, "cannot be written (error %lu)", GetLastError());
    } else if (!MoveFileExW(tempPath, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ReportNotSaved(key, path, "cannot be replaced (error %lu)", GetLastError());
    } else {
        return true;
    }
    DeleteFileW(tempPath);
    return false;
}

// Loads the settings file for a rewrite; false, reported, when it cannot be had.
static bool LoadForRewrite(const wchar_t* path, const char* key, LoadedSettings* settings) {
    switch (LoadSettingsFile(path, LoadToRewrite, settings)) {
    case SettingsLoaded:
    case SettingsMissing:
        return true;
    case SettingsUnreadable:
        ReportNotSaved(key, path, "cannot be read (error %lu)", settings->error);
        break;
    case SettingsTooLarge:
        ReportNotSaved(key, path, "larger than the 16 MiB a settings file may have");
        break;
    case SettingsNoMemory:
        ReportNotSaved(key, path, "no memory to rewrite it");
        break;
    }
    return false;
}

// Why the entry must not be written into text, or an empty reason.
static void FindRefusal(const LoadedSettings& settings, const SlotCheck& check, const char* key,
                        char* reason, size_t size) {
    reason[0] = '\0';
    if (const char* refusal = RewriteRefusal(settings)) {
        snprintf(reason, size, "%s", refusal);
    } else if (check.fault != SlotSound) {
        DescribeSlotFault(check, key, reason, size);
        snprintf(reason + strlen(reason), size - strlen(reason), "; the file is left as it is");
    }
}

// The reader must now read what was stored; otherwise the old file goes back.
static bool ConfirmStored(const wchar_t* path, const LoadedSettings& settings, const char* key,
                          int32_t id) {
    int absent = static_cast<int>(static_cast<uint32_t>(id) + 1);
    int readBack = ReadSettingInt(SettingsFileName, SettingsSection, key, absent);
    if (readBack == id) {
        return true;
    }
    bool restored = settings.exists
                        ? ReplaceSettingsFile(path, settings.finalPath, settings.attributes,
                                              settings.block, settings.length, key)
                        : DeleteFileW(path) != FALSE;
    ReportNotSaved(key, path, "the game would read %d there, not %d; %s", readBack,
                   static_cast<int>(id),
                   restored ? "the old file is back" : "the old file could not be put back");
    return false;
}

bool WritePairSlot(ScriptObject item, int pair, HandSide side) {
    const char* key = PairKey(pair, side);
    wchar_t path[PluginFilePathCapacity];
    if (!PathBesidePlugin(SettingsFileName, path, PluginFilePathCapacity)) {
        ReportNotSaved(key, SettingsFileNameW,
                       "the plugin's own path is unknown or longer than %d characters, so the "
                       "file has no folder",
                       ModulePathCapacity - 1);
        return false;
    }
    LoadedSettings settings;
    if (!LoadForRewrite(path, key, &settings)) {
        return false;
    }
    // A new or empty file starts with the section header, or the reader would find nothing.
    static const char NewFileText[] = "[main]\r\n";
    const char* text = settings.length ? settings.block : NewFileText;
    size_t textLength = settings.length ? settings.length : sizeof NewFileText - 1;
    SlotCheck check = CheckPairSlot(text, textLength, pair, side);
    char reason[600];
    FindRefusal(settings, check, key, reason, sizeof reason);
    if (reason[0]) {
        ReportNotSaved(key, path, "%s", reason);
        free(settings.block);
        return false;
    }

    int32_t id = static_cast<int32_t>(Form::GetFormID(item));
    char entry[64];
    snprintf(entry, sizeof entry, "%s=%d", key, static_cast<int>(id));
    char* rewrite = settings.block + settings.length + 1;
    size_t rewriteLength = ComposeRewrite(text, textLength, check.slotLine, entry, rewrite);
    bool stored = settings.exists
                      ? ReplaceSettingsFile(path, settings.finalPath, settings.attributes, rewrite,
                                            rewriteLength, key)
                      : CreateSettingsFile(path, rewrite, rewriteLength, key);
    stored = stored && ConfirmStored(path, settings, key, id);
    if (stored) {
        LogLine("%s stored at line %d: a recall equips %x", entry, check.slotLine + 1,
                static_cast<unsigned>(id));
    }
    free(settings.block);
    return stored;
}
