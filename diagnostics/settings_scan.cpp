// The settings file's lines as the check needs them, from one walk, and what the real reader
// reads for the same keys.
#include <stdlib.h>
#include <string.h>

#include "diagnostics/check_parts.h"
#include "settings/settings_reader.h"

// Sees each line of the one walk: what stands on the slot lines, and the lines Windows' reader
// reads otherwise than Wine's.
static void ScanLine(void* context, const ProfileLine& line, bool inMain) {
    SettingsScan* scan = static_cast<SettingsScan*>(context);
    // Noted before any return below, so the pair lines are gathered from the whole walk, whether
    // or not the two readers differ on a line.
    NotePairSlotLine(&scan->pairs, line);
    bool opens = line.textLength > 0 && line.text[0] == '[';
    const char* firstClose =
        opens ? static_cast<const char*>(memchr(line.text, ']', line.textLength)) : NULL;
    ReaderDifference difference = {line, false, false};
    if (line.kind == ProfileHeader) {
        // The name as Windows takes it: up to the first ']'.
        const char* name = line.text + 1;
        // Relies on a header line having a ']' after its '['. For "[ main ] x]" the first ']'
        // leaves " main ", 6 characters, which the two loops trim to the 4 of "main".
        size_t nameLength = static_cast<size_t>(firstClose - name);
        while (nameLength > 0 && *name == ' ') {
            ++name;
            --nameLength;
        }
        while (nameLength > 0 && name[nameLength - 1] == ' ') {
            --nameLength;
        }
        // The lengths are compared first because _strnicmp looks at nameLength characters only:
        // "[ma]" or "[]" would otherwise pass for the section.
        difference.windowsMain = nameLength == strlen(SettingsSection) &&
                                 _strnicmp(name, SettingsSection, nameLength) == 0;
        // Both readers agree on whether this header opens the section, so there is no difference
        // to keep.
        if (difference.windowsMain == ProfileNameIs(line, SettingsSection)) {
            return;
        }
    } else if (!(opens && !firstClose && inMain)) {
        return;
    } else {
        // A line inside the section that starts with '[' and has no ']' at all; windowsMain stays
        // false for it.
        difference.unclosed = true;
    }
    // Differences past the capacity are dropped, so a full count means "at least this many".
    if (scan->differenceCount < ReaderDifferenceCapacity) {
        scan->differences[scan->differenceCount++] = difference;
    }
}

void ScanSettingsText(const char* text, size_t length, SettingsScan* scan) {
    memset(scan, 0, sizeof *scan);
    const char* keys[SettingsKeyCount];
    SettingsKeyNames(0, SettingsKeyCount, keys);
    KeyPlace places[SettingsKeyCount];
    FindKeys(text, length, SettingsSection, keys, SettingsKeyCount, places, ScanLine, scan);
    // places follows the order of SettingsKeys, whose first HotkeyKeyCount entries must be the
    // hotkeys, with the pair keys from PairKeysAt on. Pairs count from 1 and rows from 0: pair 2
    // goes to row 1.
    for (int i = 0; i < HotkeyKeyCount; ++i) {
        scan->hotkeys[SettingsKeys[i].pair - 1][SettingsKeys[i].action] = places[i];
    }
    KeepPairPlaces(places + PairKeysAt, text, length, &scan->pairs);
}

void FindSettingsPlaces(const char* text, size_t length, KeyPlace hotkeys[PairCount][2],
                        PairLines* pairs) {
    SettingsScan* scan = static_cast<SettingsScan*>(malloc(sizeof(SettingsScan)));
    // Bytes of 0xFF read as -1 in a signed line number, and a mainLine below 0 makes
    // FindRoomForHotkey return at once.
    if (!scan) {
        // Nothing found: a writer then refuses, as for a file without [main].
        memset(hotkeys, 0xFF, sizeof(KeyPlace) * PairCount * 2);
        memset(pairs, 0, sizeof *pairs);
        return;
    }
    ScanSettingsText(text, length, scan);
    // The size is taken from the scan's array, since hotkeys is a pointer here and its sizeof
    // would be a pointer's.
    memcpy(hotkeys, scan->hotkeys, sizeof scan->hotkeys);
    *pairs = scan->pairs;
    free(scan);
}

static bool IsBlankFileLine(const FileLine& line) {
    for (size_t i = 0; i < line.length; ++i) {
        if (line.text[i] != ' ' && line.text[i] != '\t') {
            return false;
        }
    }
    return true;
}

HotkeyRoom FindRoomForHotkey(const KeyPlace hotkeys[PairCount][2], const PairLines& pairs) {
    HotkeyRoom room = {hotkeys[0][0].mainLine, -1, -1};
    if (room.below < 0) {
        return room;
    }
    for (int pair = 1; pair <= PairCount; ++pair) {
        for (HotkeyAction action : BothActions) {
            int line = hotkeys[pair - 1][action].readLine;
            room.below = line > room.below ? line : room.below;
        }
    }
    // A second loop, because below must be final first: pair lines above the last hotkey do not
    // count.
    for (int pair = 1; pair <= PairCount; ++pair) {
        for (HandSide side : BothHands) {
            int line = pairs.places[pair - 1][side].readLine;
            if (line > room.below && (room.firstPairLine < 0 || line < room.firstPairLine)) {
                room.firstPairLine = line;
            }
        }
    }
    size_t at = 0;
    FileLine line = {};
    for (int number = 0; room.firstPairLine >= 0 && number < room.firstPairLine &&
                         NextFileLine(pairs.text, pairs.length, &at, &line);
         ++number) {
        // Later blank lines replace earlier ones, which leaves the one nearest the pair line.
        if (number > room.below && IsBlankFileLine(line)) {
            room.emptyTaken = number;
        }
    }
    return room;
}

void ReadCheckedValues(const wchar_t* path, SettingsReport* report) {
    const char* keys[SettingsKeyCount];
    SettingsKeyNames(0, SettingsKeyCount, keys);
    int values[SettingsKeyCount];
    ReadSettingIntsAt(path, keys, SettingsKeyCount, values);
    for (int i = 0; i < SettingsKeyCount; ++i) {
        const SettingsKey& key = SettingsKeys[i];
        if (key.isHotkey) {
            report->hotkeys[key.pair - 1][key.action] = values[i];
        } else {
            report->pairs[key.pair - 1][key.side] = static_cast<FormId>(values[i]);
        }
    }
}
