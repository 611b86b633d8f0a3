// The settings check: what a player must fix in Tandrel.ini, and what is worth knowing. It sees
// the file's lines as the writer does, in one walk, and reads values through the reader the
// hotkeys use, so it cannot disagree with the plugin.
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

// The folder part of path, as UTF-8 text.
static void FolderOf(const wchar_t* path, char* folder, size_t size) {
    PathAsUtf8(path, folder, size);
    if (char* name = strrchr(folder, '\\')) {
        *name = '\0';
    }
}

// A Tandrel.ini where the game itself runs is one put in the wrong folder.
static bool SettingsFileInGameFolder(const wchar_t* path, char* found, size_t size) {
    wchar_t current[ModulePathCapacity];
    DWORD length = GetCurrentDirectoryW(ModulePathCapacity, current);
    if (length == 0 || length >= static_cast<DWORD>(ModulePathCapacity)) {
        return false;
    }
    wchar_t besideGame[PluginFilePathCapacity];
    swprintf(besideGame, PluginFilePathCapacity, L"%ls%ls%ls", current,
             current[length - 1] == L'\\' ? L"" : L"\\", SettingsFileNameW);
    PathAsUtf8(besideGame, found, size);
    return _wcsicmp(besideGame, path) != 0 &&
           GetFileAttributesW(besideGame) != INVALID_FILE_ATTRIBUTES;
}

// Whether a file's name is one a player may have given Tandrel.ini by mistake: Windows hides
// known extensions (Tandrel.ini.txt looks like Tandrel.ini), and copies get numbers.
static bool IsNearSettingsName(const wchar_t* name) {
    wchar_t lower[MAX_PATH];
    wcsncpy(lower, name, MAX_PATH - 1);
    lower[MAX_PATH - 1] = L'\0';
    _wcslwr(lower);
    size_t length = wcslen(lower);
    bool iniOrTxt = length > 4 && (wcscmp(lower + length - 4, L".ini") == 0 ||
                                   wcscmp(lower + length - 4, L".txt") == 0);
    return wcsncmp(lower, L"tandrel", 7) == 0 && iniOrTxt && wcscmp(lower, L"tandrel.ini") != 0 &&
           wcscmp(lower, L"tandrel-readme.txt") != 0;
}

// A similar name of Tandrel.ini beside path; false for none.
static bool FindNearName(const wchar_t* path, wchar_t* name, size_t size) {
    wchar_t pattern[PluginFilePathCapacity + 8];
    const wchar_t* lastBackslash = wcsrchr(path, L'\\');
    size_t folderLength = lastBackslash ? static_cast<size_t>(lastBackslash - path) + 1 : 0;
    if (folderLength + 10 > PluginFilePathCapacity) {
        return false;
    }
    swprintf(pattern, PluginFilePathCapacity + 8, L"%.*lsTandrel*", static_cast<int>(folderLength),
             path);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    bool similar = false;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            similar = !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                      IsNearSettingsName(found.cFileName);
        } while (!similar && FindNextFileW(search, &found));
        FindClose(search);
    }
    if (similar) {
        wcsncpy(name, found.cFileName, size - 1);
        name[size - 1] = L'\0';
    }
    return similar;
}

static void CheckMissingFile(const wchar_t* path, const char* file, SettingsReport* report) {
    char elsewhere[Utf8PathCapacity];
    wchar_t similar[MAX_PATH];
    if (FindNearName(path, similar, MAX_PATH)) {
        char similarText[3 * MAX_PATH];
        PathAsUtf8(similar, similarText, sizeof similarText);
        char summary[64];
        snprintf(summary, sizeof summary, "Tandrel.ini is named %s", similarText);
        AddFinding(report, FindingMustFix, 0, summary,
                   "no file %s, but there is %s beside it: Windows hides known file extensions, "
                   "so it may look like Tandrel.ini: rename it to Tandrel.ini (in File Explorer, "
                   "View > Show > File name extensions shows the whole name)",
                   file, similarText);
    } else if (SettingsFileInGameFolder(path, elsewhere, sizeof elsewhere)) {
        AddFinding(report, FindingMustFix, 0, "No Tandrel.ini beside the plugin",
                   "no file %s; there is one at %s, but the plugin only reads the one beside "
                   "Tandrel.asi: move it there",
                   file, elsewhere);
    } else {
        AddFinding(report, FindingMustFix, 0, "No Tandrel.ini beside the plugin",
                   "no file %s: copy the Tandrel.ini that came with the plugin beside Tandrel.asi",
                   file);
    }
}

