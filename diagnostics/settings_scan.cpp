// The settings file's lines as the check needs them, from one walk, and what the real reader
// reads for the same keys.
#include <string.h>

#include "diagnostics/check_parts.h"

// The sixteen keys the check looks at: the hotkeys, then the pair keys from CheckedPairKeysAt.
const int CheckedPairKeysAt = 8;
const int CheckedKeyCount = CheckedPairKeysAt + PairKeyCount;

static int CheckedHotkeyIndex(int pair, HotkeyAction action) {
    return (pair - 1) * 2 + action;
}

static int CheckedPairKeyIndex(int pair, HandSide side) {
    return CheckedPairKeysAt + PairKeyIndex(pair, side);
}

static void CheckedKeys(const char* keys[CheckedKeyCount]) {
    for (int pair = 1; pair <= 4; ++pair) {
        for (HotkeyAction action : BothActions) {
            keys[CheckedHotkeyIndex(pair, action)] = HotkeyKey(action, pair);
        }
    }
    PairKeyList(keys + CheckedPairKeysAt);
}

// Sees each line of the one walk: what stands on the slot lines, and the lines Windows' reader
// reads otherwise than Wine's.
static void ScanLine(void* context, const ProfileLine& line, bool inMain) {
    SettingsScan* scan = static_cast<SettingsScan*>(context);
    NotePairSlotLine(&scan->pairs, line);
    bool opens = line.textLength > 0 && line.text[0] == '[';
    const char* firstClose =
        opens ? static_cast<const char*>(memchr(line.text, ']', line.textLength)) : NULL;
    ReaderDifference difference = {line, false, false};
    if (line.kind == ProfileHeader) {
        // The name as Windows takes it: up to the first ']'.
        const char* name = line.text + 1;
        size_t nameLength = static_cast<size_t>(firstClose - name);
        while (nameLength > 0 && *name == ' ') {
            ++name;
            --nameLength;
        }
        while (nameLength > 0 && name[nameLength - 1] == ' ') {
            --nameLength;
        }
        difference.windowsMain = nameLength == strlen(SettingsSection) &&
                                 _strnicmp(name, SettingsSection, nameLength) == 0;
        if (difference.windowsMain == ProfileNameIs(line, SettingsSection)) {
            return;
        }
    } else if (!(opens && !firstClose && inMain)) {
        return;
    } else {
        difference.unclosed = true;
    }
    if (scan->differenceCount < ReaderDifferenceCapacity) {
        scan->differences[scan->differenceCount++] = difference;
    }
}

void ScanSettingsText(const char* text, size_t length, SettingsScan* scan) {
    memset(scan, 0, sizeof *scan);
    const char* keys[CheckedKeyCount];
    CheckedKeys(keys);
    KeyPlace places[CheckedKeyCount];
    FindKeys(text, length, keys, CheckedKeyCount, places, ScanLine, scan);
    for (int pair = 1; pair <= 4; ++pair) {
        for (HotkeyAction action : BothActions) {
            scan->hotkeys[pair - 1][action] = places[CheckedHotkeyIndex(pair, action)];
        }
    }
    KeepPairPlaces(places + CheckedPairKeysAt, &scan->pairs);
}

void ReadCheckedValues(const wchar_t* path, SettingsReport* report) {
    const char* keys[CheckedKeyCount];
    CheckedKeys(keys);
    int values[CheckedKeyCount];
    ReadSettingIntsAt(path, keys, CheckedKeyCount, values);
    for (int pair = 1; pair <= 4; ++pair) {
        for (HotkeyAction action : BothActions) {
            report->hotkeys[pair - 1][action] = values[CheckedHotkeyIndex(pair, action)];
        }
        for (HandSide side : BothHands) {
            report->pairs[pair - 1][side] =
                static_cast<FormId>(values[CheckedPairKeyIndex(pair, side)]);
        }
    }
}
