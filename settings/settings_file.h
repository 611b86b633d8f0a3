// The settings file: its name and section, the pairs, and the one table of the sixteen keys the
// plugin reads, with the line each pair entry belongs on. The reader, the loader, the slot rule
// and the writer have headers of their own beside this one.
#pragma once

#include <stddef.h>

#include "files/file_io.h"

// The file always has this name and lives beside the plugin's module file.
extern const char SettingsFileName[];
extern const wchar_t SettingsFileNameW[];
// The one section every key is looked up in.
extern const char SettingsSection[];
// The settings file's path beside the plugin, into path (PluginFilePathCapacity); NULL when
// the plugin's folder is unknown. The script finds it once at its start and passes it down.
const wchar_t* LocateSettingsFile(wchar_t* path, size_t size);

// The files a write of the settings file makes beside it: the record of a write in progress
// (Tandrel.store), temporary files (Tandrel.~00 to Tandrel.~ff), safety copies (Tandrel-copy0.ini
// to Tandrel-copy15.ini) and a
// damaged record set aside (Tandrel-damaged0.store to Tandrel-damaged15.store).
extern const BesideNames SettingsBesideNames;
// How many temporary files (two hexadecimal digits), and how many of each of the other numbered
// files, may stand beside the settings file at once.
const unsigned SettingsTemporaryNames = 256;
const unsigned SettingsNumberedCopies = 16;

// The pairs are numbered 1 to PairCount.
const int PairCount = 4;

// Which hand; it travels as a flag, non-zero for the left hand. Arrays of both hands are
// indexed by it.
enum HandSide { HandRight = 0, HandLeft = 1 };
// Both hands, in the order a capture stores them.
const HandSide BothHands[2] = {HandLeft, HandRight};

// What a hotkey does while it is held.
enum HotkeyAction { HotkeyStores = 0, HotkeyEquips = 1 };
const HotkeyAction BothActions[2] = {HotkeyStores, HotkeyEquips};

// One key of [main] the plugin reads: a pair's hotkey for one action, or a pair's stored
// identifier for one hand, which has a slot line of its own.
struct SettingsKey {
    const char* name;
    int pair;
    bool isHotkey;
    HotkeyAction action; // for a hotkey
    HandSide side;       // for a pair's identifier
    int slotLine;        // for a pair's identifier: its 0-based line; -1 for a hotkey
};
// The table: the eight hotkeys at [HotkeyKeyIndex], the four that store before the four that
// equip, as the shipped file and the report list them (pair1 to pair4, load1 to load4); then
// the eight pair keys from PairKeysAt, at [PairKeyIndex]. Every list of keys is walked in this
// order (for the hotkeys: each action of BothActions, and in it each pair), but for the one
// finding that names the keys the reader reads otherwise, which takes each pair's four together.
const int HotkeyKeyCount = 2 * PairCount;
const int PairKeyCount = 2 * PairCount;
const int PairKeysAt = HotkeyKeyCount;
const int SettingsKeyCount = HotkeyKeyCount + PairKeyCount;
extern const SettingsKey SettingsKeys[SettingsKeyCount];
int HotkeyKeyIndex(int pair, HotkeyAction action);
int PairKeyIndex(int pair, HandSide side);
// The names of count keys of the table from first, in its order, as FindKeys and the reader
// take them.
void SettingsKeyNames(int first, int count, const char** names);

// The hotkey of an action for a pair: "pair1".."pair4" store, "load1".."load4" equip.
const char* HotkeyKey(HotkeyAction action, int pair);
// The key of a pair's stored identifier for one hand ("pair1left", "pair3right").
const char* PairKey(int pair, HandSide side);
// The 0-based line that holds a pair's entry for one hand.
int PairSlotLine(int pair, HandSide side);
// The first and last 1-based lines of the block of pair lines.
int PairBlockFirstLine();
int PairBlockLastLine();

// A rewrite gives at least this many lines, so every slot line exists.
const int SettingsLineCount = 299;
// A settings file larger than this is left alone rather than read into memory.
const size_t SettingsFileSizeLimit = 16u * 1024 * 1024;
// The limit as players read it, "%u MiB".
const unsigned SettingsFileSizeLimitMiB = static_cast<unsigned>(SettingsFileSizeLimit >> 20);
