// Findings about the hotkeys: values players write for a key number that the reader does not
// read as they mean, mouse buttons and codes of no key, numbers outside 1 to 255, no hotkey at
// all, one key on several actions, and hotkeys standing twice or outside [main].
#include <stdio.h>
#include <string.h>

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
// The Windows keys and the menu key open the Start menu or a menu over the game.
static bool OpensAMenu(int code) {
    return code == VK_LWIN || code == VK_RWIN || code == VK_APPS;
}
// Esc opens the game's own menu: every press would also store or equip a pair.
static bool OpensTheGamesMenu(int code) {
    return code == VK_ESCAPE;
}
// Print Screen is Windows' own: it makes a screenshot or opens the snipping tool over the game.
static bool TakenByWindows(int code) {
    return code == VK_SNAPSHOT;
}
// The middle and side mouse buttons: they act as the player pressed them, so worth a note.
static bool IsOtherMouseButton(int code) {
    return code == VK_MBUTTON || code == VK_XBUTTON1 || code == VK_XBUTTON2;
}
// What a trap does in the game, after its name.
static const char* TrapEffect(int code) {
    return code == VK_LBUTTON        ? ", so every attack click acts on it"
           : code == VK_RBUTTON      ? ", so every block acts on it"
           : OpensAMenu(code)        ? ", which opens a menu of Windows over the game"
           : OpensTheGamesMenu(code) ? ", which opens the game's menu"
           : TakenByWindows(code)
               ? ", which Windows takes for a screenshot (or opens its snipping tool over the "
                 "game)"
           : code == VK_CANCEL ? ", as Ctrl+Break stops programs rather than being held"
                               : ", which no key on a keyboard gives";
}
static bool IsTrap(int code) {
    return ActsWronglyAsHotkey(code) || OpensAMenu(code) || OpensTheGamesMenu(code) ||
           TakenByWindows(code);
}

bool DescribeHotkeyTrap(int code, char* text, size_t size) {
    if (!IsTrap(code)) {
        FormatText(text, size, "%s", "");
        return false;
    }
    char name[NameCapacity];
    VirtualKeyName(static_cast<uint8_t>(code), name, sizeof name);
    FormatText(text, size, "%s (%d) would act wrongly as a hotkey%s", name, code, TrapEffect(code));
    return true;
}

// How much of a value a finding quotes, and how much its summary does.
const int QuotedValueLength = 40;
const int SummaryValueLength = 12;

// Whether a hotkey holds code.
static bool KeyInUse(const SettingsReport& report, int code) {
    for (HotkeyAction action : BothActions) {
        for (int pair = 1; pair <= PairCount; ++pair) {
            if (static_cast<uint8_t>(report.hotkeys[pair - 1][action]) == code) {
                return true;
            }
        }
    }
    return false;
}

// count key numbers no hotkey uses, to offer for keys that act wrongly or are shared, the
// numpad first, then the function keys from F5: "Numpad 0 (96) and Numpad 1 (97)". Returns the
// first.
static int FreeKeys(const SettingsReport& report, int count, char* text, size_t size) {
    static const int Candidates[] = {96,  97,  98,  99,  100, 101, 102, 103, 104,
                                     105, 116, 117, 118, 119, 120, 121, 122, 123};
    FormatText(text, size, "%s", "");
    int first = 0;
    int found = 0;
    for (int candidate : Candidates) {
        if (found == count || KeyInUse(report, candidate)) {
            continue;
        }
        char name[NameCapacity];
        VirtualKeyName(static_cast<uint8_t>(candidate), name, sizeof name);
        AppendText(text, size, "%s%s (%d)",
                   found == 0           ? ""
                   : found + 1 == count ? " and "
                                        : ", ",
                   name, candidate);
        first = first ? first : candidate;
        ++found;
    }
    return first;
}

// A hotkey's line as the finding quotes it: "pair1=0x1", its value cut at QuotedValueLength.
struct WrittenHotkey {
    const char* key;
    char quoted[QuotedValueLength + 40];
    char summaryQuoted[SummaryValueLength + 40]; // the key alone where the value is longer
    bool plain; // the value is the plain decimal number the reader reads
};

