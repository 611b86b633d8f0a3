// What became of a write of the settings file that the game's end cut short, as a player reads
// it.
#include <stdio.h>
#include <string.h>

#include "diagnostics/diagnostics.h"
#include "files/store_record.h"
#include "settings/settings_file.h"
#include "settings/settings_write.h"

// "storing pair 2", "the repair of Tandrel.ini" ...: what the write was, as the sentence's
// subject.
static void DescribeWriteKind(const WriteIntent& intent, const char* name, char* text,
                              size_t size) {
    switch (intent.kind) {
    case IntentStore:
        FormatText(text, size, "storing pair %d", intent.number);
        break;
    case IntentRepair:
        FormatText(text, size, "the repair of %s", name);
        break;
    case IntentBackup:
        FormatText(text, size, "the backup the repair makes of %s", name);
        break;
    case IntentNew:
        FormatText(text, size, "writing a new %s", name);
        break;
    case IntentHotkey:
        FormatText(text, size, "setting a hotkey in %s", name);
        break;
    }
}

// What the player does to have what the write was for: "store pair 2 again".
static void DescribeRedo(const WriteIntent& intent, char* text, size_t size) {
    // Worded as a command without capital or full stop, because DescribeOutcome sets it inside a
    // sentence, after "so" or a semicolon.
    switch (intent.kind) {
    case IntentStore:
        FormatText(text, size, "store pair %d again", intent.number);
        break;
    // The backup is a step of the repair, so running the repair again makes both.
    case IntentRepair:
    case IntentBackup:
        FormatText(text, size, "run TandrelCheck.exe --repair again");
        break;
    case IntentNew:
        FormatText(text, size, "run TandrelCheck.exe --new again");
        break;
    case IntentHotkey:
        FormatText(text, size, "set that key again (TandrelCheck.exe --keys)");
        break;
    }
}

// The record's own words for what the recovery did, behind the lead; a few words for the game
// in summary where the player must look.
static void DescribeOutcome(const StoreRecoveryResult& result, const char* lead, const char* name,
                            char* text, size_t size, char* summary, size_t summarySize) {
    // Holds the full path for the long text; CutShortChangedSince later puts the bare file name
    // here for the summary.
    char copy[PathTextCapacity];
    PathAsUtf8(result.copy, copy, sizeof copy);
    char cause[CauseCapacity];
    DescribeFileError(result.error, cause, sizeof cause);
    char redo[MessageCapacity];
    DescribeRedo(result.intent, redo, sizeof redo);
    // What the player does, in the game's few words: store the pair again.
    char again[SummaryCapacity] = "";
    // Stays empty for a repair, a backup, a new file or a hotkey. The cases that print it then
    // leave the summary empty, which means no words for the game.
    if (result.intent.kind == IntentStore) {
        FormatText(again, sizeof again, "Pair %d was cut short: store it again",
                   result.intent.number);
    }
    switch (result.recovery) {
    case CutShortBeforeTheFile:
        // The file still has its old text, so doing the write again is all that is needed:
        // "storing pair 2 was cut short when the game ended, before it changed Tandrel.ini:
        // nothing was lost, so store pair 2 again".
        FormatText(text, size, "%s, before it changed %s: nothing was lost, so %s", lead, name,
                   redo);
        FormatText(summary, summarySize, "%s", again);
        break;
    case CutShortAfterTheFile:
        // A capture stores one hand after the other: the other may not have been reached.
        FormatText(text, size, "%s, after %s was written whole: nothing was lost", lead, name);
        // The write itself is complete here, so the advice is conditional and given for a stored
        // pair only; a finished repair or hotkey needs no second run.
        if (result.intent.kind == IntentStore) {
            AppendText(text, size, "; if pair %d does not equip both hands as you held them, %s",
                       result.intent.number, redo);
        }
        FormatText(summary, summarySize, "%s", again);
        break;
    case CutShortCopyPutBack:
        FormatText(text, size,
                   "%s, while %s was written: its old text is back from the safety copy, "
                   "so %s",
                   lead, name, redo);
        // Uses redo and not again, so this summary is filled for a repair or a hotkey too: the
        // file went back to its old text, and the player is told so whatever the write was.
        FormatText(summary, summarySize, "%s is back as before: %s", name, redo);
        break;
    case CutShortNewFileRemoved:
        FormatText(text, size, "%s, while it made %s: the half-written file is removed, so %s",
                   lead, name, redo);
        FormatText(summary, summarySize, "%s", again);
        break;
    case CutShortNoCopy:
        // No redo is offered: with old and new text possibly mixed, the file has to be looked at
        // before anything is written to it again.
        FormatText(
            text, size,
            "%s, while %s was written, and no safety copy holds its old text: it is left as it "
            "is, and part of it may be the new text's; run TandrelCheck.exe, which names what is "
            "wrong in it",
            lead, name);
        FormatText(summary, summarySize, "A store was cut short: check %s", name);
        break;
    case CutShortCopyNotPutBack:
        // The one outcome here that needs cause, and the full path of the copy, since the player
        // has to do the copying by hand.
        FormatText(text, size,
                   "%s, while %s was written; its old text is in %s, but it could not be put back "
                   "(%s): copy that file over %s",
                   lead, name, copy, cause, name);
        FormatText(summary, summarySize, "A store was cut short: see Tandrel.log");
        break;
    case CutShortChangedSince:
        FormatText(text, size,
                   "%s, and %s was saved since (edited, or copied in): it is kept as "
                   "it is",
                   lead, name);
        // An empty result.copy means that no copy was kept, and the sentence then leaves that part
        // out.
        if (result.copy[0]) {
            AppendText(text, size, "; its text from before is kept in %s", copy);
        }
        // Only a condition, because the version saved since may already contain what the write was
        // to bring.
        AppendText(text, size, "; %s if it is not in your file", redo);
        // The copy's name where the few words have room for it.
        PathAsUtf8(result.copy + FolderPartLength(result.copy), copy, sizeof copy);
        // Chooses among three summaries. A pair store without a copy names the pair to store
        // again; without a copy for other writes, or with names too long, it points to the log;
        // otherwise it names the copy.
        if (!result.copy[0] && again[0]) {
            FormatText(summary, summarySize, "%s is kept as you saved it: store pair %d again",
                       name, result.intent.number);
        } else if (!result.copy[0] || strlen(name) + strlen(copy) + 48 >= summarySize) {
            FormatText(summary, summarySize, "%s is kept as you saved it: see Tandrel.log", name);
        } else {
            // The fixed words here take 45 characters and the ending zero one more, which the 48
            // in the test covers. A name of 11 and a copy's name of 20 give 79, so summarySize
            // must be at least 80.
            FormatText(summary, summarySize, "%s is kept as you saved it; its old text is in %s",
                       name, copy);
        }
        break;
    case CutShortFileGone:
        FormatText(text, size, "%s, and %s was deleted since: no file is made in its place", lead,
                   name);
        // Without a copy there is nothing for the player to fetch, and the summary stays as empty
        // as the caller made it.
        if (result.copy[0]) {
            AppendText(text, size, "; its text from before is kept in %s", copy);
            FormatText(summary, summarySize,
                       "%s was deleted: its old text is kept, see Tandrel.log", name);
        }
        break;
    case CutShortFileHeld:
        // The summary stays empty: the player has nothing to do, as the next start tries again.
        FormatText(text, size,
                   "%s, and another program holds %s now: it is set right at the next start", lead,
                   name);
        break;
    case WriteDoneFilesCleared:
        // Does not use lead, which says that the write was cut short; this one had ended and only
        // its files were left over.
        FormatText(text, size,
                   "an earlier write of %s had ended but left files of its own beside "
                   "it: they are removed",
                   name);
        if (result.copy[0]) {
            AppendText(text, size, ", but for %s, which may hold more than the write put there",
                       copy);
        }
        return;
    // DescribeStoreRecovery answers these itself before it builds a lead, so they add nothing
    // here.
    case NoWriteCutShort:
    case RecordSetAside:
    case RecordNotSetAside:
    case WriteUnderWay:
    case RecordIsAFolder:
        return;
    }
}

