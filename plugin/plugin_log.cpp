// Tandrel.log and the debugger output.
#include "plugin/plugin_log.h"

#include <stdio.h>
#include <string.h>

const char PluginLogName[] = "Tandrel.log";
HANDLE PluginLogFile = INVALID_HANDLE_VALUE;
DWORD PluginLogSize = 0;
DWORD PluginLogStart = 0;

static const char LogFullLine[] = "log full: later events go to the debugger output only\r\n";

bool OpenPluginLog(const wchar_t* path) {
    ClosePluginLog();
    PluginLogStart = GetTickCount();
    // Shared for reading and deleting, so a player can open or remove it while the game runs.
    PluginLogFile =
        CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    return PluginLogFile != INVALID_HANDLE_VALUE;
}

void ClosePluginLog() {
    if (PluginLogFile != INVALID_HANDLE_VALUE) {
        CloseHandle(PluginLogFile);
    }
    PluginLogFile = INVALID_HANDLE_VALUE;
    PluginLogSize = 0;
}

static void WriteToLog(const char* text, DWORD length) {
    DWORD written = 0;
    if (!WriteFile(PluginLogFile, text, length, &written, NULL)) {
        // A full disk or a lost drive: the plugin goes on without its log.
        ClosePluginLog();
        return;
    }
    PluginLogSize += written;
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
    int length = snprintf(line, sizeof line, "%5lu.%03lu s  %s\r\n",
                          static_cast<unsigned long>(elapsed / 1000),
                          static_cast<unsigned long>(elapsed % 1000), text);
    if (length < 0 || length >= static_cast<int>(sizeof line)) {
        length = static_cast<int>(sizeof line) - 1;
        memcpy(line + length - 2, "\r\n", 2);
    }
    if (PluginLogSize + length + sizeof LogFullLine > PluginLogSizeLimit) {
        WriteToLog(LogFullLine, sizeof LogFullLine - 1);
        ClosePluginLog();
        return;
    }
    WriteToLog(line, static_cast<DWORD>(length));
}
