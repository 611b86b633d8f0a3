// The settings file: its format and keys, the reader, the loader, how files are made and
// written beside it, whether a pair's slot line can take its entry, and the pair slot writer.
// Nothing here talks to the engine: the writer is given the call that names an item.
#pragma once

#include <stddef.h>

#include "base/plugin_base.h"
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
// counts as failed. One capture, both hands, shares one deadline.
const DWORD PassingHoldWaitMs = 500;
// When the wait for passing holds that starts now ends.
DWORD PassingHoldDeadline();
// Whether error may come from a passing hold and the deadline is not yet reached; if so, it
// waits a moment first.
bool WaitOutPassingHold(DWORD error, DWORD deadline);

// Names a file beside target (whose own name is targetName) by its number.
typedef void (*BesideFileName)(const wchar_t* targetName, unsigned number, wchar_t* name,
                               size_t size);
// Creates, with CREATE_NEW, the first of names numbered files beside target that no file holds
// yet, its path in made; INVALID_HANDLE_VALUE, with error, when every name is taken (an
// error of ERROR_FILE_EXISTS) or the file cannot be made (ERROR_ACCESS_DENIED: the folder
// takes no new file).
HANDLE CreateFileBeside(const wchar_t* target, BesideFileName name, unsigned names,
                        DWORD attributes, wchar_t* made, size_t size, DWORD* error);
// Writes all of text at the file's position; false with the error (a short write is a full
// disk).
bool WriteAll(HANDLE file, const char* text, size_t length, DWORD* error);
// Writes all of text to a file just created and makes it durable; the file is closed either
// way.
bool WriteAndClose(HANDLE file, const char* text, size_t length, DWORD* error);
// Deletes a file of the writer's own, waiting out a program that looks at it a moment.
void DeleteOwnFile(const wchar_t* path);
// A file error in a player's words: "the disk is full", else "error N".
void DescribeFileError(DWORD error, char* text, size_t size);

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
    const char* bytes; // the file's bytes as read: the text itself for an 8-bit file whose
                       // lines end in LF or CR LF
    bool crLineEnds;   // its lines end in a CR alone: the text has them end in CR LF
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
// Room the loader leaves for the rewrite of a text of this length: each line may gain CR LF,
// empty lines may be added up to the slot lines (and, by a repair, above them), and the new
// entry (or, in a new file, the section header too) fits the last 64 bytes. Whatever is
// composed into it is bounded by it.
size_t RewriteRoom(size_t length);
// Reads the file at path, waiting out a passing hold until deadline; for SettingsLoaded and
// SettingsMissing the block holds its text.
SettingsLoad LoadSettingsFile(const wchar_t* path, SettingsLoadPurpose purpose, DWORD deadline,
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
bool PutSettingsText(const LoadedSettings& settings, const char* text, size_t length,
                     DWORD deadline, char* reason, size_t size);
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
// A file made beside target to see whether the folder takes new files (a temporary file, and
// Tandrel.log): it goes when closed. INVALID_HANDLE_VALUE with error as CreateFileBeside.
HANDLE CreateProbeBeside(const wchar_t* target, wchar_t* probe, size_t size, DWORD* error);

// Why a pair's entry cannot go at its slot line without losing what the player wrote or
// being passed over by the reader.
enum SlotFault {
    SlotSound,
    SlotBlockMoved,     // the pair lines moved as one block: a store would break it apart
    SlotHoldsOtherText, // the slot line holds something other than blanks or its own key
    SlotNoMainSection,
    SlotOutsideMain,  // the slot line lies outside the first [main] section
    SlotKeyElsewhere, // the key stands on another line of [main]: above, the reader takes that
                      // one; below, a store would leave it there twice
};
struct SlotCheck {
    SlotFault fault;
    int shift;         // for SlotBlockMoved: lines the block stands off its slot lines
    int slotLine;      // 0-based
    ProfileLine other; // for SlotHoldsOtherText: the first thing on the slot line
    KeyPlace place;
};
// The eight pair keys as FindKeys looks for them, at [PairKeyIndex(pair, side)].
const int PairKeyCount = 8;
int PairKeyIndex(int pair, HandSide side);
void PairKeyList(const char* keys[PairKeyCount]);
// Where the eight pair keys stand, and what else stands on their slot lines, from one walk.
struct PairLines {
    KeyPlace places[4][2]; // [pair - 1][HandSide]
    bool slotTaken[4][2];  // something other than blanks or the key's own entry is there
    ProfileLine slotOther[4][2];
};
// Sees one line of a walk for PairLines (lines starts zeroed).
void NotePairSlotLine(PairLines* lines, const ProfileLine& line);
// Takes the places a walk found for the pair keys, listed by PairKeyList from places[0].
void KeepPairPlaces(const KeyPlace* places, PairLines* lines);
// The pair lines of text, in one walk of their own.
void FindPairLines(const char* text, size_t length, PairLines* lines);
// Whether the writer can store the pair's entry at its slot line: the one rule the writer
// keeps and the settings check states.
SlotCheck JudgePairSlot(int pair, HandSide side, const PairLines& lines);
// The same for text, in a walk of its own.
SlotCheck CheckPairSlot(const char* text, size_t length, int pair, HandSide side);
// How far the pair lines stand from their slot lines, when all eight stand in [main] as one
// block; 0 when they are where they belong or are not one block.
int PairBlockShift(const PairLines& lines);
// A short reason a player understands, naming the lines concerned; empty for SlotSound.
void DescribeSlotFault(const SlotCheck& check, const char* key, char* text, size_t size);
// What a player does about the fault of a slot that is not part of a block of pair lines that
// moved; empty for SlotSound.
void SlotAdvice(const SlotCheck& check, const char* key, char* text, size_t size);

// Asks the game for an item's form identifier.
typedef FormId (*FormIdLookup)(ScriptObject item);
// What a store did to the file.
enum PairStore {
    PairStored,    // the reader reads the new entry
    PairRefused,   // nothing was written
    PairPutBack,   // not stored; the file may have been written, and its old text is back
    PairNotPutBack // written, and the old file could not be put back
};
// Stores the form identifier of item (asked of lookup only once the slot line can take it) at
// the slot line of the pair and hand of the settings file beside the plugin, keeping every
// other line; passing holds are waited out until deadline. What is not stored is logged with
// its reason.
PairStore StorePairSlot(ScriptObject item, int pair, HandSide side, FormIdLookup lookup,
                        DWORD deadline);
