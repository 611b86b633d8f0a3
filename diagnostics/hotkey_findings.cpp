// Findings about the hotkeys: values players write for a key code that the reader does not read
// as they mean, codes outside 1 to 255, no hotkey at all, one key on several actions, and
// hotkeys standing twice or outside [main].
#include <stdio.h>

#include "diagnostics/check_parts.h"

// Values players write for a key code that the reader does not read as they mean.
static void CheckHotkeyValues(const SettingsScan& scan, SettingsReport* report) {
    for (HotkeyAction action : BothActions) {
        for (int pair = 1; pair <= 4; ++pair) {
            const KeyPlace& place = scan.hotkeys[pair - 1][action];
            if (place.readLine < 0) {
                continue;
            }
            const char* key = HotkeyKey(action, pair);
            int read = report->hotkeys[pair - 1][action];
            ValueReading model = ReadValueAsReader(place.value, place.valueLength);
            int shown = static_cast<int>(place.valueLength > 40 ? 40 : place.valueLength);
            char name[32];
            VirtualKeyName(static_cast<uint8_t>(read), name, sizeof name);
            if (model.form == ValueNotANumber && read == 0) {
                char summary[64];
                snprintf(summary, sizeof summary, "%s is not a key code", key);
                int code = VirtualKeyCodeOf(place.value, place.valueLength);
                char fix[120];
                if (code) {
                    char codeName[32];
                    VirtualKeyName(static_cast<uint8_t>(code), codeName, sizeof codeName);
                    snprintf(fix, sizeof fix, "write %s=%d, the code of %s", key, code, codeName);
                } else {
                    snprintf(fix, sizeof fix,
                             "write the key's code as a number (Tandrel-readme.txt lists them)");
                }
                AddFinding(report, FindingMustFix, place.readLine + 1, summary,
                           "%s=%.*s is not a key code but a name, so that key is off: %s", key,
                           shown, place.value, fix);
            } else if (model.form == ValueWithBasePrefix) {
                AddFinding(report, FindingNote, place.readLine + 1, "",
                           "%s=%.*s is read here as %d (%s), but settings readers differ on "
                           "numbers with a prefix: write %s=%d",
                           key, shown, place.value, read, name, key, read);
            } else if (read >= 1 && read <= 7) {
                AddFinding(report, FindingNote, place.readLine + 1, "",
                           "%s=%d is %s, not the %d key: for the %d key on the keyboard's top "
                           "row write %s=%d",
                           key, read, name, read, read, key, '0' + read);
            }
        }
    }
}

// Hotkey actions in the order the loop tests them, for messages.
static const char* const ActionNames[2] = {"store pair", "equip pair"};

// The same key on several actions: every equip acts when it is held, but of the store keys
// only the first, as a pass stores one pair at most.
static void NoteSharedKeys(SettingsReport* report) {
    for (int first = 0; first < 8; ++first) {
        uint8_t code = static_cast<uint8_t>(report->hotkeys[first % 4][first / 4]);
        char keys[200] = "";
        char acts[200] = "";
        int sharing = 0;
        bool seenBefore = false;
        bool storeActs = false;
        for (int other = 0; other < 8; ++other) {
            HotkeyAction action = BothActions[other / 4];
            int pair = other % 4 + 1;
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
            AddFinding(report, FindingNote, 0, "", "%s are %s %s (%d): holding it will %s", keys,
                       sharing == 2 ? "both" : "all", name, code, acts);
        }
    }
}

// Hotkeys standing twice, or outside [main], are read otherwise than the player may think.
void CheckHotkeyPlaces(const SettingsScan& scan, SettingsReport* report) {
    for (int pair = 1; pair <= 4; ++pair) {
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
        for (int pair = 1; pair <= 4; ++pair) {
            int value = report->hotkeys[pair - 1][action];
            uint8_t code = static_cast<uint8_t>(value);
            anySet = anySet || code != 0;
            if (value != 0 && (value < 1 || value > 255)) {
                char name[32];
                VirtualKeyName(code, name, sizeof name);
                AddFinding(report, FindingNote, scan.hotkeys[pair - 1][action].readLine + 1, "",
                           "%s=%d is no key code from 1 to 255: only its low 8 bits act, so "
                           "it is %s (%d)",
                           HotkeyKey(action, pair), value, name, code);
            }
        }
    }
    if (!anySet) {
        AddFinding(report, FindingMustFix, 0, "No hotkey set in Tandrel.ini",
                   "every hotkey (pair1 to pair4, load1 to load4) is 0 or missing, so no key "
                   "does anything: set them to key codes (the shipped Tandrel.ini lists them)");
    }
    CheckHotkeyValues(scan, report);
    NoteSharedKeys(report);
}
