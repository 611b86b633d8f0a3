// Tandrel.log and the debugger output.
#include "base/plugin_log.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "files/file_io.h"

const char PluginLogName[] = "Tandrel.log";
const char PluginOldLogName[] = "Tandrel.old.log";
// The open log, INVALID_HANDLE_VALUE when there is none or a line could not be written to it.
static HANDLE s_LogFile = INVALID_HANDLE_VALUE;
// Where it is, for the move when it is full.
static wchar_t s_LogPath[PluginFilePathCapacity] = L"";
// Bytes written to it so far.
static DWORD s_LogSize = 0;
// GetTickCount at the start, for the time on each line.
static DWORD s_LogStart = 0;

static HANDLE CreateLog(const wchar_t* path) {
    // Shared for reading and deleting, so a player can open or remove it while the game runs.
    return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
}

// Closes the open log, keeping where it is and when it began.
static void CloseLogFile() {
    if (s_LogFile != INVALID_HANDLE_VALUE) {
        CloseHandle(s_LogFile);
    }
    s_LogFile = INVALID_HANDLE_VALUE;
    s_LogSize = 0;
}

bool OpenPluginLog(const wchar_t* path) {
    CloseLogFile();
    s_LogStart = GetTickCount();
    wcsncpy(s_LogPath, path, PluginFilePathCapacity - 1);
    s_LogPath[PluginFilePathCapacity - 1] = L'\0';
    s_LogFile = CreateLog(path);
    return s_LogFile != INVALID_HANDLE_VALUE;
}

void ClosePluginLog() {
    CloseLogFile();
    s_LogPath[0] = L'\0';
    s_LogStart = 0;
}

void ResetBase() {
    ClosePluginLog();
    ForgetPluginFolder();
    ResetWords();
}

bool PluginLogWritten() {
    return s_LogFile != INVALID_HANDLE_VALUE;
}

static void WriteToLog(const char* text, DWORD length) {
    DWORD written = 0;
    if (!WriteFile(s_LogFile, text, length, &written, NULL) || written != length) {
        // A full disk or a lost drive: the plugin goes on without its log.
        CloseLogFile();
        return;
    }
    s_LogSize += written;
}

// The line with the time since the start; returns its length.
static int TimedLine(DWORD elapsed, const char* text, char* line, size_t size) {
    bool whole =
        FormatText(line, size, "%5lu.%03lu s  %s\r\n", static_cast<unsigned long>(elapsed / 1000),
                   static_cast<unsigned long>(elapsed % 1000), text);
    int length = static_cast<int>(strlen(line));
    if (!whole) {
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
    bool moved = PathBesideModule(s_LogPath, PluginOldLogName, oldPath, PluginFilePathCapacity) &&
                 MoveFileExW(s_LogPath, oldPath, MOVEFILE_REPLACE_EXISTING);
    DWORD error = moved ? 0 : GetLastError();
    char cause[CauseCapacity];
    DescribeFileError(error, cause, sizeof cause);
    char text[MessageCapacity];
    if (moved) {
        CloseLogFile();
        s_LogFile = CreateLog(s_LogPath);
        FormatText(text, sizeof text, "the log reached %lu KiB: its earlier lines are in %s",
                   static_cast<unsigned long>(PluginLogSizeLimit / 1024), PluginOldLogName);
    } else {
        bool emptied =
            SetFilePointer(s_LogFile, 0, NULL, FILE_BEGIN) == 0 && SetEndOfFile(s_LogFile);
        if (!emptied) {
            CloseLogFile();
        }
        s_LogSize = 0;
        FormatText(text, sizeof text,
                   "the log reached %lu KiB and could not move to %s (%s: another program holds "
                   "one of them), so its earlier lines were dropped",
                   static_cast<unsigned long>(PluginLogSizeLimit / 1024), PluginOldLogName, cause);
    }
    if (s_LogFile == INVALID_HANDLE_VALUE) {
        return;
    }
    char line[MessageCapacity];
    WriteToLog(line, static_cast<DWORD>(TimedLine(elapsed, text, line, sizeof line)));
}

void LogLine(const char* format, ...) {
    char text[MessageCapacity];
    FORMAT_ARGUMENTS(text, format);
    char output[MessageCapacity];
    FormatText(output, sizeof output, "Tandrel: %s", text);
    OutputDebugStringA(output);

    if (s_LogFile == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD elapsed = GetTickCount() - s_LogStart;
    char line[MessageCapacity];
    int length = TimedLine(elapsed, text, line, sizeof line);
    if (s_LogSize + length > PluginLogSizeLimit) {
        StartNextLog(elapsed);
        if (s_LogFile == INVALID_HANDLE_VALUE) {
            return;
        }
    }
    WriteToLog(line, static_cast<DWORD>(length));
}