static WrittenHotkey Written(const char* key, const KeyPlace& place, int read) {
    WrittenHotkey written = {key, "", "", false};
    int shown = static_cast<int>(place.valueLength > QuotedValueLength ? QuotedValueLength
                                                                       : place.valueLength);
    FormatText(written.quoted, sizeof written.quoted, "%s=%.*s", key, shown, place.value);
    // A value cut short in the summary would misquote it: the key alone stands there.
    if (place.valueLength > static_cast<size_t>(SummaryValueLength)) {
        FormatText(written.summaryQuoted, sizeof written.summaryQuoted, "%s", key);
    } else {
        FormatText(written.summaryQuoted, sizeof written.summaryQuoted, "%s=%.*s", key, shown,
                   place.value);
    }
    char plain[NameCapacity];
    FormatText(plain, sizeof plain, "%d", read);
    written.plain =
        place.valueLength == strlen(plain) && memcmp(place.value, plain, strlen(plain)) == 0;
    return written;
}

// A code that acts wrongly as a hotkey, however the player wrote it.
static void CheckTrap(const WrittenHotkey& written, int line, int code, SettingsReport* report) {
    char name[NameCapacity];
    VirtualKeyName(static_cast<uint8_t>(code), name, sizeof name);
    char reads[NameCapacity];
    FormatText(reads, sizeof reads, written.plain ? " is" : " is read as %d,", code);
    char summary[MessageCapacity];
    // Players who write 1 to 7 mean the digit keys, unless that key is taken.
    if (ActsWronglyAsHotkey(code) && !KeyInUse(*report, TopRowKey(code))) {
        FormatText(summary, sizeof summary, "%s is %s: write %s=%d for the %d key",
                   written.summaryQuoted, code == UnassignedKeyCode ? "no key" : name, written.key,
                   TopRowKey(code), code);
        AddFinding(report, FindingMustFix, line, summary,
                   "%s%s %s, not the %d key%s: for the %d key on the keyboard's top row write "
                   "%s=%d",
                   written.quoted, reads, name, code, TrapEffect(code), code, written.key,
                   TopRowKey(code));
        return;
    }
    char others[MessageCapacity];
    int free = FreeKeys(*report, 1, others, sizeof others);
    FormatText(summary, sizeof summary, "%s is %s: write %s=%d", written.summaryQuoted,
               code == UnassignedKeyCode ? "no key" : name, written.key, free);
    AddFinding(report, FindingMustFix, line, summary,
               "%s%s %s%s: write the number of another key, such as %s, which no hotkey uses",
               written.quoted, reads, name, TrapEffect(code), others);
}

// A name written for a key: its number, or another key where that one would act wrongly.
static void CheckKeyName(const WrittenHotkey& written, const KeyPlace& place, int line,
                         SettingsReport* report) {
    int named = VirtualKeyCodeOf(place.value, place.valueLength);
    char codeName[NameCapacity];
    VirtualKeyName(static_cast<uint8_t>(named), codeName, sizeof codeName);
    char fix[MessageCapacity];
    char summary[MessageCapacity];
    if (named && !IsTrap(named)) {
        FormatText(fix, sizeof fix, "write %s=%d, the number of %s", written.key, named, codeName);
        FormatText(summary, sizeof summary, "%s is no key number: write %s=%d",
                   written.summaryQuoted, written.key, named);
    } else if (named) {
        char others[MessageCapacity];
        int free = FreeKeys(*report, 1, others, sizeof others);
        char trap[MessageCapacity];
        DescribeHotkeyTrap(named, trap, sizeof trap);
        FormatText(fix, sizeof fix,
                   "%s: write the number of another key, such as %s, which no hotkey uses", trap,
                   others);
        FormatText(summary, sizeof summary, "%s is no key number: write %s=%d",
                   written.summaryQuoted, written.key, free);
    } else {
        FormatText(fix, sizeof fix, "write the key's number (Tandrel-readme.txt lists them)");
        FormatText(summary, sizeof summary, "%s is no key number: write a number", written.key);
    }
    AddFinding(report, FindingMustFix, line, summary,
               "%s is not a key number but a name, so that key is off: %s", written.quoted, fix);
}

// Where the letters joined to a value's number begin ("102.5": at the dot); the value's length
// where the number ends it or a blank or a ';' follows it.
static size_t JoinedToTheNumber(const KeyPlace& place) {
    size_t at = place.valueLength > 0 && (place.value[0] == '-' || place.value[0] == '+') ? 1 : 0;
    while (at < place.valueLength && place.value[at] >= '0' && place.value[at] <= '9') {
        ++at;
    }
    bool joined = at < place.valueLength && place.value[at] != ' ' && place.value[at] != '\t' &&
                  place.value[at] != ';';
    return joined ? at : place.valueLength;
}

