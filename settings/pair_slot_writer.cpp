// Rewrites one pair line of the settings file. The file is the player's: every other line comes
// back byte for byte in its own encoding (line ends become CR LF), a line that holds anything of
// the player's is never overwritten, and a refused or failed write leaves the old file as it
// was.
#include "settings/pair_slot_writer.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "base/plugin_log.h"
#include "settings/pair_slot_check.h"
#include "settings/settings_load.h"
#include "settings/settings_reader.h"
#include "settings/settings_write.h"

static void ReportNotSaved(const char* key, const wchar_t* path, const char* format, ...)
    PRINTF_STYLE(3, 4);

static void ReportNotSaved(const char* key, const wchar_t* path, const char* format, ...) {
    char reason[MessageCapacity];
    FORMAT_ARGUMENTS(reason, format);
    char file[PathTextCapacity];
    PathAsUtf8(path, file, sizeof file);
    LogLine("%s not saved: %s: %s", key, file, reason);
}

// The store refused before anything was written: logged with its reason.
static PairStore RefuseStore(const char* key, const wchar_t* path, const char* format, ...)
    PRINTF_STYLE(3, 4);

static PairStore RefuseStore(const char* key, const wchar_t* path, const char* format, ...) {
    char reason[MessageCapacity];
    FORMAT_ARGUMENTS(reason, format);
    ReportNotSaved(key, path, "%s", reason);
    return PairRefused;
}

// The lines of text into out, each ending in CR LF, with the line at slot replaced by entry
// and empty lines added up to SettingsLineCount.
static void ComposeRewrite(const char* text, size_t length, int slot, const char* entry,
                           BoundedText* out) {
    size_t read = 0;
    FileLine line = {};
    for (int number = 0; number < SettingsLineCount || read < length; ++number) {
        if (!NextFileLine(text, length, &read, &line)) {
            line.length = 0;
        }
        if (number == slot) {
            AppendBytes(out, entry, strlen(entry));
        } else {
            AppendBytes(out, line.text, line.length);
        }
        AppendBytes(out, "\r\n", 2);
    }
}

// Whether a failed write's error is another program's hold.
static bool IsHold(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED;
}

// Loads the settings file for a rewrite; false, reported, when it cannot be had (held: another
// program holds it).
static bool LoadForRewrite(const wchar_t* path, const char* key, DWORD deadline,
                           LoadedSettings* settings, bool* held) {
    SettingsLoad load = LoadSettingsFile(path, deadline, settings);
    if (load == SettingsLoaded || load == SettingsMissing) {
        return true;
    }
    char failure[MessageCapacity];
    DescribeLoadFailure(load, settings->error, failure, sizeof failure);
    // A hold that outlasted the wait is another program's.
    *held = load == SettingsUnreadable &&
            (settings->error == ERROR_SHARING_VIOLATION || settings->error == ERROR_LOCK_VIOLATION);
    ReportNotSaved(key, path, "%s%s", failure, *held ? ": another program holds it" : "");
    return false;
}

// Why the entry must not be written into text, or an empty reason.
static void FindRefusal(const LoadedSettings& settings, const SlotCheck& check, const char* key,
                        char* reason, size_t size) {
    reason[0] = '\0';
    if (RewriteRefusal refusal = RefusalToRewrite(settings)) {
        FormatText(reason, size, "%s", DescribeRewriteRefusal(refusal));
    } else if (check.fault != SlotSound) {
        DescribeSlotFault(check, key, reason, size);
        AppendText(reason, size, "; the file is left as it is");
    }
}

// What a store is about: the file, the pair and hand, the entry and what the record calls it.
struct StoreJob {
    const wchar_t* path;
    int pair;
    HandSide side;
    const char* key;
    WriteIntent intent;
    DWORD deadline;
    KeptRecord* kept;
};

