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

// Loads the settings file for a rewrite; false, reported, when it cannot be had.
static bool LoadForRewrite(const wchar_t* path, const char* key, DWORD deadline,
                           LoadedSettings* settings) {
    SettingsLoad load = LoadSettingsFile(path, LoadToRewrite, deadline, settings);
    if (load == SettingsLoaded || load == SettingsMissing) {
        return true;
    }
    char failure[MessageCapacity];
    DescribeLoadFailure(load, settings->error, failure, sizeof failure);
    // A hold that outlasted the wait is another program's.
    bool held = load == SettingsUnreadable && (settings->error == ERROR_SHARING_VIOLATION ||
                                               settings->error == ERROR_LOCK_VIOLATION);
    ReportNotSaved(key, path, "%s%s", failure, held ? ": another program holds it" : "");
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

// The reader must now read what was stored; otherwise the old file goes back.
static PairStore ConfirmStored(const wchar_t* path, const LoadedSettings& settings, const char* key,
                               int32_t id) {
    int absent = static_cast<int>(static_cast<uint32_t>(id) + 1);
    int readBack = ReadSettingIntAt(path, SettingsSection, key, absent);
    if (readBack == id) {
        return PairStored;
    }
    char reason[MessageCapacity] = "";
    // Putting the old file back is worth a wait of its own.
    bool restored = settings.exists ? PutSettingsText(settings, settings.bytes, settings.byteLength,
                                                      PassingHoldDeadline(), reason, sizeof reason)
                                    : DeleteFileW(path) != FALSE;
    ReportNotSaved(
        key, path, "the game would read %d there, not %d; %s%s", readBack, static_cast<int>(id),
        restored ? "the old file is back" : "the old file could not be put back: ", reason);
    return restored ? PairPutBack : PairNotPutBack;
}

// Writes the new text, in the file's own encoding, over the old file or as a new one:
// PairStored when it is written, PairRefused when nothing was, PairPutBack when the file may
// have been written and its old text is back.
static PairStore PutRewrite(const wchar_t* path, const LoadedSettings& settings, const char* key,
                            const BoundedText& rewrite, DWORD deadline) {
    const char* bytes = NULL;
    size_t byteLength = 0;
    if (rewrite.cutShort) {
        return RefuseStore(key, path, "its new text does not fit the room made for it");
    }
    if (!EncodeSettingsText(settings, rewrite.text, rewrite.length, &bytes, &byteLength)) {
        return RefuseStore(key, path, "its new text cannot be encoded as UTF-16");
    }
    // A file the loader would refuse could take no pair again.
    if (byteLength > SettingsFileSizeLimit) {
        return RefuseStore(key, path,
                           "its new text would be larger than the %u MiB a settings file may "
                           "have, so it is left as it is",
                           SettingsFileSizeLimitMiB);
    }
    char failure[MessageCapacity] = "";
    bool written =
        settings.exists
            ? PutSettingsText(settings, bytes, byteLength, deadline, failure, sizeof failure)
            : CreateSettingsText(path, bytes, byteLength, failure, sizeof failure);
    if (!written) {
        ReportNotSaved(key, path, "%s", failure);
    }
    return written ? PairStored : PairPutBack;
}

PairStore StorePairSlot(const wchar_t* path, ScriptObject item, int pair, HandSide side,
                        FormIdLookup lookup, DWORD deadline, FILETIME* loadedWrite) {
    const char* key = PairKey(pair, side);
    if (!path) {
        return RefuseStore(key, SettingsFileNameW,
                           "the plugin's own path is unknown or longer than %d characters, so "
                           "the file has no folder",
                           ModulePathCapacity - 1);
    }
    LoadedSettings settings;
    if (!LoadForRewrite(path, key, deadline, &settings)) {
        return PairRefused;
    }
    if (loadedWrite) {
        *loadedWrite = settings.lastWrite;
    }
    // A new or empty file starts with the section header, or the reader would find nothing.
    static const char NewFileText[] = "[main]\r\n";
    const char* text = settings.length ? settings.text : NewFileText;
    size_t textLength = settings.length ? settings.length : sizeof NewFileText - 1;
    SlotCheck check = CheckPairSlot(text, textLength, pair, side);
    char reason[MessageCapacity];
    FindRefusal(settings, check, key, reason, sizeof reason);
    if (reason[0]) {
        FreeSettings(&settings);
        return RefuseStore(key, path, "%s", reason);
    }

    int32_t id = static_cast<int32_t>(lookup(item));
    char entry[64];
    FormatText(entry, sizeof entry, "%s=%d", key, static_cast<int>(id));
    BoundedText rewrite = {settings.rewrite, settings.rewriteRoom, 0, false};
    ComposeRewrite(text, textLength, check.slotLine, entry, &rewrite);
    PairStore store = PutRewrite(path, settings, key, rewrite, deadline);
    if (store == PairStored) {
        store = ConfirmStored(path, settings, key, id);
    }
    if (store == PairStored) {
        char item[NameCapacity];
        DescribeItem(static_cast<FormId>(id), item, sizeof item);
        LogLine("%s stored at line %d: pair %d equips %s in the %s hand", entry, check.slotLine + 1,
                pair, item, side == HandLeft ? "left" : "right");
    }
    FreeSettings(&settings);
    return store;
}
