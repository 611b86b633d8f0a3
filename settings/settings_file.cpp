// The format's constants, where the settings file lives, and the reader.
#include "settings/settings_file.h"

#include <string.h>
#include <wchar.h>

const char SettingsFileName[] = "Tandrel.ini";
const char SettingsSection[] = "main";

const char* const CaptureHotkeyKeys[4] = {"pair1", "pair2", "pair3", "pair4"};
const char* const RecallHotkeyKeys[4] = {"load1", "load2", "load3", "load4"};
const char* const PairLeftKeys[4] = {"pair1left", "pair2left", "pair3left", "pair4left"};
const char* const PairRightKeys[4] = {"pair1right", "pair2right", "pair3right", "pair4right"};

wchar_t PluginFolder[ModulePathCapacity] = L"";
bool PluginFolderKnown = false;

const char* HotkeyKey(int kind, int index) {
    return kind == 0 ? CaptureHotkeyKeys[index] : RecallHotkeyKeys[index];
}

const char* PairKey(int pair, HandSide side) {
    return side == HandLeft ? PairLeftKeys[pair - 1] : PairRightKeys[pair - 1];
}

int PairSlotLine(int pair, HandSide side) {
    return (side == HandLeft ? LeftSlotBase : RightSlotBase) + pair;
}

// File, section and key names are ASCII: each byte is one UTF-16 unit.
static bool WidenAscii(const char* text, wchar_t* wide, size_t size) {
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
    const wchar_t* lastBackslash = wcsrchr(modulePath, L'\\');
    size_t folderLength = lastBackslash ? static_cast<size_t>(lastBackslash - modulePath) + 1 : 0;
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
    PluginFolderKnown = length > 0 && length < static_cast<DWORD>(ModulePathCapacity) &&
                        PathBesideModule(modulePath, "", PluginFolder, ModulePathCapacity);
    if (!PluginFolderKnown) {
        PluginFolder[0] = L'\0';
    }
    return PluginFolderKnown;
}

bool PathBesidePlugin(const char* fileName, wchar_t* path, size_t size) {
    return PluginFolderKnown && PathBesideModule(PluginFolder, fileName, path, size);
}

void PathAsUtf8(const wchar_t* path, char* text, size_t size) {
    if (size == 0) {
        return;
    }
    int written =
        WideCharToMultiByte(CP_UTF8, 0, path, -1, text, static_cast<int>(size), NULL, NULL);
    if (written == 0) {
        // Too long for the buffer: a cut name, still ended.
        text[size - 1] = '\0';
    }
}

int ReadSettingIntAt(const wchar_t* path, const char* section, const char* key, int defaultValue) {
    wchar_t sectionName[32];
    wchar_t keyName[32];
    if (!WidenAscii(section, sectionName, 32) || !WidenAscii(key, keyName, 32)) {
        return defaultValue;
    }
    return static_cast<int>(GetPrivateProfileIntW(sectionName, keyName, defaultValue, path));
}

int ReadSettingInt(const char* fileName, const char* section, const char* key, int defaultValue) {
    wchar_t path[PluginFilePathCapacity];
    if (!PathBesidePlugin(fileName, path, PluginFilePathCapacity)) {
        return defaultValue;
    }
    return ReadSettingIntAt(path, section, key, defaultValue);
}