// The reader must now read what was stored; otherwise the old file goes back over the written
// bytes, as a write of its own.
static PairStore ConfirmStored(const StoreJob& job, const LoadedSettings& settings,
                               const char* written, size_t writtenLength, int32_t id) {
    int absent = static_cast<int>(static_cast<uint32_t>(id) + 1);
    int readBack = ReadSettingIntAt(job.path, SettingsSection, job.key, absent);
    if (readBack == id) {
        return PairStored;
    }
    char reason[MessageCapacity] = "";
    bool restored = false;
    if (settings.exists) {
        FileTarget target = SettingsTarget(settings, job.intent);
        target.kept = job.kept;
        target.oldBytes = written;
        target.oldLength = writtenLength;
        target.lastWrite = LookAtFile(settings.finalPath).lastWrite;
        // Putting the old file back is worth a wait of its own.
        restored = PutSettingsText(target, settings.bytes, settings.byteLength,
                                   PassingHoldDeadline(), reason, sizeof reason) == FileWritten;
    } else {
        restored = DeleteFileW(job.path) != FALSE;
    }
    ReportNotSaved(
        job.key, job.path, "the game would read %d there, not %d; %s%s", readBack,
        static_cast<int>(id),
        restored ? "the old file is back" : "the old file could not be put back: ", reason);
    return restored ? PairPutBack : PairNotPutBack;
}

// Writes the new text, in the file's own encoding, over the old file or as a new one, and reads
// it back: PairStored when it is stored, PairRefused when nothing was written, PairPutBack when
// the file may have been written and its old text is back. changed: the file was saved by
// another since it was loaded, and nothing was written.
static PairStore PutRewrite(const StoreJob& job, const LoadedSettings& settings,
                            const SettingsRewrite& rewrite, int32_t id, bool* changed, bool* held,
                            bool* inTheWay) {
    const char* bytes = NULL;
    size_t byteLength = 0;
    *changed = false;
    if (rewrite.text.cutShort) {
        return RefuseStore(job.key, job.path, "its new text does not fit the room made for it");
    }
    if (!EncodeSettingsRewrite(settings, rewrite, &bytes, &byteLength)) {
        return RefuseStore(job.key, job.path, "its new text cannot be encoded as UTF-16");
    }
    // A file the loader would refuse could take no pair again.
    if (byteLength > SettingsFileSizeLimit) {
        return RefuseStore(job.key, job.path,
                           "its new text would be larger than the %u MiB a settings file may "
                           "have, so it is left as it is",
                           SettingsFileSizeLimitMiB);
    }
    char failure[MessageCapacity] = "";
    DWORD lastError = 0;
    FileTarget target = SettingsTarget(settings, job.intent);
    target.kept = job.kept;
    FileWriteStage stage = settings.exists
                               ? PutSettingsText(target, bytes, byteLength, job.deadline, failure,
                                                 sizeof failure, &lastError)
                               : CreateSettingsText(job.path, job.intent, job.kept, bytes,
                                                    byteLength, failure, sizeof failure);
    // A name taken since the load is a file somebody made; a link whose target is missing
    // (which names no file) is not.
    FileFacts now = stage == FileNameTaken ? LookAtFile(job.path) : FileFacts{};
    *changed = stage == FileChangedSinceLoad ||
               (now.exists && !now.folder && !(now.attributes & FILE_ATTRIBUTE_REPARSE_POINT));
    if (stage == FileWritten) {
        return ConfirmStored(job, settings, bytes, byteLength, id);
    }
    // A replace or an open that another program refused past the wait.
    *held = (stage == FileNotReplaced || stage == FileNotOpened) && IsHold(lastError);
    *inTheWay = stage == FileRecordInTheWay;
    if (!*changed) {
        ReportNotSaved(job.key, job.path, "%s", failure);
    }
    bool nothingWritten = stage == FileRecordInTheWay || stage == FileRecordNotWritten || *changed;
    return nothingWritten ? PairRefused : PairPutBack;
}

