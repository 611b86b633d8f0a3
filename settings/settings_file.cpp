// The settings file's name, section and the table of its keys.
#include "settings/settings_file.h"

#include <wchar.h>

#include "base/plugin_base.h"

// Gives the settings file and the files beside it their names, and keeps one table of keys that
// the lookups share. A pair with an action or a hand is turned into an index, and the row there
// yields the key's name or slot line. The index arithmetic mirrors the row order, so the two must
// change together.
const char SettingsFileName[] = "Tandrel.ini";
const wchar_t SettingsFileNameW[] = L"Tandrel.ini";
const char SettingsSection[] = "main";

const wchar_t* LocateSettingsFile(wchar_t* path, size_t size) {
    return PathBesidePlugin(SettingsFileName, path, size) ? path : NULL;
}

// Numbers below 256 fit the two padded hex digits: 10 gives "Tandrel.~0a".
static void TemporaryName(const wchar_t* /*targetName*/, unsigned number, wchar_t* name,
                          size_t size) {
    swprintf(name, size, L"Tandrel.~%02x", number);
}

static void SafetyCopyName(const wchar_t* /*targetName*/, unsigned number, wchar_t* name,
                           size_t size) {
    swprintf(name, size, L"Tandrel-copy%u.ini", number);
}

static void SetAsideName(const wchar_t* /*targetName*/, unsigned number, wchar_t* name,
                         size_t size) {
    swprintf(name, size, L"Tandrel-damaged%u.store", number);
}

// Each name function stands with its count of numbers; the entries are matched by position.
const BesideNames SettingsBesideNames = {
    L"Tandrel.store",
    {TemporaryName, SettingsTemporaryNames},
    {SafetyCopyName, SettingsNumberedCopies},
    {SetAsideName, SettingsNumberedCopies},
};

// The left entries stand on lines 222 to 225, the right ones on 227 to 230 (1-based).
const SettingsKey SettingsKeys[SettingsKeyCount] = {
    {"pair1", 1, true, HotkeyStores, HandRight, -1},
    {"pair2", 2, true, HotkeyStores, HandRight, -1},
    {"pair3", 3, true, HotkeyStores, HandRight, -1},
    {"pair4", 4, true, HotkeyStores, HandRight, -1},
    {"load1", 1, true, HotkeyEquips, HandRight, -1},
    {"load2", 2, true, HotkeyEquips, HandRight, -1},
    {"load3", 3, true, HotkeyEquips, HandRight, -1},
    {"load4", 4, true, HotkeyEquips, HandRight, -1},
    {"pair1right", 1, false, HotkeyStores, HandRight, 226},
    {"pair1left", 1, false, HotkeyStores, HandLeft, 221},
    {"pair2right", 2, false, HotkeyStores, HandRight, 227},
    {"pair2left", 2, false, HotkeyStores, HandLeft, 222},
    {"pair3right", 3, false, HotkeyStores, HandRight, 228},
    {"pair3left", 3, false, HotkeyStores, HandLeft, 223},
    {"pair4right", 4, false, HotkeyStores, HandRight, 229},
    {"pair4left", 4, false, HotkeyStores, HandLeft, 224},
};

// Pair counts from 1. Equipping with pair 3 gives 1 * 4 + 2 = 6, the row of "load3".
int HotkeyKeyIndex(int pair, HotkeyAction action) {
    return action * PairCount + (pair - 1);
}

// Right precedes left within each pair, as in HandSide: pair 3 left gives 8 + 4 + 1 = 13,
// "pair3left".
int PairKeyIndex(int pair, HandSide side) {
    return PairKeysAt + (pair - 1) * 2 + side;
}

// The caller provides room for count pointers; first + count must stay within SettingsKeyCount.
// The names remain the table's own.
void SettingsKeyNames(int first, int count, const char** names) {
    for (int i = 0; i < count; ++i) {
        names[i] = SettingsKeys[first + i].name;
    }
}

const char* HotkeyKey(HotkeyAction action, int pair) {
    return SettingsKeys[HotkeyKeyIndex(pair, action)].name;
}

const char* PairKey(int pair, HandSide side) {
    return SettingsKeys[PairKeyIndex(pair, side)].name;
}

// Only pair rows carry a line; hotkey rows hold -1.
int PairSlotLine(int pair, HandSide side) {
    return SettingsKeys[PairKeyIndex(pair, side)].slotLine;
}

int PairBlockFirstLine() {
    return PairSlotLine(1, HandLeft) + 1;
}

int PairBlockLastLine() {
    return PairSlotLine(PairCount, HandRight) + 1;
}
