// The settings file's writes, and a failed write in a player's words.
#include "settings/settings_write.h"

#include <stdio.h>
#include <stdlib.h>

#include "base/plugin_base.h"
#include "settings/settings_file.h"

// Both rooms come from a single malloc, so one FreeSettingsRewrite releases everything. On failure
// only block is set (to NULL), so text and encoded must not be used, though freeing is still
// harmless.
bool MakeSettingsRewrite(const LoadedSettings& settings, SettingsRewrite* rewrite) {
    // A text of length bytes cannot have more lines than bytes, so two extra bytes are counted for
    // each byte and each slot line. For a 100-byte file this gives 100 + 2 * (100 +
    // SettingsLineCount) + 64, that is 364 + 2 * SettingsLineCount.
    size_t room = settings.length + 2 * (settings.length + SettingsLineCount) + 64;
    // UTF-8 never takes more UTF-16 units than it has bytes (one byte gives at most one unit, four
    // bytes give two), so room units hold any text composed here, with one to spare. Zero units
    // marks an 8-bit file.
    size_t units = settings.encoding == EncodingUtf16 ? room + 1 : 0;
    // The UTF-16 room first, aligned as malloc aligns.
    rewrite->block = static_cast<char*>(malloc(units * sizeof(wchar_t) + room));
    if (!rewrite->block) {
        return false;
    }
    rewrite->encoded = units ? reinterpret_cast<wchar_t*>(rewrite->block) : NULL;
    rewrite->encodedUnits = units;
    // The composed text lies behind the UTF-16 units; with none, it starts at the block itself.
    BoundedText text = {rewrite->block + units * sizeof(wchar_t), room, 0, false};
    rewrite->text = text;
    return true;
}

// Only block owns memory: text and encoded point into it and end with it. Clearing block makes a
// second call harmless, as free does nothing with NULL.
void FreeSettingsRewrite(SettingsRewrite* rewrite) {
    free(rewrite->block);
    rewrite->block = NULL;
    rewrite->encoded = NULL;
}

// The result is not a copy: bytes points into the rewrite's block, so it must be used before
// FreeSettingsRewrite.
bool EncodeSettingsRewrite(const LoadedSettings& settings, const SettingsRewrite& rewrite,
                           const char** bytes, size_t* byteLength) {
    *bytes = rewrite.text.text;
    *byteLength = rewrite.text.length;
    if (settings.encoding != EncodingUtf16) {
        return true;
    }
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail instead of being replaced by other
    // characters in the player's file. The length is passed explicitly, so no closing NUL is
    // written or counted. The mark EF BB BF followed by "a" is 4 bytes and becomes 2 units, FF FE
    // 61 00, so byteLength is 4.
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, rewrite.text.text,
                                    static_cast<int>(rewrite.text.length), rewrite.encoded,
                                    static_cast<int>(rewrite.encodedUnits));
    *bytes = reinterpret_cast<const char*>(rewrite.encoded);
    *byteLength = 2 * static_cast<size_t>(units);
    // The conversion returns 0 on failure, and also for an empty text; byteLength is then 0, and
    // the caller must not write the result.
    return units > 0;
}

void DescribeRecordFolder(const char* name, char* text, size_t size) {
    FormatText(text, size,
               "a folder named Tandrel.store stands beside %s, where the plugin keeps the record "
               "of a store in progress: no pair can be stored until you delete that folder",
               name);
}

