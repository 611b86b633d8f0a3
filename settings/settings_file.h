// The settings file: its format and keys, the reader, the loader, whether a pair's slot line
// can take its entry, and the pair slot writer.
#pragma once

#include <stddef.h>

#include "plugin/plugin_base.h"
#include "settings/profile_lines.h"

// The file always has this name and lives beside the plugin's module file.
extern const char SettingsFileName[];
extern const wchar_t SettingsFileNameW[];
// The one section every key is looked up in.
extern const char SettingsSection[];

// Which hand; it travels as a flag, non-zero for the left hand. Arrays of both hands are
// indexed by it.
enum HandSide { HandRight = 0, HandLeft = 1 };
// Both hands, in the order a capture stores them.
const HandSide BothHands[2] = {HandLeft, HandRight};

// What a hotkey does while it is held.
enum HotkeyAction { HotkeyStores = 0, HotkeyEquips = 1 };
const HotkeyAction BothActions[2] = {HotkeyStores, HotkeyEquips};

// The hotkey of an action for a pair: "pair1".."pair4" store, "load1".."load4" equip.
const char* HotkeyKey(HotkeyAction action, int pair);
// The key of a pair's stored identifier for one hand ("pair1left", "pair3right").
const char* PairKey(int pair, HandSide side);
// The 0-based line that holds a pair's entry for one hand: 220 + pair on the left, 225 + pair
// on the right.
int PairSlotLine(int pair, HandSide side);

// A rewrite gives at least this many lines, so every slot line exists.
const int SettingsLineCount = 299;
// A settings file larger than this is left alone rather than read into memory.
const size_t SettingsFileSizeLimit = 16u * 1024 * 1024;

// Reads an integer setting from fileName beside the plugin, afresh at every call.
int ReadSettingInt(const char* fileName, const char* section, const char* key, int defaultValue);
// The same read from the settings file at path.
int ReadSettingIntAt(const wchar_t* path, const char* section, const char* key, int defaultValue);

// Room for the final path of a linked settings file, wherever its target lies.
const int FinalPathCapacity = 1024;

// What the caller of the loader does with the text: only reads it, or rewrites it into the
// room the loader leaves behind it.
enum SettingsLoadPurpose { LoadToRead, LoadToRewrite };

// The settings file as read whole.
struct LoadedSettings {
    char* block;   // malloc'd; the caller frees it. The text, ended by a NUL, then any room.
    size_t length; // of the text
    size_t room;   // bytes behind the text's end, for a rewrite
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
SettingsLoad LoadSettingsFile(const wchar_t* path, SettingsLoadPurpose purpose,
                              LoadedSettings* settings);
// Whether the loaded text is 8-bit text: a NUL byte means another encoding (UTF-16, say)
// whose lines cannot be told apart, nor rewritten one by one.
bool IsEightBitText(const LoadedSettings& settings);
// Why the writer leaves a loaded file as it is (another encoding, read-only); NULL for none.
const char* RewriteRefusal(const LoadedSettings& settings);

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
// What a player does about the fault; empty for SlotSound.
const char* SlotAdvice(SlotFault fault);

// Stores the form identifier of item at the slot line of the pair and hand, keeping every
// other line. Returns whether the reader now reads what was stored; a write that is refused
// or fails leaves the file as it was and is logged.
bool WritePairSlot(ScriptObject item, int pair, HandSide side);
