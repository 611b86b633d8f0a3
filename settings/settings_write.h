// The settings file written through the file room, a failure put in a player's words once,
// here, from the stage where it stopped and its error.
#pragma once

#include <stddef.h>
#include <windows.h>

#include "files/file_write.h"
#include "settings/settings_load.h"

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
// SettingsTarget): FileWritten, else where it stopped, with the reason.
FileWriteStage PutSettingsText(const FileTarget& target, const char* text, size_t length,
                               DWORD deadline, char* reason, size_t size);
// Creates the settings file that did not exist with text (CreateFileText): FileWritten, else
// where it stopped, with the reason.
FileWriteStage CreateSettingsText(const wchar_t* path, WriteIntent intent, const char* text,
                                  size_t length, char* reason, size_t size);
