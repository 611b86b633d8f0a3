// Rewrites one pair line of the settings file. The file is the user's: every other line comes
// back byte for byte (line ends become CR LF), and the new content replaces the old in one
// step, so a failure at any point leaves the old file as it was.
#include "settings/settings_file.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void ReportNotSaved(const char* key, const char* format, ...) PRINTF_STYLE(2, 3);

static void ReportNotSaved(const char* key, const char* format, ...) {
    char reason[900];
    va_list args;
    va_start(args, format);
    vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    char text[1024];
    snprintf(text, sizeof text, "Tandrel: %s not saved: %s", key, reason);
    OutputDebugStringA(text);
}

// The block for a text of this length and its rewrite behind it: in the rewrite each line
// gains at most CR LF, empty lines may be added up to the slot lines, and the new entry (or,
// in a new file, the section header too) fits the last 64 bytes.
static size_t BlockSize(size_t length) {
    return length + length + 2 * (length + SettingsLineCount) + 64;
}

// Reads the whole file into one block, with room behind the text for its rewrite. A missing
// file reads as empty; a file that exists but cannot be read gives NULL.
static char* LoadForRewrite(const char* path, const char* key, size_t* length) {
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) {
        ReportNotSaved(key, "%s cannot be read (error %lu)", path, GetLastError());
        return NULL;
    }
    LARGE_INTEGER size = {};
    if (file != INVALID_HANDLE_VALUE &&
        (!GetFileSizeEx(file, &size) ||
         static_cast<unsigned long long>(size.QuadPart) > SettingsFileSizeLimit)) {
        ReportNotSaved(key, "%s is not a settings file of up to 16 MiB", path);
        CloseHandle(file);
        return NULL;
    }
    *length = static_cast<size_t>(size.QuadPart);
    char* block = static_cast<char*>(malloc(BlockSize(*length)));
    if (!block) {
        ReportNotSaved(key, "not enough memory to rewrite %s", path);
    }
    for (size_t done = 0; block && done < *length;) {
        DWORD got = 0;
        if (!ReadFile(file, block + done, static_cast<DWORD>(*length - done), &got, NULL) ||
            got == 0) {
            ReportNotSaved(key, "%s cannot be read (error %lu)", path, GetLastError());
            free(block);
            block = NULL;
        }
        done += got;
    }
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return block;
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

// Puts text in place of the file at path through a temporary file beside it, so the file is
// either the old one or the whole new one.
static bool ReplaceSettingsFile(const char* path, const char* text, size_t length,
                                const char* key) {
    char tempPath[ModulePathCapacity + 40];
    if (snprintf(tempPath, sizeof tempPath, "%s.tmp", path) >= static_cast<int>(sizeof tempPath)) {
        ReportNotSaved(key, "no room for the name of a temporary file beside %s", path);
        return false;
    }
    // A hidden or system file stays so; read-only is left for the replacement to refuse.
    DWORD attributes = GetFileAttributesA(path);
    DWORD kept =
        attributes == INVALID_FILE_ATTRIBUTES
            ? 0
            : attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    HANDLE temp = CreateFileA(tempPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              kept ? kept : FILE_ATTRIBUTE_NORMAL, NULL);
    if (temp == INVALID_HANDLE_VALUE) {
        ReportNotSaved(key, "%s cannot be created (error %lu)", tempPath, GetLastError());
        return false;
    }
    DWORD done = 0;
    bool written = WriteFile(temp, text, static_cast<DWORD>(length), &done, NULL) &&
                   done == length && FlushFileBuffers(temp);
    DWORD error = GetLastError();
    CloseHandle(temp);
    if (written &&
        MoveFileExA(tempPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    if (written) {
        error = GetLastError();
        ReportNotSaved(key, "%s cannot be replaced (error %lu)", path, error);
    } else {
        ReportNotSaved(key, "%s cannot be written (error %lu)", tempPath, error);
    }
    DeleteFileA(tempPath);
    return false;
}

bool WritePairSlot(ScriptObject item, int pair, HandSide side) {
    const char* key = side == HandLeft ? PairLeftKeys[pair - 1] : PairRightKeys[pair - 1];
    char path[ModulePathCapacity + 32];
    if (!SettingsPath(SettingsFileName, path, sizeof path)) {
        ReportNotSaved(key, "the plugin's path does not fit %d characters, so %s has no folder",
                       ModulePathCapacity - 1, SettingsFileName);
        return false;
    }
    size_t length = 0;
    char* block = LoadForRewrite(path, key, &length);
    if (!block) {
        return false;
    }
    // A NUL byte means another encoding (UTF-16, say) that a line rewrite would destroy.
    if (memchr(block, '\0', length)) {
        ReportNotSaved(key, "%s holds a NUL byte (not 8-bit text), so it is left as it is", path);
        free(block);
        return false;
    }

    FormId id = Form::GetFormID(item);
    char entry[64];
    snprintf(entry, sizeof entry, side == HandLeft ? "pair%dleft=%d" : "pair%dright=%d", pair,
             static_cast<int>(static_cast<int32_t>(id)));
    // A new or empty file starts with the section header, or the reader would find nothing.
    static const char NewFileText[] = "[main]\r\n";
    const char* text = length ? block : NewFileText;
    size_t textLength = length ? length : sizeof NewFileText - 1;
    char* rewrite = block + length;
    size_t rewriteLength =
        ComposeRewrite(text, textLength, PairSlotLine(pair, side), entry, rewrite);
    bool stored = ReplaceSettingsFile(path, rewrite, rewriteLength, key);
    free(block);
    return stored;
}
