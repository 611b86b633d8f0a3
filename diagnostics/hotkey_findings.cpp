// Findings about the hotkeys: values players write for a key number that the reader does not
// read as they mean, mouse buttons and codes of no key, numbers outside 1 to 255, no hotkey at
// all, one key on several actions, and hotkeys standing twice or outside [main].
#include <stdio.h>

#include "diagnostics/check_parts.h"

// The key numbers on the keyboard's top row, for a code players meant as a digit.
static int TopRowKey(int digit) {
    return '0' + digit;
}

// The code 7 names no key at all.
const int UnassignedKeyCode = 7;
// Codes a player may write for the digits 1 to 7 that act wrongly as hotkeys: the left and
// right mouse buttons (every attack or block would act), Control-Break, and no key.
static bool ActsWronglyAsHotkey(int code) {
    return code == VK_LBUTTON || code == VK_RBUTTON || code == VK_CANCEL ||
           code == UnassignedKeyCode;
}
// The middle and side mouse buttons: they act as the player pressed them, so worth a note.
static bool IsOtherMouseButton(int code) {
    return code == VK_MBUTTON || code == VK_XBUTTON1 || code == VK_XBUTTON2;
}
// How much of a value a finding quotes, and how much its summary does.
const int QuotedValueLength = 40;
const int SummaryValueLength = 12;

// Values players write for a key number that the reader does not read as they mean, and codes
// that act where no key is meant: the left and right mouse buttons (every attack or block
// would act) and codes of no key. The middle and side mouse buttons are worth a note only.
static void CheckHotkeyValues(const SettingsScan& scan, SettingsReport* report) {
    for (HotkeyAction action : BothActions) {
        for (int pair = 1; pair <= PairCount; ++pair) {
            const KeyPlace& place = scan.hotkeys[pair - 1][action];
            if (place.readLine < 0) {
                continue;
            }
            const char* key = HotkeyKey(action, pair);
            int read = report->hotkeys[pair - 1][action];
            ValueReading model = ReadValueAsReader(place.value, place.valueLength);
            int shown = static_cast<int>(place.valueLength > QuotedValueLength ? QuotedValueLength
                                                                               : place.valueLength);
            char name[32];
            VirtualKeyName(static_cast<uint8_t>(read), name, sizeof name);
            char summary[160];
            if (model.form == ValueNotANumber && read == 0) {
                int code = VirtualKeyCodeOf(place.value, place.valueLength);
                char fix[120];
                if (code) {
                    char codeName[32];
                    VirtualKeyName(static_cast<uint8_t>(code), codeName, sizeof codeName);
                    snprintf(fix, sizeof fix, "write %s=%d, the number of %s", key, code, codeName);
                    snprintf(summary, sizeof summary, "%s=%.*s is no key number: write %s=%d", key,
                             shown > SummaryValueLength ? SummaryValueLength : shown, place.value,
                             key, code);
                } else {
                    snprintf(fix, sizeof fix,
                             "write the key's number (Tandrel-readme.txt lists them)");
                    snprintf(summary, sizeof summary, "%s is no key number: write a number", key);
                }
                AddFinding(report, FindingMustFix, place.readLine + 1, summary,
                           "%s=%.*s is not a key number but a name, so that key is off: %s", key,
                           shown, place.value, fix);
            } else if (model.form == ValueWithBasePrefix) {
                AddFinding(report, FindingNote, place.readLine + 1, "",
                           "%s=%.*s is read here as %d (%s), but not every settings reader reads "
                           "a number with a prefix: write the plain number, %s=%d",
                           key, shown, place.value, read, name, key, read);
            } else if (ActsWronglyAsHotkey(read)) {
                snprintf(summary, sizeof summary, "%s=%d is %s: write %s=%d for the %d key", key,
                         read, read == UnassignedKeyCode ? "no key" : name, key, TopRowKey(read),
                         read);
                AddFinding(report, FindingMustFix, place.readLine + 1, summary,
                           "%s=%d is %s, not the %d key%s: for the %d key on the keyboard's top "
                           "row write %s=%d",
                           key, read, name, read,
                           read == VK_LBUTTON   ? ", so every attack click acts on it"
                           : read == VK_RBUTTON ? ", so every block acts on it"
                                                : "",
                           read, key, TopRowKey(read));
            } else if (IsOtherMouseButton(read)) {
                AddFinding(report, FindingNote, place.readLine + 1, "",
                           "%s=%d is %s, not the %d key: for the %d key on the keyboard's top "
                           "row write %s=%d",
                           key, read, name, read, read, key, TopRowKey(read));
            }
        }
    }
}

