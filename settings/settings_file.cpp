// The format's constants and where the settings file lives.
#include "settings/settings_file.h"

#include <stdio.h>
#include <string.h>

const char SettingsFileName[] = "Tandrel.ini";
const char SettingsSection[] = "main";

const char* const CaptureHotkeyKeys[4] = {"pair1", "pair2", "pair3", "pair4"};
const char* const RecallHotkeyKeys[4] = {"load1", "load2", "load3", "load4"};
const char* const PairLeftKeys[4] = {"pair1left", "pair2left", "pair3left", "pair4left"};
const char* const PairRightKeys[4] = {"pair1right", "pair2right", "pair3right", "pair4right"};

int PairSlotLine(int pair, HandSide side) {
    return (side == HandLeft ? LeftSlotBase : RightSlotBase) + pair;
}

bool PathBesideModule(const char* modulePath, const char* fileName, char* path, size_t size) {
    const char* lastBackslash = strrchr(modulePath, '\\');
    int directoryLength = lastBackslash ? static_cast<int>(lastBackslash - modulePath) + 1 : 0;
    int written = snprintf(path, size, "%.*s%s", directoryLength, modulePath, fileName);
    return written >= 0 && static_cast<size_t>(written) < size;
}

bool SettingsPath(const char* fileName, char* path, size_t size) {
    char modulePath[ModulePathCapacity];
    DWORD length = GetModuleFileNameA(PluginModule, modulePath, ModulePathCapacity);
    // A full buffer means the name was cut short: its directory part would name another folder.
    if (length == 0 || length >= static_cast<DWORD>(ModulePathCapacity)) {
        return false;
    }
    return PathBesideModule(modulePath, fileName, path, size);
}

int ReadSettingInt(const char* fileName, const char* section, const char* key, int defaultValue) {
    char path[ModulePathCapacity + 32];
    if (!SettingsPath(fileName, path, sizeof path)) {
        return defaultValue;
    }
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, path));
}
