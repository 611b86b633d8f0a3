// Whether a pair's slot line can take its entry, why not in a player's words, and what to do.
#include <stdio.h>

#include "settings/profile_lines.h"
#include "settings/settings_file.h"

// The first thing on a file line that is neither blank nor the key's own entry.
static bool OtherTextOnLine(const char* text, size_t length, int fileLine, const char* key,
                            ProfileLine* other) {
    ProfileCursor cursor = StartProfileWalk(text, length);
    for (ProfileLine line; NextProfileLine(&cursor, &line) && line.fileLine <= fileLine;) {
        if (line.fileLine == fileLine && line.kind != ProfileBlank &&
            !(line.kind == ProfileEntry && ProfileNameIs(line, key))) {
            *other = line;
            return true;
        }
    }
    return false;
}

SlotCheck CheckPairSlot(const char* text, size_t length, int pair, HandSide side) {
    const char* key = PairKey(pair, side);
    SlotCheck check = {};
    check.slotLine = PairSlotLine(pair, side);
    check.place = FindKey(text, length, key);
    const KeyPlace& place = check.place;
    if (OtherTextOnLine(text, length, check.slotLine, key, &check.other)) {
        check.fault = SlotHoldsOtherText;
    } else if (place.mainLine < 0) {
        check.fault = SlotNoMainSection;
    } else if (check.slotLine < place.mainLine ||
               (place.mainEndLine >= 0 && check.slotLine >= place.mainEndLine)) {
        check.fault = SlotOutsideMain;
    } else if (place.readLine >= 0 && place.readLine < check.slotLine) {
        check.fault = SlotKeyAbove;
    } else {
        check.fault = SlotSound;
    }
    return check;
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
    case SlotKeyAbove:
        snprintf(text, size,
                 "%s already stands at line %d, above line %d where it belongs, and that one is "
                 "what the game reads",
                 key, place.readLine + 1, line);
        break;
    }
}

const char* SlotAdvice(SlotFault fault) {
    switch (fault) {
    case SlotHoldsOtherText:
        return "lines above the pair lines were added or removed: add or remove as many empty "
               "lines so that the pair lines stand at lines 222 to 225 and 227 to 230";
    case SlotOutsideMain:
        return "the pair lines must lie in the [main] section: move the other section's header "
               "below line 230, or [main] to the top";
    case SlotKeyAbove:
        return "remove the higher line: the plugin stores the pair at its own line";
    default:
        return "";
    }
}
