// The settings check: what a player must fix in Tandrel.ini, and what is worth knowing. It sees
// the file's lines as the writer does and reads values as the hotkeys do, so it cannot disagree
// with the plugin.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "diagnostics/check_parts.h"
#include "diagnostics/diagnostics.h"
#include "settings/profile_lines.h"
#include "settings/settings_file.h"

void AddFinding(SettingsReport* report, FindingSeverity severity, int line, const char* summary,
                const char* format, ...) {
    if (report->findingCount == SettingsFindingCapacity) {
        ++report->findingsLeftOut;
        return;
    }
    SettingsFinding& finding = report->findings[report->findingCount++];
    finding.severity = severity;
    finding.line = line;
    snprintf(finding.summary, sizeof finding.summary, "%s", summary);
    va_list args;
    va_start(args, format);
    FormatTextV(finding.text, sizeof finding.text, format, args);
    va_end(args);
}

// A Tandrel.ini where the game itself runs is one put in the wrong folder.
static bool SettingsFileInGameFolder(const wchar_t* path, char* found, size_t size) {
    wchar_t current[ModulePathCapacity];
    DWORD length = GetCurrentDirectoryW(ModulePathCapacity, current);
    if (length == 0 || length >= static_cast<DWORD>(ModulePathCapacity)) {
        return false;
    }
    wchar_t besideGame[PluginFilePathCapacity];
    swprintf(besideGame, PluginFilePathCapacity, L"%ls%ls%hs", current,
             current[length - 1] == L'\\' ? L"" : L"\\", SettingsFileName);
    PathAsUtf8(besideGame, found, size);
    return _wcsicmp(besideGame, path) != 0 &&
           GetFileAttributesW(besideGame) != INVALID_FILE_ATTRIBUTES;
}

static void CheckFileFound(const wchar_t* path, SettingsLoad load, const LoadedSettings& settings,
                           SettingsReport* report) {
    char file[Utf8PathCapacity];
    PathAsUtf8(path, file, sizeof file);
    char elsewhere[Utf8PathCapacity];
    switch (load) {
    case SettingsLoaded:
        report->found = true;
        break;
    case SettingsMissing:
        if (SettingsFileInGameFolder(path, elsewhere, sizeof elsewhere)) {
            AddFinding(report, FindingMustFix, 0, "No Tandrel.ini beside the plugin",
                       "no file %s; there is one at %s, but the plugin only reads the one beside "
                       "Tandrel.asi: move it there",
                       file, elsewhere);
        } else {
            AddFinding(report, FindingMustFix, 0, "No Tandrel.ini beside the plugin",
                       "no file %s: copy the Tandrel.ini that came with the plugin beside "
                       "Tandrel.asi",
                       file);
        }
        break;
    case SettingsIsFolder:
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini is a folder",
                   "%s is a folder, not a file: remove or rename that folder and copy the "
                   "Tandrel.ini that came with the plugin beside Tandrel.asi",
                   file);
        break;
    case SettingsUnreadable:
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini cannot be read",
                   "%s cannot be read (error %lu): is another program holding it open?", file,
                   settings.error);
        break;
    case SettingsTooLarge:
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini is too large",
                   "%s is larger than the 16 MiB a settings file may have: start again from the "
                   "Tandrel.ini that came with the plugin",
                   file);
        break;
    case SettingsNoMemory:
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini cannot be read", "no memory to read %s",
                   file);
        break;
    }
}

// What the folder lets the writer do, and what an interrupted store left there.
static void CheckFolder(const wchar_t* path, const LoadedSettings& settings,
                        SettingsReport* report) {
    const wchar_t* file = settings.exists ? settings.finalPath : path;
    wchar_t copy[FinalPathCapacity + 24];
    if (FindSafetyCopy(file, copy, FinalPathCapacity + 24)) {
        char copyText[Utf8PathCapacity + 300];
        PathAsUtf8(copy, copyText, sizeof copyText);
        AddFinding(report, FindingNote, 0, "",
                   "a copy of Tandrel.ini from an interrupted store is at %s: if Tandrel.ini has "
                   "lost pairs or lines, take them from the copy; then delete the copy",
                   copyText);
    }
    if (!FolderTakesNewFile(file)) {
        char folder[Utf8PathCapacity + 300];
        PathAsUtf8(file, folder, sizeof folder);
        if (char* name = strrchr(folder, '\\')) {
            *name = '\0';
        }
        AddFinding(report, FindingNote, 0, "The plugin folder takes no new file",
                   "no new file can be made in %s: no Tandrel.log can be written there, and pairs "
                   "are stored without a safety copy: allow creating files in that folder if you "
                   "can (its Properties, Security)",
                   folder);
    }
}