// What the reader reads for a hotkey against what the player wrote, whatever the spelling (hex,
// leading zeros, trailing letters, overflow): names, numbers outside 1 to 255, and codes that act
// where no key is meant are to be fixed; a prefix and the middle and side mouse buttons are
// worth a note.
static void CheckHotkeyValue(const SettingsScan& scan, int pair, HotkeyAction action,
                             SettingsReport* report) {
    const KeyPlace& place = scan.hotkeys[pair - 1][action];
    if (place.readLine < 0) {
        return;
    }
    const char* key = HotkeyKey(action, pair);
    int read = report->hotkeys[pair - 1][action];
    int code = static_cast<uint8_t>(read);
    int line = place.readLine + 1;
    WrittenHotkey written = Written(key, place, read);
    ValueReading model = ReadValueAsReader(place.value, place.valueLength);
    char name[NameCapacity];
    VirtualKeyName(static_cast<uint8_t>(code), name, sizeof name);
    if (model.form == ValueNotANumber && read == 0) {
        CheckKeyName(written, place, line, report);
    } else if (read != code) {
        char others[MessageCapacity];
        FreeKeys(*report, 1, others, sizeof others);
        char summary[MessageCapacity];
        FormatText(summary, sizeof summary, "%s acts as %s: write a number 1 to 255",
                   written.summaryQuoted, code == 0 ? "no key" : name);
        AddFinding(report, FindingMustFix, line, summary,
                   "%s is no key number from 1 to 255: the game takes 256 away from the number "
                   "it reads, or adds it, until it is one from 0 to 255 (it reads %d, which acts "
                   "as %d), so it is %s: write the number of the key you mean, such as %s, which "
                   "no hotkey uses",
                   written.quoted, read, code, code == 0 ? "no key" : name, others);
    } else if (IsTrap(code)) {
        CheckTrap(written, line, code, report);
    } else if (model.form == ValueWithBasePrefix) {
        AddFinding(report, FindingNote, line, "",
                   "%s is read here as %d (%s), but not every settings reader reads a number "
                   "with a prefix: write the plain number, %s=%d",
                   written.quoted, read, name, key, read);
    } else if (model.form == ValueDecimal && JoinedToTheNumber(place) < place.valueLength) {
        // "102.5": the reader stops at the dot; a blank or a ';' after the number is a note of
        // the player's own.
        char rest[QuotedLineCapacity];
        size_t at = JoinedToTheNumber(place);
        QuoteLine(place.value + at, place.valueLength - at, rest, sizeof rest);
        AddFinding(report, FindingNote, line, "",
                   "%s is read as %d (%s): the game reads the digits only up to the first other "
                   "letter and leaves \"%s\" out: write %s=%d",
                   written.quoted, read, name, rest, key, read);
    } else if (IsOtherMouseButton(code)) {
        AddFinding(report, FindingNote, line, "",
                   "%s is %s, not the %d key: for the %d key on the keyboard's top row write "
                   "%s=%d",
                   written.quoted, name, code, code, key, TopRowKey(code));
    }
}

static void CheckHotkeyValues(const SettingsScan& scan, SettingsReport* report) {
    for (HotkeyAction action : BothActions) {
        for (int pair = 1; pair <= PairCount; ++pair) {
            CheckHotkeyValue(scan, pair, action, report);
        }
    }
}

// Hotkey actions in the order the loop tests them, for messages.
static const char* const ActionNames[2] = {"store pair", "equip pair"};

