// The settings file: its format, the reader and the pair slot writer.
#pragma once

#include <stddef.h>

#include "plugin/script_calls.h"

// The file always has this name and lives beside the plugin's module file.
extern const char SettingsFileName[];
// The one section every key is looked up in.
extern const char SettingsSection[];

// Capture hotkeys "pair1".."pair4" and recall hotkeys "load1".."load4", indexed by pair - 1.
extern const char* const CaptureHotkeyKeys[4];
extern const char* const RecallHotkeyKeys[4];
// Stored identifiers "pair1left".."pair4left" and "pair1right".."pair4right".
extern const char* const PairLeftKeys[4];
extern const char* const PairRightKeys[4];

// Which hand; it travels as a flag, non-zero for the left hand.
enum HandSide { HandRight = 0, HandLeft = 1 };

// The 0-based line of a pair's entry: 220 + pair on the left, 225 + pair on the right.
const int LeftSlotBase = 220;
const int RightSlotBase = 225;
// A rewrite gives at least this many lines, so every slot line exists.
const int SettingsLineCount = 299;
// The longest module path GetModuleFileNameA is given room for.
const int ModulePathCapacity = 260;
// A settings file larger than this is left alone rather than read into memory.
const size_t SettingsFileSizeLimit = 16u * 1024 * 1024;

// The 0-based line that holds a pair's entry for one hand.
int PairSlotLine(int pair, HandSide side);

// Builds the path of fileName in the directory part of modulePath (up to and including its
// last backslash; none gives the bare name). False when the result would not fit.
bool PathBesideModule(const char* modulePath, const char* fileName, char* path, size_t size);
// The path of fileName beside the plugin's module; false when the module path does not fit
// its 260-character buffer or cannot be had, so there is no usable directory.
bool SettingsPath(const char* fileName, char* path, size_t size);

// Reads an integer setting from fileName beside the plugin, afresh at every call.
int ReadSettingInt(const char* fileName, const char* section, const char* key, int defaultValue);

// Stores the form identifier of item at the slot line of the pair and hand, keeping every
// other line. Returns whether the line was stored; a skipped or failed write is also
// reported on the debugger output.
bool WritePairSlot(ScriptObject item, int pair, HandSide side);
