// The settings file's writes, and a failed write in a player's words.
#include "settings/settings_write.h"

#include <stdio.h>

#include "base/plugin_base.h"

void DescribeFileWrite(const FileWrite& write, char* reason, size_t size) {
    char cause[64];
    DescribeFileError(write.error, cause, sizeof cause);
    char path[Utf8PathCapacity + 300];
    PathAsUtf8(write.path, path, sizeof path);
    switch (write.stage) {
    case FileWritten:
        snprintf(reason, size, "%s", "");
        break;
    case FileTemporaryNotMade:
        snprintf(reason, size, "no temporary file can be made beside it (%s)", cause);
        break;
    case FileTemporaryNotWritten:
        snprintf(reason, size, "its temporary file %s cannot be written (%s)", path, cause);
        break;
    case FileNotReplaced:
        snprintf(reason, size, "cannot be replaced (%s): is another program holding it?", cause);
        break;
    case FileNotOpened:
        snprintf(reason, size, "cannot be opened for writing (%s): is another program holding it?",
                 cause);
        break;
    case FileCopyNotMade:
        snprintf(reason, size,
                 "no safety copy of it can be made (%s), so it is not written in place", cause);
        break;
    case FileCopyNotWritten:
        snprintf(reason, size, "no safety copy of it can be written (%s), so it is left as it is",
                 cause);
        break;
    case FileNotWrittenInPlace:
        snprintf(reason, size, "cannot be written in place (%s); %s%s", cause,
                 write.oldTextBack ? "its old text is back"
                 : write.path[0]   ? "a copy of its old text is at "
                                   : "its old text could not be put back",
                 !write.oldTextBack && write.path[0] ? path : "");
        break;
    case FileNameTaken:
        snprintf(reason, size,
                 "the name is taken but opens no file (a link whose target is missing?), so "
                 "nothing is written");
        break;
    case FileNotCreated:
        snprintf(reason, size, "cannot be created (%s)", cause);
        break;
    case FileNotWrittenNew:
        snprintf(reason, size, "cannot be written (%s)", cause);
        break;
    }
}

bool PutSettingsText(const LoadedSettings& settings, const char* text, size_t length,
                     DWORD deadline, char* reason, size_t size) {
    FileWrite write = ReplaceFileText(SettingsTarget(settings), text, length, deadline);
    DescribeFileWrite(write, reason, size);
    return write.stage == FileWritten;
}

bool CreateSettingsText(const wchar_t* path, const char* text, size_t length, char* reason,
                        size_t size) {
    FileWrite write = CreateFileText(path, text, length);
    DescribeFileWrite(write, reason, size);
    return write.stage == FileWritten;
}
