// Tandrel.log and the debugger output.
#include "base/plugin_log.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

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

// Closes the open log, keeping where it is and when it began.
static void CloseLogFile() {
    if (PluginLogFile != INVALID_HANDLE_VALUE) {
        CloseHandle(PluginLogFile);
    }
    PluginLogFile = INVALID_HANDLE_VALUE;
    PluginLogSize = 0;
}

bool OpenPluginLog(const wchar_t* path) {
    CloseLogFile();
    PluginLogStart = GetTickCount();
    wcsncpy(PluginLogPath, path, PluginFilePathCapacity - 1);
    PluginLogPath[PluginFilePathCapacity - 1] = L'\0';
    PluginLogFile = CreateLog(path);
    return PluginLogFile != INVALID_HANDLE_VALUE;
}

void ClosePluginLog() {
    CloseLogFile();
    PluginLogPath[0] = L'\0';
    PluginLogStart = 0;
}

bool PluginLogWritten() {
    return PluginLogFile != INVALID_HANDLE_VALUE;
}

static void WriteToLog(const char* text, DWORD length) {
    DWORD written = 0;
    if (!WriteFile(PluginLogFile, text, length, &written, NULL) || written != length) {
        // A full disk or a lost drive: the plugin goes on without its log.
        CloseLogFile();
        return;
    }
    PluginLogSize += written;
}

// The line with the time since the start; returns its length.
static int TimedLine(DWORD elapsed, const char* text, char* line, size_t size) {
    int length =
        snprintf(line, size, "%5lu.%03lu s  %s\r\n", static_cast<unsigned long>(elapsed / 1000),
                 static_cast<unsigned long>(elapsed % 1000), text);
    if (length < 0 || length >= static_cast<int>(size)) {
        length = static_cast<int>(size) - 1;
        memcpy(line + length - 2, "\r\n", 2);
    }
    return length;
}

// The full log becomes the old one and a new one begins, saying so; where it cannot move, the
// log starts afresh in place through its own handle, which the holder let it open. The first
// line takes the time of the line that filled the log, so times never go back.
static void StartNextLog(DWORD elapsed) {
    wchar_t oldPath[PluginFilePathCapacity];
    // The log is shared for deleting, so it moves while open.
    bool moved =
        PathBesideModule(PluginLogPath, PluginOldLogName, oldPath, PluginFilePathCapacity) &&
        MoveFileExW(PluginLogPath, oldPath, MOVEFILE_REPLACE_EXISTING);
    DWORD error = moved ? 0 : GetLastError();
    char text[200];
    if (moved) {
        CloseLogFile();
        PluginLogFile = CreateLog(PluginLogPath);
        snprintf(text, sizeof text, "the log reached %lu KiB: its earlier lines are in %s",
                 static_cast<unsigned long>(PluginLogSizeLimit / 1024), PluginOldLogName);
    } else {
        bool emptied =
            SetFilePointer(PluginLogFile, 0, NULL, FILE_BEGIN) == 0 && SetEndOfFile(PluginLogFile);
        if (!emptied) {
            CloseLogFile();
        }
        PluginLogSize = 0;
        snprintf(text, sizeof text,
                 "the log reached %lu KiB and could not move to %s (error %lu: another program "
                 "holds one of them), so its earlier lines were dropped",
                 static_cast<unsigned long>(PluginLogSizeLimit / 1024), PluginOldLogName,
                 static_cast<unsigned long>(error));
    }
    if (PluginLogFile == INVALID_HANDLE_VALUE) {
        return;
    }
    char line[300];
    WriteToLog(line, static_cast<DWORD>(TimedLine(elapsed, text, line, sizeof line)));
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
    DWORD elapsed = GetTickCount() - PluginLogStart;
    char line[1100];
    int length = TimedLine(elapsed, text, line, sizeof line);
    if (PluginLogSize + length > PluginLogSizeLimit) {
        StartNextLog(elapsed);
        if (PluginLogFile == INVALID_HANDLE_VALUE) {
            return;
        }
    }
    WriteToLog(line, static_cast<DWORD>(length));
}