// The switch has no default: a stage added to FileWriteStage needs a case here, or reason keeps
// whatever the caller had in it.
void DescribeFileWrite(const FileWrite& write, char* reason, size_t size) {
    char cause[CauseCapacity];
    DescribeFileError(write.error, cause, sizeof cause);
    char path[PathTextCapacity];
    PathAsUtf8(write.path, path, sizeof path);
    switch (write.stage) {
    case FileWritten:
        FormatText(reason, size, "%s", "");
        break;
    case FileTemporaryNotMade:
        FormatText(reason, size, "no temporary file can be made beside it (%s)", cause);
        break;
    // In this stage path names the temporary file; in FileNotWrittenInPlace it names the copy of
    // the old text.
    case FileTemporaryNotWritten:
        FormatText(reason, size, "its temporary file %s cannot be written (%s)", path, cause);
        break;
    case FileNotReplaced:
        FormatText(reason, size, "cannot be replaced (%s): is another program holding it?", cause);
        break;
    case FileNotOpened:
        FormatText(reason, size,
                   "cannot be opened for writing (%s): is another program holding it?", cause);
        break;
    case FileCopyNotMade:
        FormatText(reason, size,
                   "no safety copy of it can be made (%s), so it is not written in place", cause);
        break;
    case FileCopyNotWritten:
        FormatText(reason, size, "no safety copy of it can be written (%s), so it is left as it is",
                   cause);
        break;
    // There are three outcomes: the old text was put back, it survives in a copy, or neither. The
    // path is appended only for the second, as in "...; a copy of its old text is at PATH";
    // otherwise the last argument is empty and adds nothing.
    case FileNotWrittenInPlace:
        FormatText(reason, size, "cannot be written in place (%s); %s%s", cause,
                   write.oldTextBack ? "its old text is back"
                   : write.path[0]   ? "a copy of its old text is at "
                                     : "its old text could not be put back",
                   !write.oldTextBack && write.path[0] ? path : "");
        break;
    case FileNameTaken:
        FormatText(reason, size,
                   "the name is taken but opens no file (a link whose target is missing?), so "
                   "nothing is written");
        break;
    case FileNotCreated:
        FormatText(reason, size, "cannot be created (%s)", cause);
        break;
    case FileNotWrittenNew:
        FormatText(reason, size, "cannot be written (%s)", cause);
        break;
    // The error code selects the advice here and is not shown: a folder must be deleted, a sharing
    // violation passes by itself, and any other code means an unresolved record.
    case FileRecordInTheWay:
        if (write.error == ERROR_DIRECTORY) {
            DescribeRecordFolder("it", reason, size);
        } else if (write.error == ERROR_SHARING_VIOLATION) {
            FormatText(reason, size,
                       "another program writes it right now (the game storing a pair, or "
                       "TandrelCheck.exe): try again in a moment");
        } else {
            FormatText(reason, size,
                       "the record of an earlier store (Tandrel.store) is still beside it: it is "
                       "resolved first, or, where another program holds it, at the next start "
                       "of the game or by TandrelCheck.exe --repair");
        }
        break;
    case FileRecordNotWritten:
        if (write.error == ERROR_SHARING_VIOLATION) {
            FormatText(reason, size,
                       "a write in place needs its record Tandrel.store, which another program "
                       "holds, so it is left as it is: try again once it lets go");
        } else {
            FormatText(reason, size,
                       "a write in place needs its record Tandrel.store, which cannot be written "
                       "(%s), so it is left as it is",
                       cause);
        }
        break;
    case FileChangedSinceLoad:
        FormatText(reason, size,
                   "it was saved by another program while the pair was stored, so it is left as "
                   "that program saved it");
        break;
    }
}

// The texts are string literals, so the caller neither frees nor changes them. RewriteAllowed
// leaves the switch and reaches the empty text at the end.
const char* DescribeRewriteRefusal(RewriteRefusal refusal) {
    switch (refusal) {
    case RewriteAllowed:
        break;
    case RefusedBrokenUtf16:
        return "starts with the UTF-16 mark (FF FE) but is not UTF-16 text, so it is left as it "
               "is";
    case RefusedBigEndian:
        return "is saved as UTF-16 big-endian, which Windows does not read, so it is left as it "
               "is";
    case RefusedNotLineText:
        return "holds a NUL byte: it is not 8-bit text (saved as Unicode?), so it is left as it is";
    case RefusedReadOnly:
        return "read-only, so it is left as it is";
    }
    return "";
}

// The error matters only for SettingsUnreadable; the other outcomes ignore it.
void DescribeLoadFailure(SettingsLoad load, DWORD error, char* text, size_t size) {
    char cause[CauseCapacity];
    DescribeFileError(error, cause, sizeof cause);
    switch (load) {
    case SettingsLoaded:
    case SettingsMissing:
        FormatText(text, size, "%s", "");
        break;
    case SettingsIsFolder:
        FormatText(text, size, "a folder, not a file");
        break;
    case SettingsUnreadable:
        FormatText(text, size, "cannot be read (%s)", cause);
        break;
    case SettingsTooLarge:
        FormatText(text, size, "larger than the %u MiB a settings file may have",
                   SettingsFileSizeLimitMiB);
        break;
    case SettingsNoMemory:
        FormatText(text, size, "cannot be read: no memory");
        break;
    }
}

// The reason is written after success too, as an empty text, so the caller must give room for it
// on each call and should judge by the returned stage.
FileWriteStage PutSettingsText(const FileTarget& target, const char* text, size_t length,
                               DWORD deadline, char* reason, size_t size, DWORD* error) {
    FileWrite write = ReplaceFileText(target, text, length, deadline);
    DescribeFileWrite(write, reason, size);
    if (error) {
        *error = write.error;
    }
    return write.stage;
}

FileWriteStage CreateSettingsText(const wchar_t* path, WriteIntent intent, KeptRecord* kept,
                                  const char* text, size_t length, char* reason, size_t size) {
    // The values are matched to FileTarget's fields by position, so a change to the order of those
    // fields must be followed here.
    FileTarget target = {path, &SettingsBesideNames, intent, 1, 0, NULL, 0, {0, 0}, kept};
    FileWrite write = CreateFileText(target, text, length);
    DescribeFileWrite(write, reason, size);
    return write.stage;
}
