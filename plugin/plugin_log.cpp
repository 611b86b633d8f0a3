// Tandrel.log and the debugger output.
#include "plugin/plugin_log.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

// Sends each formatted line to the debugger output and, while a file is open, to a log of limited
// size. LogLine formats the text, has TimedLine stamp it and WriteToLog append it; a line that
// would pass the limit makes StartNextLog rename the full file and open a new one first.
// PluginLogFile doubles as the on/off state: after a failed open, write or rename it is
// INVALID_HANDLE_VALUE, and the file gets no more lines until OpenPluginLog succeeds.
const char PluginLogName[] = "Tandrel.log";
const char PluginOldLogName[] = "Tandrel.old.log";
HANDLE PluginLogFile = INVALID_HANDLE_VALUE;
wchar_t PluginLogPath[PluginFilePathCapacity] = L"";
DWORD PluginLogSize = 0;
DWORD PluginLogStart = 0;

static HANDLE CreateLog(const wchar_t* path) {
    // Shared for reading and deleting, so a player can open or remove it while the game runs.
    return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
}

bool OpenPluginLog(const wchar_t* path) {
    ClosePluginLog();
    PluginLogStart = GetTickCount();
    wcsncpy(PluginLogPath, path, PluginFilePathCapacity - 1);
    // wcsncpy writes no NUL when path fills the room it is given.
    PluginLogPath[PluginFilePathCapacity - 1] = L'\0';
    PluginLogFile = CreateLog(path);
    return PluginLogFile != INVALID_HANDLE_VALUE;
}

void ClosePluginLog() {
    if (PluginLogFile != INVALID_HANDLE_VALUE) {
        CloseHandle(PluginLogFile);
    }
    PluginLogFile = INVALID_HANDLE_VALUE;
    PluginLogSize = 0;
}

bool PluginLogWritten() {
    return PluginLogFile != INVALID_HANDLE_VALUE;
}

static void WriteToLog(const char* text, DWORD length) {
    DWORD written = 0;
    if (!WriteFile(PluginLogFile, text, length, &written, NULL) || written != length) {
        // A full disk or a lost drive: the plugin goes on without its log.
        ClosePluginLog();
        return;
    }
    PluginLogSize += written;
}

// The line with the time since the start; returns its length.
static int TimedLine(const char* text, char* line, size_t size) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512
    // ms.
    DWORD elapsed = GetTickCount() - PluginLogStart;
    int length =
        snprintf(line, size, "%5lu.%03lu s  %s\r\n", static_cast<unsigned long>(elapsed / 1000),
                 static_cast<unsigned long>(elapsed % 1000), text);
    // snprintf returns the length the whole line needs, so size or more means it was cut. The line
    // end is then put back over the last two characters: at size 200, bytes 197 and 198, before
    // the NUL.
    if (length < 0 || length >= static_cast<int>(size)) {
        length = static_cast<int>(size) - 1;
        memcpy(line + length - 2, "\r\n", 2);
    }
    return length;
}

// The full log becomes the old one, and a new one begins saying so.
static void StartNextLog() {
    ClosePluginLog();
    wchar_t oldPath[PluginFilePathCapacity];
    // When the move fails the log stays closed, since CreateLog on the same path would empty the
    // file and lose its lines.
    if (!PathBesideModule(PluginLogPath, PluginOldLogName, oldPath, PluginFilePathCapacity) ||
        !MoveFileExW(PluginLogPath, oldPath, MOVEFILE_REPLACE_EXISTING)) {
        return;
    }
    PluginLogFile = CreateLog(PluginLogPath);
    if (PluginLogFile == INVALID_HANDLE_VALUE) {
        return;
    }
    char line[200];
    char text[120];
    snprintf(text, sizeof text, "the log reached %lu KiB: its earlier lines are in %s",
             static_cast<unsigned long>(PluginLogSizeLimit / 1024), PluginOldLogName);
    WriteToLog(line, static_cast<DWORD>(TimedLine(text, line, sizeof line)));
}

void LogLine(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    FormatTextV(text, sizeof text, format, args);
    va_end(args);
    char output[1040];
    snprintf(output, sizeof output, "Tandrel: %s", text);
    OutputDebugStringA(output);

    if (PluginLogFile == INVALID_HANDLE_VALUE) {
        return;
    }
    char line[1100];
    int length = TimedLine(text, line, sizeof line);
    // With 262100 bytes written, a 44-byte line still fits the 262144 limit and a 45-byte one
    // starts the next log. The line keeps the time it was stamped with before the switch.
    if (PluginLogSize + length > PluginLogSizeLimit) {
        StartNextLog();
        if (PluginLogFile == INVALID_HANDLE_VALUE) {
            return;
        }
    }
    WriteToLog(line, static_cast<DWORD>(length));
}