// The same key on several actions: every equip acts when it is held, but of the store keys
// only the first, as a pass stores one pair at most.
static void CheckSharedKeys(SettingsReport* report) {
    for (int first = 0; first < HotkeyKeyCount; ++first) {
        uint8_t code = static_cast<uint8_t>(report->hotkeys[first % PairCount][first / PairCount]);
        char keys[MessageCapacity] = "";
        char acts[MessageCapacity] = "";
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
            char name[NameCapacity];
            VirtualKeyName(code, name, sizeof name);
            // Each action but one needs a key of its own.
            char others[MessageCapacity];
            int free = FreeKeys(*report, sharing - 1, others, sizeof others);
            char summary[MessageCapacity];
            if (sharing == 2) {
                FormatText(summary, sizeof summary, "%s share one key: set one to %d", keys, free);
            } else {
                FormatText(summary, sizeof summary, "%s share one key: give each its own", keys);
            }
            AddFinding(report, FindingMustFix, 0, summary,
                       "%s are %s %s (%d): holding it will %s: give each action a key of its "
                       "own, such as %s, which no hotkey uses",
                       keys, sharing == 2 ? "both" : "all", name, code, acts, others);
        }
    }
}

// Hotkeys standing twice, or outside [main], are read otherwise than the player may think.
void CheckHotkeyPlaces(const SettingsScan& scan, SettingsReport* report) {
    for (HotkeyAction action : BothActions) {
        for (int pair = 1; pair <= PairCount; ++pair) {
            const char* key = HotkeyKey(action, pair);
            const KeyPlace& place = scan.hotkeys[pair - 1][action];
            if (place.repeatLine >= 0) {
                // The player's edit of the second line would do nothing.
                char value[QuotedLineCapacity];
                QuoteLine(place.value, place.valueLength, value, sizeof value);
                char summary[MessageCapacity];
                FormatText(summary, sizeof summary, "%s stands twice: empty line %d", key,
                           place.repeatLine + 1);
                AddFinding(report, FindingMustFix, place.repeatLine + 1, summary,
                           "%s stands again here; the game reads only the first, at line %d "
                           "(%s=%s), so a change here does nothing: empty one of the two lines "
                           "%s",
                           key, place.readLine + 1, key, value, KeepTheLineWords);
            }
            if (place.strayLine >= 0 && place.readLine < 0) {
                AddFinding(report, FindingNote, place.strayLine + 1, "",
                           "%s stands outside the [main] section, so the plugin does not read it",
                           key);
            }
        }
    }
}

// A hotkey that stands nowhere: where its line belongs, the place the keys screen writes it.
static void NoteMissingHotkeys(const SettingsScan& scan, SettingsReport* report) {
    HotkeyRoom room = FindRoomForHotkey(scan.hotkeys, scan.pairs);
    if (room.below < 0) {
        return;
    }
    // A line below the new one goes first, so the line numbers said stay true.
    char keep[MessageCapacity] = "";
    if (room.emptyTaken >= 0) {
        FormatText(keep, sizeof keep, "delete the empty line %d (so the pair lines stay) and ",
                   room.emptyTaken + 1);
    } else if (room.firstPairLine >= 0) {
        FormatText(keep, sizeof keep,
                   "remove a line between line %d and line %d (so the pair lines stay) and ",
                   room.below + 1, room.firstPairLine + 1);
    }
    for (HotkeyAction action : BothActions) {
        for (int pair = 1; pair <= PairCount; ++pair) {
            const KeyPlace& place = scan.hotkeys[pair - 1][action];
            if (place.readLine >= 0 || place.strayLine >= 0) {
                continue;
            }
            const char* key = HotkeyKey(action, pair);
            AddFinding(report, FindingNote, 0, "",
                       "%s stands nowhere in [main], so no key %s pair %d: %sadd the line %s= "
                       "with a key number below line %d, or set it by pressing the key on "
                       "TandrelCheck.exe's keys screen",
                       key, action == HotkeyStores ? "stores" : "equips", pair, keep, key,
                       room.below + 1);
        }
    }
}

void CheckHotkeys(const SettingsScan& scan, SettingsReport* report) {
    bool anySet = false;
    for (HotkeyAction action : BothActions) {
        for (int pair = 1; pair <= PairCount; ++pair) {
            anySet = anySet || static_cast<uint8_t>(report->hotkeys[pair - 1][action]) != 0;
        }
    }
    if (!anySet) {
        AddFinding(report, FindingMustFix, 0, "No hotkey set: give pair1 to load4 key numbers",
                   "every hotkey (pair1 to pair4, load1 to load4) is 0 or missing, so no key "
                   "does anything: set them to key numbers (the shipped Tandrel.ini lists them)");
    }
    CheckHotkeyValues(scan, report);
    CheckSharedKeys(report);
    if (anySet) {
        NoteMissingHotkeys(scan, report);
    }
}