static void CheckFileFound(const wchar_t* path, SettingsLoad load, const LoadedSettings& settings,
                           SettingsReport* report) {
    char file[Utf8PathCapacity];
    PathAsUtf8(path, file, sizeof file);
    switch (load) {
    case SettingsLoaded:
        report->found = true;
        break;
    case SettingsMissing:
        CheckMissingFile(path, file, report);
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
        FolderOf(file, folder, sizeof folder);
        AddFinding(report, FindingNote, 0, "The plugin folder takes no new file",
                   "no new file can be made in %s: no Tandrel.log can be written there, and pairs "
                   "are stored without a safety copy: allow creating files in that folder if you "
                   "can (its Properties, Security)",
                   folder);
    }
}

// The reader opens files by a path of limited length; a longer one reads as no file.
static bool CheckReaderReachesFile(const wchar_t* path, SettingsReport* report) {
    bool anyRead = false;
    for (int i = 0; i < 8; ++i) {
        anyRead = anyRead || report->hotkeys[i / 4][i % 4] != 0;
    }
    // Another read of the whole file, only where nothing was read.
    wchar_t sections[8];
    if (anyRead || GetPrivateProfileSectionNamesW(sections, 8, path) > 0) {
        return true;
    }
    char file[Utf8PathCapacity];
    PathAsUtf8(path, file, sizeof file);
    if (wcslen(path) >= MAX_PATH) {
        AddFinding(report, FindingMustFix, 0, "The path to Tandrel.ini is too long",
                   "the path %s is too long (%u characters): the game's settings reader reads "
                   "no file by it: move the game or its plugin folder to a shorter path",
                   file, static_cast<unsigned>(wcslen(path)));
    } else {
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini cannot be read",
                   "the game's settings reader reads nothing from %s, though the file is there: "
                   "save it again in Notepad with the encoding ANSI",
                   file);
    }
    return false;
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