// Turns a recovery's result into a long text and a few words for the game. False means that there
// was nothing to tell, and both are then empty. True with an empty summary means that the text is
// worth a line but the game need not show it.
bool DescribeStoreRecovery(const StoreRecoveryResult& result, const wchar_t* path,
                           RecoveryMoment moment, char* text, size_t size, char* summary,
                           size_t summarySize) {
    // The file the write was to: another file of the folder, where its record stood there.
    const wchar_t* target = result.target[0] ? result.target : path;
    char name[PathTextCapacity];
    PathAsUtf8(target + FolderPartLength(target), name, sizeof name);
    char kept[PathTextCapacity];
    PathAsUtf8(result.setAside, kept, sizeof kept);
    char cause[CauseCapacity];
    DescribeFileError(result.error, cause, sizeof cause);
    // Both are emptied before the switch, since several outcomes write no summary and the buffers
    // come from the caller with unknown content.
    FormatText(summary, summarySize, "%s", "");
    text[0] = '\0';
    switch (result.recovery) {
    case NoWriteCutShort:
        return false;
    // This and the next three outcomes concern the record itself or a write still going on, so
    // they return before a sentence about a cut-short write is built.
    case RecordSetAside:
        FormatText(text, size,
                   "Tandrel.store beside %s is no record of a write (%s): it is set aside as %s "
                   "(delete it if you like), and nothing else was changed",
                   name, result.damage, kept);
        return true;
    case RecordNotSetAside:
        FormatText(text, size,
                   "Tandrel.store beside %s is no record of a write (%s), and it could not be set "
                   "aside (%s): nothing else was changed; delete it",
                   name, result.damage, cause);
        return true;
    case WriteUnderWay:
        FormatText(text, size,
                   "another program writes %s right now (the game storing a pair, or "
                   "TandrelCheck.exe): nothing was changed",
                   name);
        return true;
    case RecordIsAFolder:
        // No few words for the game: the check says it as a must-fix, once.
        DescribeRecordFolder(name, text, size);
        return true;
    default:
        break;
    }
    // The sentence is built in steps: the kind of write gives "storing pair 2", the lead adds "was
    // cut short" and, at the start, "when the game ended", and DescribeOutcome adds what became of
    // the file.
    char what[MessageCapacity];
    DescribeWriteKind(result.intent, name, what, sizeof what);
    char lead[MessageCapacity];
    FormatText(lead, sizeof lead, "%s was cut short%s", what,
               moment == RecoveryAtStart ? " when the game ended" : "");
    DescribeOutcome(result, lead, name, text, size, summary, summarySize);
    return true;
}

// Does the recovery and describes it in one call, so it can change files on disk as well as fill
// the texts; the result is that of DescribeStoreRecovery.
bool RecoverSettingsFile(const wchar_t* path, RecoveryMoment moment, char* text, size_t size,
                         char* summary, size_t summarySize) {
    wchar_t finalPath[FinalPathCapacity];
    // The recovery gets the path with links resolved, so it works on the real file. The
    // description gets path as the caller gave it, which keeps the name the player knows unless
    // the result has a target of its own.
    FinalPathOfName(path, finalPath, FinalPathCapacity);
    return DescribeStoreRecovery(RecoverCutShortWrite(finalPath, SettingsBesideNames), path, moment,
                                 text, size, summary, summarySize);
}