// A file saved by another between a store's load and its write is loaded again, and the entry
// composed into it again, this many times in all before the store gives up.
static const int StoreAttempts = 3;

// One attempt: the file loaded, the slot line checked, the item named (once: *id), the rewrite
// composed and written. changed: the file was saved since it was loaded, and nothing written.
static PairStore TryStore(const StoreJob& job, ScriptObject item, FormIdLookup lookup, bool* asked,
                          int32_t* id, StoreTimes* times, bool* changed) {
    *changed = false;
    LoadedSettings settings;
    if (!LoadForRewrite(job.path, job.key, job.deadline, &settings, &times->heldByAnother)) {
        return PairRefused;
    }
    if (!*asked) {
        times->loaded = settings.lastWrite;
    }
    times->left = settings.lastWrite;
    // A new or empty file starts with the section header, or the reader would find nothing.
    static const char NewFileText[] = "[main]\r\n";
    const char* text = settings.length ? settings.text : NewFileText;
    size_t textLength = settings.length ? settings.length : sizeof NewFileText - 1;
    SlotCheck check = CheckPairSlot(text, textLength, job.pair, job.side);
    char reason[MessageCapacity];
    FindRefusal(settings, check, job.key, reason, sizeof reason);
    if (reason[0]) {
        FreeSettings(&settings);
        return RefuseStore(job.key, job.path, "%s", reason);
    }
    if (!*asked) {
        *id = static_cast<int32_t>(lookup(item));
        *asked = true;
    }
    char entry[NameCapacity];
    FormatText(entry, sizeof entry, "%s=%d", job.key, static_cast<int>(*id));
    SettingsRewrite rewrite;
    if (!MakeSettingsRewrite(settings, &rewrite)) {
        FreeSettings(&settings);
        return RefuseStore(job.key, job.path, "no memory to rewrite it");
    }
    ComposeRewrite(text, textLength, check.slotLine, entry, &rewrite.text);
    PairStore store = PutRewrite(job, settings, rewrite, *id, changed, &times->heldByAnother,
                                 &times->recordInTheWay);
    FreeSettingsRewrite(&rewrite);
    if (store == PairStored) {
        char shown[NameCapacity];
        DescribeItem(static_cast<FormId>(*id), shown, sizeof shown);
        LogLine("%s stored at line %d: pair %d equips %s in the %s hand", entry, check.slotLine + 1,
                job.pair, shown, job.side == HandLeft ? "left" : "right");
    }
    if (store != PairRefused || *changed) {
        times->after = LookAtFile(job.path);
        times->left = times->after.lastWrite;
    }
    FreeSettings(&settings);
    return store;
}

PairStore StorePairSlot(const wchar_t* path, ScriptObject item, int pair, HandSide side,
                        FormIdLookup lookup, DWORD deadline, StoreTimes* times, KeptRecord* kept) {
    StoreTimes ignored;
    times = times ? times : &ignored;
    memset(times, 0, sizeof *times);
    const char* key = PairKey(pair, side);
    if (!path) {
        return RefuseStore(key, SettingsFileNameW,
                           "the plugin's own path is unknown or longer than %d characters, so "
                           "the file has no folder",
                           ModulePathCapacity - 1);
    }
    StoreJob job = {path, pair, side, key, {IntentStore, pair}, deadline, kept};
    bool asked = false;
    int32_t id = 0;
    bool changed = false;
    PairStore store = PairRefused;
    for (int attempt = 0; attempt < StoreAttempts; ++attempt) {
        store = TryStore(job, item, lookup, &asked, &id, times, &changed);
        times->changedWhileStoring = times->changedWhileStoring || changed;
        if (!changed) {
            return store;
        }
        LogLine("%s: %s was saved by another program while the pair was stored: storing it "
                "into what was saved",
                key, SettingsFileName);
    }
    return RefuseStore(key, path,
                       "it was saved by another program each time the pair was stored, so it is "
                       "left as that program saved it");
}
