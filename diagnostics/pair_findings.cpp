// Findings about the pair lines: a block of them that moved as one, with the plan that puts it
// back, or each slot line the writer refuses.
#include <stdio.h>

#include "diagnostics/check_parts.h"

// The lines above the block, as far as a repair looks.
const int RepairReach = 4096;

PairBlockRepair PlanPairBlockRepair(const char* text, size_t length, size_t byteLength, bool utf16,
                                    int shift) {
    PairBlockRepair plan = {};
    plan.shift = shift;
    int blockLine = PairSlotLine(1, HandLeft) + shift;
    if (shift == 0 || blockLine > RepairReach) {
        return plan;
    }
    bool empty[RepairReach] = {};
    bool comment[RepairReach] = {};
    size_t at = 0;
    FileLine line = {};
    for (int number = 0; number < blockLine && NextFileLine(text, length, &at, &line); ++number) {
        size_t start = 0;
        while (start < line.length && (line.text[start] == ' ' || line.text[start] == '\t')) {
            ++start;
        }
        empty[number] = line.length == 0;
        comment[number] = start < line.length && line.text[start] == ';';
    }
    // Comment lines right above the pair lines belong to them and move with them.
    plan.firstLine = blockLine;
    while (plan.firstLine > 0 && comment[plan.firstLine - 1]) {
        --plan.firstLine;
    }
    if (shift < 0) {
        // Each added line is at most a CR LF.
        size_t added = static_cast<size_t>(-shift) * 2 * (utf16 ? 2 : 1);
        plan.insertAt = plan.firstLine;
        plan.tooLarge = byteLength + added > SettingsFileSizeLimit;
        plan.possible = !plan.tooLarge;
        return plan;
    }
    for (int number = plan.firstLine - 1; number >= 0 && plan.removeCount < shift; --number) {
        if (empty[number] && plan.removeCount < PairBlockRemovable) {
            plan.removeLines[plan.removeCount++] = number;
        }
    }
    plan.possible = plan.removeCount == shift;
    return plan;
}

void DescribePairBlockShortfall(const PairBlockRepair& plan, char* text, size_t size) {
    if (plan.removeCount == 0) {
        snprintf(text, size, "no empty line stands above them to remove");
    } else {
        snprintf(text, size, "only %d empty line%s stand%s above them to remove, not %d",
                 plan.removeCount, plan.removeCount == 1 ? "" : "s",
                 plan.removeCount == 1 ? "s" : "", plan.shift);
    }
    AppendText(text, size,
               ", so move the pair lines and the comment lines right above them up by %d "
               "line%s",
               plan.shift, plan.shift == 1 ? "" : "s");
}

static void CheckShiftedBlock(const LoadedSettings& settings, int shift, SettingsReport* report) {
    PairBlockRepair plan = PlanPairBlockRepair(settings.text, settings.length, settings.byteLength,
                                               settings.encoding == EncodingUtf16, shift);
    int count = shift < 0 ? -shift : shift;
    char advice[300];
    if (shift < 0) {
        char tooLarge[100];
        snprintf(tooLarge, sizeof tooLarge,
                 " and make the file smaller elsewhere: it would grow past the %u MiB a settings "
                 "file may have",
                 SettingsFileSizeLimitMiB);
        snprintf(advice, sizeof advice, "add %d empty line%s above them%s", count,
                 count == 1 ? "" : "s", plan.tooLarge ? tooLarge : "");
    } else if (plan.possible) {
        snprintf(advice, sizeof advice, "remove %d empty line%s above them", count,
                 count == 1 ? "" : "s");
    } else {
        DescribePairBlockShortfall(plan, advice, sizeof advice);
    }
    AddFinding(report, FindingMustFix, PairBlockFirstLine() + shift,
               plan.possible ? "The pair lines moved: run TandrelCheck.exe --repair" : "",
               "the pair lines start at line %d instead of %d, so no pair can be stored: %s%s",
               PairBlockFirstLine() + shift, PairBlockFirstLine(), advice,
               plan.possible ? " (TandrelCheck.exe --repair does it for you)" : "");
}

void CheckPairSlots(const LoadedSettings& settings, const SettingsScan& scan,
                    SettingsReport* report) {
    int shift = PairBlockShift(scan.pairs);
    report->pairBlockShift = shift;
    if (shift != 0) {
        CheckShiftedBlock(settings, shift, report);
        return;
    }
    for (int pair = 1; pair <= PairCount; ++pair) {
        for (HandSide side : BothHands) {
            const char* key = PairKey(pair, side);
            SlotCheck check = JudgePairSlot(pair, side, scan.pairs);
            if (check.fault == SlotSound) {
                NoteRepeatedKey(check.place, key, report);
                continue;
            }
            char reason[300];
            DescribeSlotFault(check, key, reason, sizeof reason);
            char advice[200];
            SlotAdvice(check, key, advice, sizeof advice);
            char summary[160];
            snprintf(summary, sizeof summary, "Pair %d cannot be stored: mend line %d", pair,
                     check.slotLine + 1);
            AddFinding(report, FindingMustFix, check.slotLine + 1, summary,
                       "storing pair %d fails: %s; %s", pair, reason, advice);
        }
    }
}
