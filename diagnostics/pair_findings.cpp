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
