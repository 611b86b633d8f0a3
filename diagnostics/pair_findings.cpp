// Findings about the pair lines: a block of them that moved as one, with the plan that puts it
// back, or each slot line the writer refuses, in the order of their lines.
#include <stdio.h>

#include "diagnostics/check_parts.h"

// A block out of place is one finding, in the words the writer gives for its refusal.
static void CheckBlockOutOfPlace(const PairBlockRepair& plan, SettingsReport* report) {
    char text[MessageCapacity];
    DescribePairBlock(plan, text, sizeof text);
    char summary[SummaryCapacity];
    SummarizePairBlock(plan, summary, sizeof summary);
    const PairBlock& block = plan.block;
    int line = block.strayCount > 0     ? block.runs[0].from + 1
               : block.missingCount > 0 ? block.missing[0].before + 1
                                        : PairBlockFirstLine() + block.shift;
    AddFinding(report, FindingMustFix, line, summary, "%s", text);
}

// A stored value as the player left it: a note after the number is lost at the next store, which
// writes the line anew, and a value that is no number equips nothing.
static void CheckPairValue(const KeyPlace& place, const char* key, int pair, HandSide side,
                           SettingsReport* report) {
    if (place.readLine < 0 || place.valueLength == 0) {
        return;
    }
    char value[QuotedLineCapacity];
    QuoteLine(place.value, place.valueLength, value, sizeof value);
    size_t at = place.value[0] == '-' || place.value[0] == '+' ? 1 : 0;
    size_t digits = at;
    while (digits < place.valueLength && place.value[digits] >= '0' && place.value[digits] <= '9') {
        ++digits;
    }
    const char* hand = side == HandLeft ? "left" : "right";
    if (ReadValueAsReader(place.value, place.valueLength).form == ValueWithBasePrefix) {
        return; // the reader's own finding, and a store writes it in decimal
    }
    if (digits == at) {
        AddFinding(report, FindingNote, place.readLine + 1, "",
                   "%s=%s is no item ID, so the %s hand of pair %d equips nothing: store the pair "
                   "again in the game, or write %s=0",
                   key, value, hand, pair, key);
    } else if (digits < place.valueLength) {
        size_t rest = digits;
        while (place.value[rest] == ' ' || place.value[rest] == '\t') {
            ++rest;
        }
        char after[QuotedLineCapacity];
        QuoteLine(place.value + rest, place.valueLength - rest, after, sizeof after);
        AddFinding(report, FindingNote, place.readLine + 1, "",
                   "%s=%s: the text after the number (\"%s\") is lost when pair %d is stored "
                   "again, since the plugin writes the line anew: to keep it, write it over an "
                   "empty line above line %d",
                   key, value, after, pair, PairBlockFirstLine() - 1);
    }
}

void CheckPairSlots(const LoadedSettings& settings, const SettingsScan& scan,
                    SettingsReport* report) {
    PairLines lines = scan.pairs;
    lines.byteLength = settings.byteLength;
    lines.utf16 = settings.encoding == EncodingUtf16;
    lines.fixed = RefusalToRewrite(settings) != RewriteAllowed;
    PairBlockRepair plan = PlanPairBlockRepair(lines);
    report->pairBlockOutOfPlace = PairBlockOutOfPlace(plan.block);
    report->pairBlockRepairable = report->pairBlockOutOfPlace && plan.repairable;
    if (report->pairBlockOutOfPlace) {
        CheckBlockOutOfPlace(plan, report);
        return;
    }
    // In the order of their lines: the left hands, then the right.
    for (HandSide side : BothHands) {
        for (int pair = 1; pair <= PairCount; ++pair) {
            const char* key = PairKey(pair, side);
            SlotCheck check = JudgePairSlot(pair, side, scan.pairs);
            if (check.fault == SlotSound) {
                CheckPairValue(check.place, key, pair, side, report);
                NoteRepeatedKey(check.place, key, report);
                continue;
            }
            char reason[MessageCapacity];
            DescribeSlotFault(check, key, reason, sizeof reason);
            char advice[MessageCapacity];
            SlotAdvice(check, key, advice, sizeof advice);
            char summary[MessageCapacity];
            FormatText(summary, sizeof summary, "Pair %d cannot be stored: mend line %d", pair,
                       check.slotLine + 1);
            AddFinding(report, FindingMustFix, check.slotLine + 1, summary,
                       "storing pair %d fails: %s; %s", pair, reason, advice);
        }
    }
}
