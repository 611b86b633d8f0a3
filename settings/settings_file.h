// The settings file: its format, where it lives, how the profile reader sees its lines, the
// reader and the pair slot writer.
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
// Both hands, in the order a capture stores them.
const HandSide BothHands[2] = {HandLeft, HandRight};

// The 0-based line of a pair's entry: 220 + pair on the left, 225 + pair on the right.
const int LeftSlotBase = 220;
const int RightSlotBase = 225;
// A rewrite gives at least this many lines, so every slot line exists.
const int SettingsLineCount = 299;
// The longest module path GetModuleFileNameW is given room for.
const int ModulePathCapacity = 260;
// Room for the path of a file beside the plugin: its folder and a short name.
const int PluginFilePathCapacity = ModulePathCapacity + 32;
// A settings file larger than this is left alone rather than read into memory.
const size_t SettingsFileSizeLimit = 16u * 1024 * 1024;

// The plugin's folder, up to and including the last backslash of its module path (empty when
// the path has none), found once at attach: a loaded module's path cannot change.
extern wchar_t PluginFolder[ModulePathCapacity];
// False when the module path could not be had or filled its whole buffer (cut short, it
// would name another folder): then no file beside the plugin is read or written.
extern bool PluginFolderKnown;

// Finds the folder of the module; true when it is known.
bool LocatePluginFolder(HMODULE module);
// The directory part of modulePath followed by fileName; false when it does not fit.
bool PathBesideModule(const wchar_t* modulePath, const char* fileName, wchar_t* path, size_t size);
// The path of fileName in the plugin's folder; false when the folder is unknown.
bool PathBesidePlugin(const char* fileName, wchar_t* path, size_t size);
// The path as UTF-8 text, for messages a person reads: any folder name shows whole.
void PathAsUtf8(const wchar_t* path, char* text, size_t size);

// A hotkey's key: kind 0 the capture keys "pair1".."pair4", kind 1 the recall keys
// "load1".."load4"; index is pair - 1.
const char* HotkeyKey(int kind, int index);
// The key of a pair's stored identifier for one hand ("pair1left", "pair3right").
const char* PairKey(int pair, HandSide side);
// The 0-based line that holds a pair's entry for one hand.
int PairSlotLine(int pair, HandSide side);

// Reads an integer setting from fileName beside the plugin, afresh at every call.
int ReadSettingInt(const char* fileName, const char* section, const char* key, int defaultValue);
// The same read from the settings file at path.
int ReadSettingIntAt(const wchar_t* path, const char* section, const char* key, int defaultValue);

// A virtual-key code's name as the keyboard shows it ("Numpad 6", "F5", "A"); "key 0xNN" for
// a code with no common name, "no key" for 0.
void VirtualKeyName(uint8_t code, char* name, size_t size);

// What a line is to the platform's profile reader.
enum ProfileLineKind { ProfileBlank, ProfileComment, ProfileHeader, ProfileEntry };

// One line as the profile reader sees it. The reader ends a line at a CR as well as at an LF,
// so one line of the file as the writer counts them (ended by LF) may hold several.
struct ProfileLine {
    ProfileLineKind kind;
    int fileLine;     // 0-based, as the writer counts lines
    const char* text; // the line without blanks around it
    size_t textLength;
    const char* name; // a header's section name or an entry's key, without blanks around it
    size_t nameLength;
};

// A walk through a file's text, line by line as the profile reader goes.
struct ProfileCursor {
    const char* text;
    size_t length;
    size_t at;
    int fileLine;
};

// Starts a walk at the top of text, past a UTF-8 byte order mark.
ProfileCursor StartProfileWalk(const char* text, size_t length);
// The next line; false at the end of the text.
bool NextProfileLine(ProfileCursor* cursor, ProfileLine* line);
// Whether a header's or an entry's name is this one, as the reader compares (any case).
bool ProfileNameIs(const ProfileLine& line, const char* name);