// A key number no hotkey uses, to offer for one that shares its key: the numpad first, then
// the function keys from F5.
static int FreeKey(const SettingsReport& report, char* name, size_t size) {
    static const int Candidates[] = {96,  97,  98,  99,  100, 101, 102, 103, 104,
                                     105, 116, 117, 118, 119, 120, 121, 122, 123};
    for (int candidate : Candidates) {
        bool used = false;
        for (int pair = 1; pair <= PairCount; ++pair) {
            for (HotkeyAction action : BothActions) {
                used = used || static_cast<uint8_t>(report.hotkeys[pair - 1][action]) == candidate;
            }
        }
        if (!used) {
            VirtualKeyName(static_cast<uint8_t>(candidate), name, size);
            return candidate;
        }
    }
    snprintf(name, size, "no key");
    return 0;
}

// Hotkey actions in the order the loop tests them, for messages.
static const char* const ActionNames[2] = {"store pair", "equip pair"};

// The same key on several actions: every equip acts when it is held, but of the store keys
// only the first, as a pass stores one pair at most.
static void CheckSharedKeys(SettingsReport* report) {
    for (int first = 0; first < HotkeyKeyCount; ++first) {
        uint8_t code = static_cast<uint8_t>(report->hotkeys[first % PairCount][first / PairCount]);
        char keys[200] = "";
        char acts[200] = "";
        int sharing = 0;
        bool seenBefore = false;
        bool storeActs = false;
        for (int other = 0; other < HotkeyKeyCount; ++other) {
            HotkeyAction action = BothActions[other / PairCount];
            int pair = other % PairCount + 1;
            if (static_cast<uint8_t>(report->hotkeys[pair - 1][action]) != code) {
                continue;
            }
            seenBefore = seenBefore || other < first;
            AppendText(keys, sizeof keys, "%s%s", sharing++ ? " and " : "",
                       HotkeyKey(action, pair));
            if (action == HotkeyEquips || !storeActs) {
                AppendText(acts, sizeof acts, "%s%s %d", acts[0] ? ", then " : "",
                           ActionNames[action], pair);
                storeActs = storeActs || action == HotkeyStores;
            }
        }
        if (code != 0 && sharing > 1 && !seenBefore) {
            char name[32];
            VirtualKeyName(code, name, sizeof name);
            char freeName[32];
            int free = FreeKey(*report, freeName, sizeof freeName);
            char summary[160];
            snprintf(summary, sizeof summary, "%s share one key: set one to %d", keys, free);
            AddFinding(report, FindingMustFix, 0, summary,
                       "%s are %s %s (%d): holding it will %s: give each action a key of its "
                       "own, such as %s (%d), which no hotkey uses",
                       keys, sharing == 2 ? "both" : "all", name, code, acts, freeName, free);
        }
    }
}

// Hotkeys standing twice, or outside [main], are read otherwise than the player may think.
void CheckHotkeyPlaces(const SettingsScan& scan, SettingsReport* report) {
    for (int pair = 1; pair <= PairCount; ++pair) {
        for (HotkeyAction action : BothActions) {
            const char* key = HotkeyKey(action, pair);
            const KeyPlace& place = scan.hotkeys[pair - 1][action];
            NoteRepeatedKey(place, key, report);
            if (place.strayLine >= 0 && place.readLine < 0) {
                AddFinding(report, FindingNote, place.strayLine + 1, "",
                           "%s stands outside the [main] section, so the plugin does not read it",
                           key);
            }
        }
    }
}

void CheckHotkeys(const SettingsScan& scan, SettingsReport* report) {
    bool anySet = false;
    for (HotkeyAction action : BothActions) {
        for (int pair = 1; pair <= PairCount; ++pair) {
            int value = report->hotkeys[pair - 1][action];
            uint8_t code = static_cast<uint8_t>(value);
            anySet = anySet || code != 0;
            if (value != 0 && (value < 1 || value > 255)) {
                char name[32];
                VirtualKeyName(code, name, sizeof name);
                const char* key = HotkeyKey(action, pair);
                char summary[160];
                snprintf(summary, sizeof summary, "%s=%d acts as %s: write a number 1 to 255", key,
                         value, name);
                AddFinding(report, FindingMustFix, scan.hotkeys[pair - 1][action].readLine + 1,
                           summary,
                           "%s=%d is no key number from 1 to 255: only its low 8 bits act, so "
                           "it is %s (%d): write %s=%d for %s, or the number of the key you mean",
                           key, value, name, code, key, code, name);
            }
        }
    }
    if (!anySet) {
        AddFinding(report, FindingMustFix, 0, "No hotkey set: give pair1 to load4 key numbers",
                   "every hotkey (pair1 to pair4, load1 to load4) is 0 or missing, so no key "
                   "does anything: set them to key numbers (the shipped Tandrel.ini lists them)");
    }
    CheckHotkeyValues(scan, report);
    CheckSharedKeys(report);
}
