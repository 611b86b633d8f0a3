// Tandrel.log: what the plugin did and why, for players who have no debug-output viewer. Each
// line also goes to the debugger output. The log never stops or holds up the plugin: when it
// cannot be written, lines go to the debugger output only.
#pragma once

#include <windows.h>

#include "base/plugin_base.h"

// The log's name, and the name a full log moves to; both live beside the plugin, and the log
// is started afresh at each game start.
extern const char PluginLogName[];
extern const char PluginOldLogName[];
// A log that would grow past this size moves to PluginOldLogName and a new one begins, so
// the latest lines are always there; where it cannot move (a viewer holds it or the old log),
// it starts afresh in place, its first line saying why.
const DWORD PluginLogSizeLimit = 256 * 1024;

// Starts the log at path, emptying an older one; false when it cannot be made, and then the
// plugin runs on without it.
bool OpenPluginLog(const wchar_t* path);
// Closes the log and puts its state back as it was at load (tests and tools; the plugin keeps
// it open for the process's life).
void ClosePluginLog();
// The base room as at load: no log open, no plugin folder known, no text cut short (tests).
void ResetBase();
// Whether every line so far reached the log: it is open and no write failed.
bool PluginLogWritten();
// One event: a line in the log with the time since start, and "Tandrel: " and the text on the
// debugger output. The text is UTF-8.
void LogLine(const char* format, ...) PRINTF_STYLE(1, 2);
