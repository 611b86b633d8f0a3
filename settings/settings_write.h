// The settings file written through the file room, a failure put in a player's words once,
// here, from the stage where it stopped and its error.
#pragma once

#include <stddef.h>
#include <windows.h>

#include "base/words.h"
#include "files/file_write.h"
#include "settings/settings_load.h"

// The room a rewrite of the loaded file is composed in, made by whoever rewrites it: the new text,
// and for a UTF-16 file room for it in UTF-16. Each line may gain CR LF, empty lines may be added
// up to the slot lines (and, by a repair, above them), and a new entry (or, in a new file, the
// section header too) fits in the last 64 bytes; whatever is composed into it is bounded by it.
struct SettingsRewrite {
    char* block;      // the one allocation (FreeSettingsRewrite)
    BoundedText text; // the new text, as the loader's text is: UTF-8 for a UTF-16 file
    wchar_t* encoded; // for a UTF-16 file: room for the new text in UTF-16
    size_t encodedUnits;
};
// Makes the room for a rewrite of settings; false when there is no memory.
bool MakeSettingsRewrite(const LoadedSettings& settings, SettingsRewrite* rewrite);
void FreeSettingsRewrite(SettingsRewrite* rewrite);
// The composed text in the file's own encoding: UTF-16 for a UTF-16 file (whose text begins with
// the UTF-8 mark that becomes its FF FE), the text itself for an 8-bit one. False when it cannot
// be encoded.
bool EncodeSettingsRewrite(const LoadedSettings& settings, const SettingsRewrite& rewrite,
                           const char** bytes, size_t* byteLength);

// A folder of the record's name where a write keeps its record: "a folder named Tandrel.store
// stands beside NAME, ...: no pair can be stored until you delete that folder".
void DescribeRecordFolder(const char* name, char* text, size_t size);
// Why a write failed, as a player reads it after the file's name: "cannot be replaced (error
// 32): is another program holding it?".
void DescribeFileWrite(const FileWrite& write, char* reason, size_t size);
// Why the writer leaves the file as it is, after the file's name: "read-only, so it is left as
// it is"; empty for RewriteAllowed.
const char* DescribeRewriteRefusal(RewriteRefusal refusal);
// Why the loader gave no text, in the words every caller puts behind its subject ("Tandrel.ini
// is", "it"): "a folder, not a file", "cannot be read (error 32)", "larger than the 16 MiB a
// settings file may have", "cannot be read: no memory"; empty for a loaded or missing file.
void DescribeLoadFailure(SettingsLoad load, DWORD error, char* text, size_t size);
// Puts text in place of the existing settings file as the loader read it (ReplaceFileText, with
// SettingsTarget): FileWritten, else where it stopped, with the reason (and, where error is not
// NULL, the error).
FileWriteStage PutSettingsText(const FileTarget& target, const char* text, size_t length,
                               DWORD deadline, char* reason, size_t size, DWORD* error = NULL);
// Creates the settings file that did not exist with text (CreateFileText), with the writer's
// kept record or NULL: FileWritten, else where it stopped, with the reason.
FileWriteStage CreateSettingsText(const wchar_t* path, WriteIntent intent, KeptRecord* kept,
                                  const char* text, size_t length, char* reason, size_t size);
