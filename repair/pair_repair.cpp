// The repair of pair lines that moved as one block, because lines above them were added or
// removed: the empty lines the check's plan names come or go, after a backup.
#include "repair/pair_repair.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "diagnostics/diagnostics.h"
#include "files/file_io.h"
#include "files/file_write.h"
#include "settings/pair_slot_check.h"
#include "settings/profile_lines.h"
#include "settings/settings_file.h"
#include "settings/settings_load.h"
#include "settings/settings_write.h"

// Tandrel.ini.bak, then .bak2 to .bak99.
const unsigned BackupNames = 99;
static void BackupName(const wchar_t* targetName, unsigned number, wchar_t* name, size_t size) {
    if (number == 0) {
        swprintf(name, size, L"%ls.bak", targetName);
    } else {
        swprintf(name, size, L"%ls.bak%u", targetName, number + 1);
    }
}

// What the repair's writes are, as their records say.
static const WriteIntent RepairIntent = {IntentRepair, 0};

// A backup of the file's bytes beside it (beside a link's target); message names it.
bool WriteBackup(const LoadedSettings& settings, char* message, size_t size) {
    wchar_t backup[BesidePathCapacity] = L"";
    const NumberedNames backups = {BackupName, BackupNames};
    FileWrite write =
        WriteKeptCopy(SettingsTarget(settings, RepairIntent), backups, backup, BesidePathCapacity);
    char shown[PathTextCapacity];
    PathAsUtf8(backup, shown, sizeof shown);
    if (write.stage != FileWritten) {
        // The write's own words where it could not begin (a record in the way), else the cause.
        char reason[MessageCapacity];
        if (write.stage == FileRecordInTheWay) {
            DescribeFileWrite(write, reason, sizeof reason);
        } else {
            DescribeFileError(write.error, reason, sizeof reason);
        }
        FormatText(message, size, "no backup could be written (%s), so nothing changed", reason);
        return false;
    }
    FormatText(message, size, "the old file is kept as %s", shown);
    return true;
}

// Whether the repaired text is one the plugin stores in: every pair line on its slot line, and
// the file within the loader's limit; otherwise message says why not.
static bool StorableAfterRepair(const BoundedText& repaired, size_t byteLength, char* message,
                                size_t size) {
    if (repaired.cutShort || byteLength > SettingsFileSizeLimit) {
        FormatText(message, size,
                   "nothing was changed: the repaired file would be larger than the %u MiB a "
                   "settings file may have",
                   SettingsFileSizeLimitMiB);
        return false;
    }
    PairLines lines;
    FindPairLines(repaired.text, repaired.length, &lines);
    for (int pair = 1; pair <= PairCount; ++pair) {
        for (HandSide side : BothHands) {
            SlotCheck check = JudgePairSlot(pair, side, lines);
            if (check.fault != SlotSound) {
                char reason[MessageCapacity];
                DescribeSlotFault(check, PairKey(pair, side), reason, sizeof reason);
                FormatText(message, size,
                           "nothing was changed: after the repair %s; mend it by hand", reason);
                return false;
            }
        }
    }
    return true;
}

// The plan carried out into the room made for it: the backup first, then the repaired text in
// place of the file.
static RepairOutcome CarryOutInto(const LoadedSettings& settings, const PairBlockRepair& plan,
                                  SettingsRewrite* rewrite, char* message, size_t size) {
    BoundedText& repaired = rewrite->text;
    ComposePairBlockRepair(settings.text, settings.length, plan, &repaired);
    const char* bytes = NULL;
    size_t byteLength = 0;
    if (!repaired.cutShort && !EncodeSettingsRewrite(settings, *rewrite, &bytes, &byteLength)) {
        FormatText(message, size, "nothing was changed: the repaired text cannot be encoded");
        return RepairRefused;
    }
    if (!StorableAfterRepair(repaired, byteLength, message, size) ||
        !WriteBackup(settings, message, size)) {
        return RepairRefused;
    }
    char reason[MessageCapacity] = "";
    if (PutSettingsText(SettingsTarget(settings, RepairIntent), bytes, byteLength,
                        PassingHoldDeadline(), reason, sizeof reason) != FileWritten) {
        AppendText(message, size, "; the file could not be written: %s", reason);
        return RepairRefused;
    }
    // What changed first, then where the old file is.
    char kept[MessageCapacity];
    FormatText(kept, sizeof kept, "%s", message);
    DescribePairBlockRepaired(plan, message, size);
    AppendText(message, size, "; %s", kept);
    if (settings.crLineEnds) {
        AppendText(message, size, "; its lines, which ended in a CR alone, now end in CR LF");
    }
    return RepairDone;
}

static RepairOutcome CarryOut(const LoadedSettings& settings, const PairBlockRepair& plan,
                              char* message, size_t size) {
    SettingsRewrite rewrite;
    if (!MakeSettingsRewrite(settings, &rewrite)) {
        FormatText(message, size, "nothing was changed: no memory to repair it");
        return RepairRefused;
    }
    RepairOutcome outcome = CarryOutInto(settings, plan, &rewrite, message, size);
    FreeSettingsRewrite(&rewrite);
    return outcome;
}

RepairOutcome RepairPairBlock(const wchar_t* path, char* message, size_t size) {
    LoadedSettings settings;
    SettingsLoad load = LoadSettingsFile(path, PassingHoldDeadline(), &settings);
    RewriteRefusal refusal = load == SettingsLoaded ? RefusalToRewrite(settings) : RewriteAllowed;
    if (load != SettingsLoaded || refusal) {
        char failure[MessageCapacity];
        DescribeLoadFailure(load, settings.error, failure, sizeof failure);
        FormatText(message, size, "the file cannot be repaired: %s%s",
                   load == SettingsMissing    ? "there is no such file"
                   : load == SettingsIsFolder ? "that is "
                   : load == SettingsTooLarge ? "it is "
                   : load != SettingsLoaded   ? "it "
                                              : DescribeRewriteRefusal(refusal),
                   failure);
        FreeSettings(&settings);
        return RepairRefused;
    }
    PairLines lines;
    FindPairLines(settings.text, settings.length, &lines);
    lines.byteLength = settings.byteLength;
    lines.utf16 = settings.encoding == EncodingUtf16;
    PairBlockRepair plan = PlanPairBlockRepair(lines);
    RepairOutcome outcome = RepairRefused;
    if (!PairBlockOutOfPlace(plan.block)) {
        FormatText(message, size,
                   "the pair lines are not one block that moved, so nothing was changed: mend the "
                   "lines the check names by hand");
        outcome = RepairNotNeeded;
        for (int pair = 1; pair <= PairCount; ++pair) {
            for (HandSide side : BothHands) {
                outcome = lines.places[pair - 1][side].readLine == PairSlotLine(pair, side)
                              ? outcome
                              : RepairRefused;
            }
        }
        if (outcome == RepairNotNeeded) {
            FormatText(message, size, "the pair lines stand where they belong: nothing to repair");
        }
    } else if (!plan.repairable) {
        char advice[MessageCapacity];
        DescribePairBlock(plan, advice, sizeof advice);
        FormatText(message, size, "nothing was changed: %s", advice);
    } else {
        outcome = CarryOut(settings, plan, message, size);
    }
    FreeSettings(&settings);
    return outcome;
}
