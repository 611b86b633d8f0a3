// Whether a pair's slot line can take its entry, why not in a player's words, and what to do.
#include "settings/pair_slot_check.h"

#include <stdio.h>
#include <string.h>

// Ends two of the pieces of advice in SlotAdvice. Slots are fixed line numbers, so deleting a line
// instead of emptying it would pull every pair line below it off its slot.
const char KeepTheLineWords[] =
    "(remove its text but keep the line, so the lines below keep their numbers)";

// Tests the faults in order and the first match wins, so a later branch may rely on the earlier
// ones having failed. pair counts from 1, while line numbers in the result count from 0. The text
// is not walked again here, so one PairLines can serve all eight keys.
SlotCheck JudgePairSlot(int pair, HandSide side, const PairLines& lines) {
    SlotCheck check = {};
    const KeyPlace& place = lines.places[pair - 1][side];
    check.slotLine = PairSlotLine(pair, side);
    check.place = place;
    check.plan = PlanPairBlockRepair(lines);
    bool pastMain = place.mainEndLine >= 0 && check.slotLine >= place.mainEndLine;
    // Must come first: when the block has shifted, a slot may hold its neighbour's entry, and the
    // tests below would blame that one line instead of the move.
    if (PairBlockOutOfPlace(check.plan.block)) {
        check.fault = SlotBlockMoved;
    } else if (pastMain && place.mainEndLine == place.mainAgainLine) {
        // [main] again: whatever stands on the slot line, that header hides it.
        check.fault = SlotOutsideMain;
    } else if (lines.slotTaken[pair - 1][side]) {
        check.fault = SlotHoldsOtherText;
        check.other = lines.slotOther[pair - 1][side];
    } else if (place.mainLine < 0) {
        check.fault = SlotNoMainSection;
    } else if (check.slotLine < place.mainLine || pastMain) {
        // A slot line equal to mainLine needs no test here, because the header on it already
        // counts as other text above.
        check.fault = SlotOutsideMain;
    } else if (place.readLine >= 0 && place.readLine != check.slotLine) {
        // A negative readLine means the key was not found; its blank slot inside [main] is then
        // sound, ready for a first entry.
        check.fault = SlotKeyElsewhere;
    } else {
        check.fault = SlotSound;
    }
    return check;
}

// Does a full walk for a single key. The plan in the result points into text (firstStray, for
// one), so text must outlive the result.
SlotCheck CheckPairSlot(const char* text, size_t length, int pair, HandSide side) {
    PairLines lines;
    FindPairLines(text, length, &lines);
    return JudgePairSlot(pair, side, lines);
}

void DescribeSlotFault(const SlotCheck& check, const char* key, char* text, size_t size) {
    const KeyPlace& place = check.place;
    int line = check.slotLine + 1;
    switch (check.fault) {
    case SlotSound:
        FormatText(text, size, "%s", "");
        break;
    case SlotHoldsOtherText: {
        const char* what = check.other.kind == ProfileComment  ? "a comment"
                           : check.other.kind == ProfileHeader ? "a section header"
                                                               : "another entry";
        // A long line is cut short in the message; the file keeps it whole.
        char quoted[QuotedLineCapacity];
        QuoteLine(check.other.text, check.other.textLength, quoted, sizeof quoted);
        FormatText(text, size, "line %d, where %s belongs, holds %s: \"%s\"", line, key, what,
                   quoted);
        break;
    }
    case SlotNoMainSection:
        FormatText(text, size, "there is no [%s] section above line %d, where %s belongs",
                   SettingsSection, line, key);
        break;
    case SlotOutsideMain:
        // JudgePairSlot sets this fault only for a slot above the header or past the section's
        // end, so once this test fails mainEndLine is a real line and can be printed.
        if (check.slotLine < place.mainLine) {
            FormatText(text, size,
                       "line %d, where %s belongs, lies above the [%s] header at line %d", line,
                       key, SettingsSection, place.mainLine + 1);
        } else if (place.mainEndLine == place.mainAgainLine) {
            FormatText(text, size,
                       "line %d is a second [%s] header: the game reads only the first [%s], which "
                       "it ends, so line %d, where %s belongs, is not read",
                       place.mainAgainLine + 1, SettingsSection, SettingsSection, line, key);
        } else {
            FormatText(text, size,
                       "line %d, where %s belongs, lies below the [%s] section, which another "
                       "header ends at line %d",
                       line, key, SettingsSection, place.mainEndLine + 1);
        }
        break;
    case SlotKeyElsewhere:
        // The two lines differ whenever this fault is set, so the other branch always means below.
        if (place.readLine < check.slotLine) {
            FormatText(text, size,
                       "%s already stands at line %d, above line %d where it belongs, and that one "
                       "is what the game reads",
                       key, place.readLine + 1, line);
        } else {
            FormatText(text, size,
                       "%s stands at line %d, below line %d where it belongs: a pair stored at "
                       "line %d would leave it there twice",
                       key, place.readLine + 1, line, line);
        }
        break;
    case SlotBlockMoved:
        DescribePairBlock(check.plan, text, size);
        break;
    }
}

// The remedy to go with DescribeSlotFault's message, chosen by the same fault.
void SlotAdvice(const SlotCheck& check, const char* key, char* text, size_t size) {
    int line = check.slotLine + 1;
    const KeyPlace& place = check.place;
    switch (check.fault) {
    case SlotHoldsOtherText:
        // Written over, not added: a line more would move every pair line below.
        FormatText(text, size,
                   "write %s=0 over line %d (to keep what stands there, copy it onto an empty "
                   "line above line %d first)",
                   key, line, PairBlockFirstLine() - 1);
        break;
    case SlotOutsideMain:
        // The >= 0 test matters when the slot lies above [main] and no header ends the section:
        // two equal negative values would otherwise pass for a second header.
        if (place.mainEndLine >= 0 && place.mainEndLine == place.mainAgainLine) {
            FormatText(text, size, "empty line %d, the second [%s] header %s",
                       place.mainAgainLine + 1, SettingsSection, KeepTheLineWords);
            break;
        }
        FormatText(text, size,
                   "the pair lines must lie in the [main] section: move the other section's header "
                   "below line %d, or [main] to the top (below a comment line)",
                   PairBlockLastLine());
        break;
    case SlotKeyElsewhere: {
        // That entry is the one the game reads: its value goes to the slot line, and its own
        // line is emptied, not deleted, so that no line below moves.
        char value[QuotedLineCapacity];
        QuoteLine(place.value, place.valueLength, value, sizeof value);
        FormatText(text, size, "write %s=%s over line %d, then empty line %d %s", key, value, line,
                   place.readLine + 1, KeepTheLineWords);
        break;
    }
    case SlotNoMainSection:
        FormatText(text, size, "put the line [main] near the top, below a comment line");
        break;
    case SlotBlockMoved:
    case SlotSound:
        // A moved block gets no advice here because DescribePairBlock already says what to do by
        // hand.
        FormatText(text, size, "%s", "");
        break;
    }
}