// Where the profile reader finds a key of the "main" section. Only the first section of that
// name counts, and in it the first entry of the key.
struct KeyPlace {
    int mainLine;    // the file line of the first [main] header; -1 without one
    int mainEndLine; // the file line of the next header after it; -1 when it runs to the end
    int readLine;    // the entry the reader reads; -1 when the key is not in the section
    int repeatLine;  // a later entry of the key in the section; -1 for none
    int strayLine;   // an entry of the key outside the section; -1 for none
};
KeyPlace FindKey(const char* text, size_t length, const char* key);

// Why a pair's entry cannot go at its slot line without losing what the player wrote or
// being passed over by the reader.
enum SlotFault {
    SlotSound,
    SlotHoldsOtherText, // the slot line holds something other than blanks or its own key
    SlotNoMainSection,
    SlotOutsideMain, // the slot line lies outside the first [main] section
    SlotKeyAbove,    // the key stands higher in [main]: the reader takes that one
};
struct SlotCheck {
    SlotFault fault;
    int slotLine;      // 0-based
    ProfileLine other; // for SlotHoldsOtherText: the first thing on the slot line
    KeyPlace place;
};
// Checks whether the writer can store the pair's entry at its slot line of text.
SlotCheck CheckPairSlot(const char* text, size_t length, int pair, HandSide side);
// A short reason a player understands, naming the lines concerned; empty for SlotSound.
void DescribeSlotFault(const SlotCheck& check, const char* key, char* text, size_t size);

// Room for the final path of a linked settings file, wherever its target lies.
const int FinalPathCapacity = 1024;

// The settings file as read whole, with room behind its text for a rewrite.
struct LoadedSettings {
    char* block; // malloc'd; the caller frees it
    size_t length;
    bool exists;
    DWORD attributes;
    DWORD error;                          // for a file that cannot be read
    wchar_t finalPath[FinalPathCapacity]; // the file itself, also when the name is a link to it
};
enum SettingsLoad {
    SettingsLoaded,
    SettingsMissing, // read as empty
    SettingsUnreadable,
    SettingsTooLarge,
    SettingsNoMemory,
};
// Reads the file at path; for SettingsLoaded and SettingsMissing the block holds its text.
SettingsLoad LoadSettingsFile(const wchar_t* path, LoadedSettings* settings);
// Whether the loaded text is 8-bit text: a NUL byte means another encoding (UTF-16, say)
// whose lines cannot be told apart, nor rewritten one by one.
bool IsEightBitText(const LoadedSettings& settings);
// Why the writer leaves a loaded file as it is (another encoding, read-only); NULL for none.
const char* RewriteRefusal(const LoadedSettings& settings);

// Stores the form identifier of item at the slot line of the pair and hand, keeping every
// other line. Returns whether the reader now reads what was stored; a write that is refused
// or fails leaves the file as it was and is reported on the debugger output.
bool WritePairSlot(ScriptObject item, int pair, HandSide side);

// How much a finding of the settings check matters: the plugin cannot do its work until a
// player fixes it, or it is worth knowing.
enum FindingSeverity { FindingMustFix, FindingNote };
struct SettingsFinding {
    FindingSeverity severity;
    int line;         // the line it concerns, from 1; 0 for the file as a whole
    char summary[64]; // a few words for the in-game notification
    char text[448];   // what is wrong and what to do, UTF-8
};
const int SettingsFindingCapacity = 40;
// What the settings check found in one file.
struct SettingsReport {
    bool found; // the file exists and could be read
    int findingCount;
    int findingsLeftOut; // beyond the capacity
    SettingsFinding findings[SettingsFindingCapacity];
    int hotkeys[2][4];  // as read: [0] pair1..pair4, [1] load1..load4
    FormId pairs[4][2]; // as a recall sends them: [pair - 1][0 left, 1 right]
};

// Looks at the settings file at path once, through the writer's view of its lines and the
// hotkeys' reader, and lists what a player should know. The report is large: the caller
// provides it.
void CheckSettingsFile(const wchar_t* path, SettingsReport* report);
// The first finding a player must fix; NULL when there is none.
const SettingsFinding* FirstMustFix(const SettingsReport& report);
// One finding as a line of text: "must fix: line 222: ..." or "note: ...".
void FormatFinding(const SettingsFinding& finding, char* text, size_t size);