static void CheckRewritable(const LoadedSettings& settings, SettingsReport* report) {
    if (settings.encoding == EncodingBrokenUtf16) {
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini is not text",
                   "the file starts with the UTF-16 mark (FF FE) but is not UTF-16 text (it has "
                   "%s), so pairs cannot be stored in it: copy the Tandrel.ini that came with the "
                   "plugin over it and set your keys again",
                   settings.encodingFault);
    } else if (settings.encoding == EncodingUtf16BigEndian) {
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini is UTF-16 big-endian",
                   "the file is saved as UTF-16 big-endian: Wine reads it, Windows does not, "
                   "and pairs cannot be stored in it: open it in Notepad and save it with the "
                   "encoding ANSI or UTF-16 LE");
    } else if (!IsLineText(settings)) {
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini is not ANSI text",
                   "the file is not 8-bit text (it holds NUL bytes: saved as Unicode?), so pairs "
                   "cannot be stored in it: open it in Notepad and save it with the encoding "
                   "ANSI");
    } else if (RewriteRefusal(settings)) {
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini is read-only",
                   "the file is read-only, so pairs cannot be stored in it: clear Read-only in "
                   "its Properties");
    }
}

// Hotkey actions in the order the loop tests them, for messages.
static const char* const ActionNames[2] = {"store pair", "equip pair"};

// The same key on several actions: every recall acts when it is held, but of the pair keys
// only the first, as a pass captures one pair at most.
static void NoteSharedKeys(SettingsReport* report) {
    for (int first = 0; first < 8; ++first) {
        uint8_t code = static_cast<uint8_t>(report->hotkeys[first / 4][first % 4]);
        char keys[200] = "";
        char acts[200] = "";
        int sharing = 0;
        bool seenBefore = false;
        bool captureActs = false;
        for (int other = 0; other < 8; ++other) {
            HotkeyAction action = BothActions[other / 4];
            int pair = other % 4 + 1;
            if (static_cast<uint8_t>(report->hotkeys[action][pair - 1]) != code) {
                continue;
            }
            seenBefore = seenBefore || other < first;
            AppendText(keys, sizeof keys, "%s%s", sharing++ ? " and " : "",
                       HotkeyKey(action, pair));
            if (action == HotkeyEquips || !captureActs) {
                AppendText(acts, sizeof acts, "%s%s %d", acts[0] ? ", then " : "",
                           ActionNames[action], pair);
                captureActs = captureActs || action == HotkeyStores;
            }
        }
        if (code != 0 && sharing > 1 && !seenBefore) {
            char name[32];
            VirtualKeyName(code, name, sizeof name);
            AddFinding(report, FindingNote, 0, "", "%s are %s %s (%d): holding it will %s", keys,
                       sharing == 2 ? "both" : "all", name, code, acts);
        }
    }
}

static void CheckHotkeys(const char* text, size_t length, SettingsReport* report) {
    bool anySet = false;
    for (HotkeyAction action : BothActions) {
        for (int pair = 1; pair <= 4; ++pair) {
            int value = report->hotkeys[action][pair - 1];
            uint8_t code = static_cast<uint8_t>(value);
            anySet = anySet || code != 0;
            if (value != 0 && (value < 1 || value > 255)) {
                char name[32];
                VirtualKeyName(code, name, sizeof name);
                const char* key = HotkeyKey(action, pair);
                AddFinding(report, FindingNote, FindKey(text, length, key).readLine + 1, "",
                           "%s=%d is no key code from 1 to 255: only its low 8 bits act, so "
                           "it is %s (%d)",
                           key, value, name, code);
            }
        }
    }
    if (!anySet) {
        AddFinding(report, FindingMustFix, 0, "No hotkey set in Tandrel.ini",
                   "every hotkey (pair1 to pair4, load1 to load4) is 0 or missing, so no key "
                   "does anything: set them to key codes (the shipped Tandrel.ini lists them)");
    }
    NoteSharedKeys(report);
}

