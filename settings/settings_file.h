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
// What the reader reads for each of count keys of [main], absent ones 0, in one read of the
// section (the reader reads the whole file at every call, which a large file makes slow):
// a value the reader's conversion is not known for is asked of it alone.
void ReadSettingIntsAt(const wchar_t* path, const char* const* keys, int count, int* values);

// Room for the final path of a linked settings file, wherever its target lies.
const int FinalPathCapacity = 1024;

// Another program (a virus scanner, a search indexer, a sync tool) may hold the settings file
// for a moment; such a hold is waited out for this long in all before an open or a replace
// counts as failed.
const DWORD PassingHoldWaitMs = 500;
// When the wait for passing holds that starts now ends.
DWORD PassingHoldDeadline();
// Whether error may come from a passing hold and the deadline is not yet reached; if so, it
// waits a moment first. The last error stays error.
bool WaitOutPassingHold(DWORD error, DWORD deadline);

// What the caller of the loader does with the text: only reads it, or rewrites it into the
// room the loader leaves behind it.
enum SettingsLoadPurpose { LoadToRead, LoadToRewrite };

// How the file's bytes are text. The reader takes a file that starts with FF FE for UTF-16
// little-endian, and every other file as 8-bit text.
enum SettingsEncoding {
    EncodingEightBit,       // ANSI or UTF-8: the text is the bytes
    EncodingUtf16,          // UTF-16 LE with its mark: the text is its UTF-8 form, marked too
    EncodingBrokenUtf16,    // the mark, but not UTF-16 text: the text is the bytes
    EncodingUtf16BigEndian, // FE FF: the text is the bytes
};

// The settings file as read whole.
struct LoadedSettings {
    char* block;   // malloc'd; the caller frees it. The text, ended by a NUL, then any room.
    size_t length; // of the text
    SettingsEncoding encoding;
    const char* encodingFault; // for EncodingBrokenUtf16: what is wrong with it
    char* rewrite;             // for LoadToRewrite: room for the rewritten text
    size_t rewriteRoom;
    char* encoded; // for LoadToRewrite of a UTF-16 file: room for the rewrite in UTF-16
    size_t encodedRoom;
    const char* bytes; // the file's bytes as read: the text itself for an 8-bit file
    size_t byteLength;
    bool exists;
    DWORD attributes;
    DWORD links;                          // the file's names: more than 1 for a hard link
    DWORD error;                          // for a file that cannot be read
    wchar_t finalPath[FinalPathCapacity]; // the file itself, also when the name is a link to it
};
enum SettingsLoad {
    SettingsLoaded,
    SettingsMissing, // read as empty
    SettingsIsFolder,
    SettingsUnreadable,
    SettingsTooLarge,
    SettingsNoMemory,
};
// Reads the file at path; for SettingsLoaded and SettingsMissing the block holds its text.
SettingsLoad LoadSettingsFile(const wchar_t* path, SettingsLoadPurpose purpose,
                              LoadedSettings* settings);
// Text for the file in its own encoding: UTF-16 into the room behind the rewrite for a UTF-16
// file (whose text begins with the UTF-8 mark that becomes its FF FE), the text itself for an
// 8-bit one. False when the text cannot be encoded.
bool EncodeSettingsText(const LoadedSettings& settings, const char* text, size_t length,
                        const char** bytes, size_t* byteLength);
// Whether the loaded text is text whose lines can be told apart: a NUL byte means another
// encoding (UTF-16 without its mark, say), and a file with a broken mark is not text either.
bool IsLineText(const LoadedSettings& settings);
// Why the writer leaves a loaded file as it is (not text, read-only); NULL for none.
const char* RewriteRefusal(const LoadedSettings& settings);

// Puts text in place of the existing settings file the loader read: its final path, its
// other names and its attributes stay. A file with one name in a folder that takes new files
// is replaced through a temporary file beside it, in one step. One with other names (hard
// links), in a folder that takes no new file, or held by a program that lets it be written but
// not replaced, is written over in place after a safety copy of its old text beside it (where
// a new file can be made); the copy goes once the new text is in. Passing holds are waited
// out. On failure reason says why, and the file holds its old text or reason names the copy
// that does.
bool PutSettingsText(const LoadedSettings& settings, const char* text, size_t length, char* reason,
                     size_t size);
// Creates the settings file that did not exist with text, in place: no file of the player's
// can be lost, and a name that exists as no file (a link whose target is missing) is left
// alone. On failure reason says why.
bool CreateSettingsText(const wchar_t* path, const char* text, size_t length, char* reason,
                        size_t size);
// The name of a safety copy the writer makes, with its number; a copy left after a store was
// cut short is found by it.
void SafetyCopyName(unsigned number, wchar_t* name, size_t size);
const unsigned SafetyCopyNames = 16;
// A safety copy that a store cut short left beside target; false when there is none.
bool FindSafetyCopy(const wchar_t* target, wchar_t* copy, size_t size);
// Whether a new file can be made beside target: a temporary file, and Tandrel.log.
bool FolderTakesNewFile(const wchar_t* target);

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
// Whether line is the first thing on the slot line that is neither blank nor the key's own
// entry: what keeps the writer off that line.
bool IsOtherTextOnSlot(const ProfileLine& line, int slotLine, const char* key);
// The judgement on a pair's slot line, given where its key stands and the other thing on the
// slot line (NULL for none): what CheckPairSlot decides, for a caller that walked the text
// already.
SlotCheck JudgePairSlot(int pair, HandSide side, const KeyPlace& place, const ProfileLine* other);
// A short reason a player understands, naming the lines concerned; empty for SlotSound.
void DescribeSlotFault(const SlotCheck& check, const char* key, char* text, size_t size);
// What a player does about the fault of a slot that is not part of a block of pair lines that
// moved; empty for SlotSound.
void SlotAdvice(const SlotCheck& check, const char* key, char* text, size_t size);

// Stores the form identifier of item at the slot line of the pair and hand, keeping every
// other line. Returns whether the reader now reads what was stored; a write that is refused
// or fails leaves the file as it was and is logged.
bool WritePairSlot(ScriptObject item, int pair, HandSide side);