// The same key on several actions: every equip acts when it is held, but of the store keys
// only the first, as a pass stores one pair at most.
static void NoteSharedKeys(SettingsReport* report) {
    for (int first = 0; first < 8; ++first) {
        uint8_t code = static_cast<uint8_t>(report->hotkeys[first / 4][first % 4]);
        char keys[200] = "";
        char acts[200] = "";
        int sharing = 0;
        bool seenBefore = false;
        bool storeActs = false;
        for (int other = 0; other < 8; ++other) {
            HotkeyAction action = BothActions[other / 4];
            int pair = other % 4 + 1;
            if (static_cast<uint8_t>(report->hotkeys[action][pair - 1]) != code) {
                continue;
            }
            seenBefore = seenBefore || other < first;
            AppendText(keys, sizeof keys, "%s%s", sharing++ ? " and " : "",
                       HotkeyKey(action, pair));
            if (action == HotkeyEquips || !storeActs) {
                AppendText(acts, sizeof acts, "%s%s %d", acts[0] ? ", then " : "",
                           ActionNames[action], pair);
                storeActs = storeActs || action == HotkeyStores;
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

static void CheckHotkeys(const SettingsScan& scan, SettingsReport* report) {
    bool anySet = false;
    for (HotkeyAction action : BothActions) {
        for (int pair = 1; pair <= 4; ++pair) {
            int value = report->hotkeys[action][pair - 1];
            uint8_t code = static_cast<uint8_t>(value);
            anySet = anySet || code != 0;
            if (value != 0 && (value < 1 || value > 255)) {
                char name[32];
                VirtualKeyName(code, name, sizeof name);
                AddFinding(report, FindingNote, scan.hotkeys[action][pair - 1].readLine + 1, "",
                           "%s=%d is no key code from 1 to 255: only its low 8 bits act, so "
                           "it is %s (%d)",
                           HotkeyKey(action, pair), value, name, code);
            }
        }
    }
    if (!anySet) {
        AddFinding(report, FindingMustFix, 0, "No hotkey set in Tandrel.ini",
                   "every hotkey (pair1 to pair4, load1 to load4) is 0 or missing, so no key "
                   "does anything: set them to key codes (the shipped Tandrel.ini lists them)");
    }
    CheckHotkeyValues(scan, report);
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

static void CheckShiftedBlock(const LoadedSettings& settings, int shift, SettingsReport* report) {
    BlockRepair plan = PlanBlockRepair(settings.block, settings.length, shift);
    int count = shift < 0 ? -shift : shift;
    char advice[300];
    if (shift < 0) {
        snprintf(advice, sizeof advice, "add %d empty line%s above them", count,
                 count == 1 ? "" : "s");
    } else if (plan.possible) {
        snprintf(advice, sizeof advice, "remove %d empty line%s above them", count,
                 count == 1 ? "" : "s");
    } else {
        DescribeShortfall(plan, advice, sizeof advice);
    }
    AddFinding(report, FindingMustFix, PairSlotLine(1, HandLeft) + shift + 1,
               "The pair lines have moved",
               "the pair lines start at line %d instead of %d, so no pair can be stored: %s%s",
               PairSlotLine(1, HandLeft) + shift + 1, PairSlotLine(1, HandLeft) + 1, advice,
               shift > 0 && !plan.possible ? "" : " (TandrelCheck.exe --repair does it for you)");
}

static void CheckPairSlots(const LoadedSettings& settings, const SettingsScan& scan,
                           SettingsReport* report) {
    int shift = PairBlockShift(scan);
    report->pairBlockShift = shift;
    if (shift != 0) {
        CheckShiftedBlock(settings, shift, report);
        return;
    }
    for (int pair = 1; pair <= 4; ++pair) {
        for (HandSide side : BothHands) {
            const char* key = PairKey(pair, side);
            SlotCheck check = JudgePairSlot(
                pair, side, scan.pairs[pair - 1][side],
                scan.slotTaken[pair - 1][side] ? &scan.slotOther[pair - 1][side] : NULL);
            if (check.fault == SlotSound) {
                NoteRepeatedKey(check.place, key, report);
                continue;
            }
            char reason[300];
            DescribeSlotFault(check, key, reason, sizeof reason);
            char advice[200];
            SlotAdvice(check, key, advice, sizeof advice);
            char summary[64];
            snprintf(summary, sizeof summary, "Pair %d cannot be stored", pair);
            AddFinding(report, FindingMustFix, check.slotLine + 1, summary,
                       "storing pair %d fails: %s; %s", pair, reason, advice);
        }
    }
}

// Hotkeys standing twice, or outside [main], are read otherwise than the player may think.
static void CheckHotkeyPlaces(const SettingsScan& scan, SettingsReport* report) {
    for (int pair = 1; pair <= 4; ++pair) {
        for (HotkeyAction action : BothActions) {
            const char* key = HotkeyKey(action, pair);
            const KeyPlace& place = scan.hotkeys[action][pair - 1];
            NoteRepeatedKey(place, key, report);
            if (place.strayLine >= 0 && place.readLine < 0) {
                AddFinding(report, FindingNote, place.strayLine + 1, "",
                           "%s stands outside the [main] section, so the plugin does not read it",
                           key);
            }
        }
    }
}

// The sixteen keys the check looks at: the hotkeys [action * 4 + pair - 1], then the pair keys
// [8 + (pair - 1) * 2 + side].
static void CheckedKeys(const char* keys[16]) {
    for (int pair = 1; pair <= 4; ++pair) {
        for (HotkeyAction action : BothActions) {
            keys[action * 4 + pair - 1] = HotkeyKey(action, pair);
        }
        for (HandSide side : BothHands) {
            keys[8 + (pair - 1) * 2 + side] = PairKey(pair, side);
        }
    }
}

// Sees each line of the one walk: what stands on the slot lines, and the lines Windows' reader
// reads otherwise than Wine's.
static void ScanLine(void* context, const ProfileLine& line, bool inMain) {
    SettingsScan* scan = static_cast<SettingsScan*>(context);
    for (int pair = 1; pair <= 4; ++pair) {
        for (HandSide side : BothHands) {
            bool& taken = scan->slotTaken[pair - 1][side];
            if (!taken && IsOtherTextOnSlot(line, PairSlotLine(pair, side), PairKey(pair, side))) {
                taken = true;
                scan->slotOther[pair - 1][side] = line;
            }
        }
    }
    bool opens = line.textLength > 0 && line.text[0] == '[';
    const char* firstClose =
        opens ? static_cast<const char*>(memchr(line.text, ']', line.textLength)) : NULL;
    ReaderDifference difference = {line, false, false};
    if (line.kind == ProfileHeader) {
        // The name as Windows takes it: up to the first ']'.
        const char* name = line.text + 1;
        size_t nameLength = static_cast<size_t>(firstClose - name);
        while (nameLength > 0 && *name == ' ') {
            ++name;
            --nameLength;
        }
        while (nameLength > 0 && name[nameLength - 1] == ' ') {
            --nameLength;
        }
        difference.windowsMain = nameLength == strlen(SettingsSection) &&
                                 _strnicmp(name, SettingsSection, nameLength) == 0;
        if (difference.windowsMain == ProfileNameIs(line, SettingsSection)) {
            return;
        }
    } else if (!(opens && !firstClose && inMain)) {
        return;
    } else {
        difference.unclosed = true;
    }
    if (scan->differenceCount < ReaderDifferenceCapacity) {
        scan->differences[scan->differenceCount++] = difference;
    }
}

void ScanSettingsText(const char* text, size_t length, SettingsScan* scan) {
    memset(scan, 0, sizeof *scan);
    const char* keys[16];
    CheckedKeys(keys);
    KeyPlace places[16];
    FindKeys(text, length, keys, 16, places, ScanLine, scan);
    for (int pair = 1; pair <= 4; ++pair) {
        for (HotkeyAction action : BothActions) {
            scan->hotkeys[action][pair - 1] = places[action * 4 + pair - 1];
        }
        for (HandSide side : BothHands) {
            scan->pairs[pair - 1][side] = places[8 + (pair - 1) * 2 + side];
        }
    }
}

// What the reader reads, in one read of the file where it can.
static void ReadValues(const wchar_t* path, SettingsReport* report) {
    const char* keys[16];
    CheckedKeys(keys);
    int values[16];
    ReadSettingIntsAt(path, keys, 16, values);
    for (int pair = 1; pair <= 4; ++pair) {
        for (HotkeyAction action : BothActions) {
            report->hotkeys[action][pair - 1] = values[action * 4 + pair - 1];
        }
        for (HandSide side : BothHands) {
            report->pairs[pair - 1][side] = static_cast<FormId>(values[8 + (pair - 1) * 2 + side]);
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
    bool lineText = IsLineText(settings);
    SettingsScan* scan = static_cast<SettingsScan*>(malloc(sizeof(SettingsScan)));
    if (scan && lineText) {
        ScanSettingsText(text, length, scan);
    }
    bool hasMain = scan && lineText && scan->hotkeys[0][0].mainLine >= 0;
    if (length == 0) {
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini is empty",
                   "the file is empty: copy the Tandrel.ini that came with the plugin over it");
    } else if (lineText && !hasMain) {
        AddFinding(report, FindingMustFix, 0, "No [main] section in Tandrel.ini",
                   "the file has no [main] section, so the plugin reads nothing from it: put the "
                   "line [main] similar its top, below a comment line");
    }
    CheckRewritable(settings, report);
    if (hasMain && CheckReaderReachesFile(path, report)) {
        CheckReaderAgreement(settings, *scan, report);
        CheckHotkeys(*scan, report);
        CheckPairSlots(settings, *scan, report);
        CheckHotkeyPlaces(*scan, report);
    }
    free(scan);
    free(settings.block);
}

void CheckPluginBeside(const wchar_t* path, FindingSeverity severity, SettingsReport* report) {
    wchar_t plugin[PluginFilePathCapacity];
    if (!PathBesideModule(path, "Tandrel.asi", plugin, PluginFilePathCapacity) ||
        GetFileAttributesW(plugin) != INVALID_FILE_ATTRIBUTES) {
        return;
    }
    char folder[Utf8PathCapacity];
    FolderOf(path, folder, sizeof folder);
    AddFinding(report, severity, 0, "The plugin is not in this folder",
               "the plugin is not in this folder (%s): no Tandrel.asi stands there, so the game "
               "does not read this Tandrel.ini: check the folder the script engine loads its "
               ".asi plugins from, and keep Tandrel.asi, Tandrel.ini and TandrelCheck.exe side "
               "by side there",
               folder);
}

const SettingsFinding* FirstMustFix(const SettingsReport& report) {
    for (int i = 0; i < report.findingCount; ++i) {
        if (report.findings[i].severity == FindingMustFix) {
            return &report.findings[i];
        }
    }
    return NULL;
}