// A key that stands twice in [main]: the reader takes the first.
static void NoteRepeatedKey(const KeyPlace& place, const char* key, SettingsReport* report) {
    if (place.repeatLine >= 0) {
        AddFinding(report, FindingNote, place.repeatLine + 1, "",
                   "%s stands again here; only the first, at line %d, is read", key,
                   place.readLine + 1);
    }
}

static void CheckPairSlots(const char* text, size_t length, SettingsReport* report) {
    for (int pair = 1; pair <= 4; ++pair) {
        for (HandSide side : BothHands) {
            SlotCheck check = CheckPairSlot(text, length, pair, side);
            const char* key = PairKey(pair, side);
            if (check.fault == SlotSound) {
                NoteRepeatedKey(check.place, key, report);
                continue;
            }
            char reason[300];
            DescribeSlotFault(check, key, reason, sizeof reason);
            char summary[64];
            snprintf(summary, sizeof summary, "Pair %d cannot be stored", pair);
            AddFinding(report, FindingMustFix, check.slotLine + 1, summary,
                       "a capture of pair %d is not saved: %s; %s", pair, reason,
                       SlotAdvice(check.fault));
        }
    }
}

// Keys standing twice, or outside [main], are read otherwise than the player may think.
static void CheckHotkeyPlaces(const char* text, size_t length, SettingsReport* report) {
    for (int pair = 1; pair <= 4; ++pair) {
        for (HotkeyAction action : BothActions) {
            const char* key = HotkeyKey(action, pair);
            KeyPlace place = FindKey(text, length, key);
            NoteRepeatedKey(place, key, report);
            if (place.strayLine >= 0 && place.readLine < 0) {
                AddFinding(report, FindingNote, place.strayLine + 1, "",
                           "%s stands outside the [main] section, so the plugin does not read it",
                           key);
            }
        }
    }
}

static void ReadValues(const wchar_t* path, SettingsReport* report) {
    for (int pair = 1; pair <= 4; ++pair) {
        for (HotkeyAction action : BothActions) {
            report->hotkeys[action][pair - 1] =
                ReadSettingIntAt(path, SettingsSection, HotkeyKey(action, pair), 0);
        }
        for (HandSide side : BothHands) {
            report->pairs[pair - 1][side] = static_cast<FormId>(
                ReadSettingIntAt(path, SettingsSection, PairKey(pair, side), 0));
        }
    }
}

// Findings come roughly in the order a player should see them: the first one a player must
// fix is the one the game shows.
void CheckSettingsFile(const wchar_t* path, SettingsReport* report) {
    memset(report, 0, sizeof *report);
    ReadValues(path, report);
    LoadedSettings settings;
    SettingsLoad load = LoadSettingsFile(path, LoadToRead, &settings);
    CheckFileFound(path, load, settings, report);
    CheckFolder(path, settings, report);
    if (!report->found) {
        return;
    }
    const char* text = settings.block;
    size_t length = settings.length;
    bool eightBit = IsLineText(settings);
    bool hasMain = eightBit && FindKey(text, length, SettingsSection).mainLine >= 0;
    if (length == 0) {
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini is empty",
                   "the file is empty: copy the Tandrel.ini that came with the plugin over it");
    } else if (eightBit && !hasMain) {
        AddFinding(report, FindingMustFix, 0, "No [main] section in Tandrel.ini",
                   "the file has no [main] section, so the plugin reads nothing from it: put the "
                   "line [main] near its top, below a comment line");
    }
    CheckRewritable(settings, report);
    if (hasMain) {
        CheckReaderAgreement(settings, report);
        CheckHotkeys(text, length, report);
        CheckPairSlots(text, length, report);
        CheckHotkeyPlaces(text, length, report);
    }
    free(settings.block);
}

const SettingsFinding* FirstMustFix(const SettingsReport& report) {
    for (int i = 0; i < report.findingCount; ++i) {
        if (report.findings[i].severity == FindingMustFix) {
            return &report.findings[i];
        }
    }
    return NULL;
}
