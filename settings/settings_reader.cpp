// The reader: integer settings through the platform's profile reader, afresh at every call.
#include "settings/settings_reader.h"

#include <stdlib.h>
#include <string.h>

#include "base/plugin_base.h"
#include "settings/profile_lines.h"
#include "settings/settings_file.h"

int ReadSettingIntAt(const wchar_t* path, const char* section, const char* key, int defaultValue) {
    wchar_t sectionName[32];
    wchar_t keyName[32];
    if (!path || !WidenAscii(section, sectionName, 32) || !WidenAscii(key, keyName, 32)) {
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

// The entry's name and value as the reader gives them in a section ("name=value"), matched
// against an ASCII key as the reader matches names: any case, blanks around it dropped.
static bool EntryIsKey(const wchar_t* entry, const char* key, const wchar_t** value) {
    const wchar_t* equals = wcschr(entry, L'=');
    const wchar_t* end = equals ? equals : entry + wcslen(entry);
    while (*entry == L' ' || *entry == L'\t') {
        ++entry;
    }
    while (end > entry && (end[-1] == L' ' || end[-1] == L'\t')) {
        --end;
    }
    size_t length = strlen(key);
    if (static_cast<size_t>(end - entry) != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        wchar_t c = entry[i] >= L'A' && entry[i] <= L'Z' ? entry[i] - L'A' + L'a' : entry[i];
        if (c != static_cast<unsigned char>(key[i])) {
            return false;
        }
    }
    *value = equals ? equals + 1 : end;
    return true;
}

// Room for [main] as the reader gives it: its entries, not its comments.
const DWORD MainSectionCapacity = 32768;

void ReadSettingIntsAt(const wchar_t* path, const char* const* keys, int count, int* values) {
    wchar_t* section = static_cast<wchar_t*>(malloc(MainSectionCapacity * sizeof(wchar_t)));
    wchar_t sectionName[32];
    DWORD length = section && WidenAscii(SettingsSection, sectionName, 32)
                       ? GetPrivateProfileSectionW(sectionName, section, MainSectionCapacity, path)
                       : 0;
    // A section cut short, or none read, leaves each key to the reader itself.
    bool whole = section && length + 2 < MainSectionCapacity;
    for (int i = 0; i < count; ++i) {
        const wchar_t* value = NULL;
        for (const wchar_t* entry = section; whole && length && *entry;
             entry += wcslen(entry) + 1) {
            if (EntryIsKey(entry, keys[i], &value)) {
                break;
            }
        }
        char narrow[64] = "";
        int narrowLength =
            value ? WideCharToMultiByte(CP_UTF8, 0, value, -1, narrow, sizeof narrow, NULL, NULL)
                  : 1;
        // A value too long for narrow fails to convert, and narrow is then not ended.
        bool converted = narrowLength > 0;
        ValueReading reading = ReadValueAsReader(narrow, converted ? strlen(narrow) : 0);
        bool known = whole && converted && reading.sure;
        values[i] = known ? reading.value : ReadSettingIntAt(path, SettingsSection, keys[i], 0);
    }
    free(section);
}
