// The plugin's identity, its folder and the paths beside it, and bounded formatting.
#include "base/plugin_base.h"

#include "files/file_io.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#ifndef TANDREL_VERSION
#error "TANDREL_VERSION must be defined by the build"
#endif

const char PluginTitle[] = "Vexa]Tandrel";
const char PluginVersion[] = TANDREL_VERSION;

void DescribeItem(FormId id, char* text, size_t size) {
    if (id == 0) {
        FormatText(text, size, "empty");
    } else {
        FormatText(text, size, "item ID %08X", id);
    }
}

wchar_t PluginFolder[ModulePathCapacity] = L"";
// Whether PluginFolder names the plugin's folder.
static bool s_PluginFolderKnown = false;

// Each byte of ASCII is one UTF-16 unit.
bool WidenAscii(const char* text, wchar_t* wide, size_t size) {
    size_t length = strlen(text);
    if (length >= size) {
        return false;
    }
    for (size_t i = 0; i <= length; ++i) {
        wide[i] = static_cast<unsigned char>(text[i]);
    }
    return true;
}

bool PathBesideModule(const wchar_t* modulePath, const char* fileName, wchar_t* path, size_t size) {
    size_t folderLength = FolderPartLength(modulePath);
    if (folderLength >= size) {
        return false;
    }
    wmemcpy(path, modulePath, folderLength);
    return WidenAscii(fileName, path + folderLength, size - folderLength);
}

bool LocatePluginFolder(HMODULE module) {
    wchar_t modulePath[ModulePathCapacity];
    DWORD length = GetModuleFileNameW(module, modulePath, ModulePathCapacity);
    // A full buffer means the name was cut short: its directory part would name another folder.
    s_PluginFolderKnown = length > 0 && length < static_cast<DWORD>(ModulePathCapacity) &&
                          PathBesideModule(modulePath, "", PluginFolder, ModulePathCapacity);
    if (!s_PluginFolderKnown) {
        PluginFolder[0] = L'\0';
    }
    return s_PluginFolderKnown;
}

void ForgetPluginFolder() {
    s_PluginFolderKnown = false;
    PluginFolder[0] = L'\0';
}

bool PathBesidePlugin(const char* fileName, wchar_t* path, size_t size) {
    return s_PluginFolderKnown && PathBesideModule(PluginFolder, fileName, path, size);
}

void PathAsUtf8(const wchar_t* path, char* text, size_t size) {
    if (size == 0) {
        return;
    }
    // A final path's prefix means nothing to a player: \\?\C:\... is C:\..., \\?\UNC\... is \\...
    if (wcsncmp(path, L"\\\\?\\UNC\\", 8) == 0) {
        text[0] = '\\';
        PathAsUtf8(path + 7, text + 1, size - 1);
        return;
    }
    if (wcsncmp(path, L"\\\\?\\", 4) == 0) {
        path += 4;
    }
    int written =
        WideCharToMultiByte(CP_UTF8, 0, path, -1, text, static_cast<int>(size), NULL, NULL);
    if (written == 0) {
        // Too long for the buffer: a cut name, still ended.
        text[size - 1] = '\0';
        NoteTextCutShort();
    }
}

void FolderAsUtf8(const wchar_t* path, char* text, size_t size) {
    PathAsUtf8(path, text, size);
    // No byte of a UTF-8 sequence is a backslash.
    if (char* name = strrchr(text, '\\')) {
        *name = '\0';
    }
}
