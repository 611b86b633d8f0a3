// Tandrel.log: what the plugin did and why, for players who have no debug-output viewer. Each
// line also goes to the debugger output. The log never stops or holds up the plugin: when it
// cannot be written, lines go to the debugger output only.
#pragma once

#include <windows.h>

#include "plugin/plugin_base.h"

// The log's name; it lives beside the plugin and is started afresh at each game start.
extern const char PluginLogName[];
// Past this size the log stops growing and says so in a last line.
const DWORD PluginLogSizeLimit = 256 * 1024;

// The open log, INVALID_HANDLE_VALUE when there is none.
extern HANDLE PluginLogFile;
// Bytes written to it so far.
extern DWORD PluginLogSize;
// GetTickCount at the start, for the time on each line.
extern DWORD PluginLogStart;

// Starts the log at path, emptying an older one; false when it cannot be written, and then
// the plugin runs on without it.
bool OpenPluginLog(const wchar_t* path);
// Closes the log (tests and tools; the plugin keeps it open for the process's life).
void ClosePluginLog();
// One event: a line in the log with the time since start, and "Tandrel: " and the text on the
// debugger output. The text is UTF-8.
void LogLine(const char* format, ...) PRINTF_STYLE(1, 2);
