// Whether a pair's slot line can take its entry, why not in a player's words, and what to do.
#include "settings/pair_slot_check.h"

#include <stdio.h>
#include <string.h>

void NotePairSlotLine(PairLines* lines, const ProfileLine& line) {
    for (int i = PairKeysAt; i < SettingsKeyCount; ++i) {
        const SettingsKey& key = SettingsKeys[i];
        bool& taken = lines->slotTaken[key.pair - 1][key.side];
        // The first thing on the slot line that is neither blank nor the key's own entry keeps
        // the writer off that line.
        if (!taken && line.fileLine == key.slotLine && line.kind != ProfileBlank &&
            !(line.kind == ProfileEntry && ProfileNameIs(line, key.name))) {
            taken = true;
            lines->slotOther[key.pair - 1][key.side] = line;
        }
    }
}

void KeepPairPlaces(const KeyPlace* places, PairLines* lines) {
    for (int i = 0; i < PairKeyCount; ++i) {
        const SettingsKey& key = SettingsKeys[PairKeysAt + i];
        lines->places[key.pair - 1][key.side] = places[i];
    }
}

static void NoteSlotLineOnWalk(void* context, const ProfileLine& line, bool /*inMain*/) {
    NotePairSlotLine(static_cast<PairLines*>(context), line);
}

void FindPairLines(const char* text, size_t length, PairLines* lines) {
    memset(lines, 0, sizeof *lines);
    const char* keys[PairKeyCount];
    SettingsKeyNames(PairKeysAt, PairKeyCount, keys);
    KeyPlace places[PairKeyCount];
    FindKeys(text, length, SettingsSection, keys, PairKeyCount, places, NoteSlotLineOnWalk, lines);
    KeepPairPlaces(places, lines);
}

SlotCheck JudgePairSlot(int pair, HandSide side, const PairLines& lines) {
    SlotCheck check = {};
    const KeyPlace& place = lines.places[pair - 1][side];
    check.slotLine = PairSlotLine(pair, side);
    check.place = place;
    check.shift = PairBlockShift(lines);
    if (check.shift != 0) {
        check.fault = SlotBlockMoved;
    } else if (lines.slotTaken[pair - 1][side]) {
        check.fault = SlotHoldsOtherText;
        check.other = lines.slotOther[pair - 1][side];
    } else if (place.mainLine < 0) {
        check.fault = SlotNoMainSection;
    } else if (check.slotLine < place.mainLine ||
               (place.mainEndLine >= 0 && check.slotLine >= place.mainEndLine)) {
        check.fault = SlotOutsideMain;
    } else if (place.readLine >= 0 && place.readLine != check.slotLine) {
        check.fault = SlotKeyElsewhere;
    } else {
        check.fault = SlotSound;
    }
    return check;
}

SlotCheck CheckPairSlot(const char* text, size_t length, int pair, HandSide side) {
    PairLines lines;
    FindPairLines(text, length, &lines);
    return JudgePairSlot(pair, side, lines);
}

int PairBlockShift(const PairLines& lines) {
    int shift = lines.places[0][HandLeft].readLine - PairSlotLine(1, HandLeft);
    for (int i = PairKeysAt; i < SettingsKeyCount; ++i) {
        const SettingsKey& key = SettingsKeys[i];
        const KeyPlace& place = lines.places[key.pair - 1][key.side];
        if (place.readLine < 0 || place.readLine - key.slotLine != shift) {
            return 0;
        }
    }
    return shift;
}

void DescribeSlotFault(const SlotCheck& check, const char* key, char* text, size_t size) {
    const KeyPlace& place = check.place;
    int line = check.slotLine + 1;
    switch (check.fault) {
    case SlotSound:
        snprintf(text, size, "%s", "");
        break;
    case SlotHoldsOtherText: {
        const char* what = check.other.kind == ProfileComment  ? "a comment"
                           : check.other.kind == ProfileHeader ? "a section header"
                                                               : "another entry";
        // A long line is cut short in the message; the file keeps it whole.
        int shown = check.other.textLength > 60 ? 60 : static_cast<int>(check.other.textLength);
        snprintf(text, size, "line %d, where %s belongs, holds %s: \"%.*s%s\"", line, key, what,
                 shown, check.other.text, check.other.textLength > 60 ? "..." : "");
        break;
    }
    case SlotNoMainSection:
        snprintf(text, size, "there is no [%s] section above line %d, where %s belongs",
                 SettingsSection, line, key);
        break;
    case SlotOutsideMain:
        if (check.slotLine < place.mainLine) {
            snprintf(text, size, "line %d, where %s belongs, lies above the [%s] header at line %d",
                     line, key, SettingsSection, place.mainLine + 1);
        } else {
            snprintf(text, size,
                     "line %d, where %s belongs, lies below the [%s] section, which another "
                     "header ends at line %d",
                     line, key, SettingsSection, place.mainEndLine + 1);
        }
        break;
    case SlotKeyElsewhere:
        if (place.readLine < check.slotLine) {
            snprintf(text, size,
                     "%s already stands at line %d, above line %d where it belongs, and that one "
                     "is what the game reads",
                     key, place.readLine + 1, line);
        } else {
            snprintf(text, size,
                     "%s stands at line %d, below line %d where it belongs: a pair stored at "
                     "line %d would leave it there twice",
                     key, place.readLine + 1, line, line);
        }
        break;
    case SlotBlockMoved:
        snprintf(text, size,
                 "the pair lines have moved: they start at line %d instead of %d, and a pair "
                 "stored there would break them apart (TandrelCheck.exe --repair puts them "
                 "back)",
                 PairBlockFirstLine() + check.shift, PairBlockFirstLine());
        break;
    }
}

void SlotAdvice(const SlotCheck& check, const char* key, char* text, size_t size) {
    int line = check.slotLine + 1;
    switch (check.fault) {
    case SlotHoldsOtherText:
        snprintf(text, size,
                 "make line %d hold %s alone: move what stands there to a line of its own", line,
                 key);
        break;
    case SlotOutsideMain:
        snprintf(text, size,
                 "the pair lines must lie in the [main] section: move the other section's header "
                 "below line %d, or [main] to the top (below a comment line)",
                 PairBlockLastLine());
        break;
    case SlotKeyElsewhere:
        // That line is the one the game reads: it moves, it is not deleted.
        if (check.place.readLine < check.slotLine) {
            snprintf(text, size,
                     "move that line down to line %d, in place of the %s line there: the plugin "
                     "stores the pair only at line %d",
                     line, key, line);
        } else {
            snprintf(text, size,
                     "move that line up to line %d: the plugin stores the pair only at line %d",
                     line, line);
        }
        break;
    case SlotBlockMoved:
        snprintf(text, size, "run TandrelCheck.exe --repair to put the pair lines back");
        break;
    case SlotNoMainSection:
        snprintf(text, size, "put the line [main] near the top, below a comment line");
        break;
    case SlotSound:
        snprintf(text, size, "%s", "");
        break;
    }
}
