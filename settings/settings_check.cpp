// The settings check: what a player must fix in Tandrel.ini, and what is worth knowing. It sees
// the file's lines as the writer does and reads values as the hotkeys do, so it cannot disagree
// with the plugin.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "settings/settings_file.h"

// Declared apart from the definition to carry PRINTF_STYLE: 5 and 6 are the positions of format
// and of the first argument behind it, and must move with the parameters. line is 1-based, and 0
// stands for a finding about no line in particular.
static void AddFinding(SettingsReport* report, FindingSeverity severity, int line,
                       const char* summary, const char* format, ...) PRINTF_STYLE(5, 6);

static void AddFinding(SettingsReport* report, FindingSeverity severity, int line,
                       const char* summary, const char* format, ...) {
    // A full report keeps its earliest findings and only counts the rest, so the order in which
    // the checks run decides what is kept.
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
    vsnprintf(finding.text, sizeof finding.text, format, args);
    va_end(args);
}

// A Tandrel.ini where the game itself runs is one put in the wrong folder.
static bool SettingsFileInGameFolder(const wchar_t* path, char* found, size_t size) {
    wchar_t current[ModulePathCapacity];
    DWORD length = GetCurrentDirectoryW(ModulePathCapacity, current);
    // On success the call returns the length without the NUL, but for a buffer that is too small
    // the size it needs, so a result at or above the capacity means that current was not filled.
    if (length == 0 || length >= static_cast<DWORD>(ModulePathCapacity)) {
        return false;
    }
    wchar_t besideGame[PluginFilePathCapacity];
    // The root of a drive comes back with its backslash, as in "C:\", and any other folder without
    // one; a separator is added only where it is lacking.
    swprintf(besideGame, PluginFilePathCapacity, L"%ls%ls%hs", current,
             current[length - 1] == L'\\' ? L"" : L"\\", SettingsFileName);
    PathAsUtf8(besideGame, found, size);
    // found is filled whatever the result, so the caller may use it only on true. The comparison
    // ignores case and rules out the very path that was just found missing.
    return _wcsicmp(besideGame, path) != 0 &&
           GetFileAttributesW(besideGame) != INVALID_FILE_ATTRIBUTES;
}

// Sets found for a loaded file only, and CheckSettingsFile goes no further without it. Every other
// outcome adds exactly one finding that must be fixed, without a line number.
static void CheckFileFound(const wchar_t* path, SettingsLoad load, const LoadedSettings& settings,
                           SettingsReport* report) {
    // A UTF-16 unit takes at most three bytes in UTF-8, hence three times the path's capacity.
    char file[3 * PluginFilePathCapacity];
    PathAsUtf8(path, file, sizeof file);
    char elsewhere[3 * PluginFilePathCapacity];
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

// Adds one finding at most: the second test is reached only for 8-bit text.
static void CheckRewritable(const LoadedSettings& settings, SettingsReport* report) {
    if (!IsEightBitText(settings)) {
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

// Works on the values ReadValues put into the report and uses the text only to find line numbers,
// so ReadValues has to run first.
static void CheckHotkeys(const char* text, size_t length, SettingsReport* report) {
    bool anySet = false;
    for (int kind = 0; kind < 2; ++kind) {
        for (int i = 0; i < 4; ++i) {
            int value = report->hotkeys[kind][i];
            uint8_t code = static_cast<uint8_t>(value);
            // Judged by the low 8 bits: 256 has the code 0 and does not count as a set hotkey,
            // while 321 has the code 65 and does.
            anySet = anySet || code != 0;
            if (value != 0 && (value < 1 || value > 255)) {
                char name[32];
                VirtualKeyName(code, name, sizeof name);
                AddFinding(report, FindingNote,
                           FindKey(text, length, HotkeyKey(kind, i)).readLine + 1, "",
                           "%s=%d is no key code from 1 to 255: only its low 8 bits act, so "
                           "it is %s (%d)",
                           HotkeyKey(kind, i), value, name, code);
            }
        }
    }
    if (!anySet) {
        AddFinding(report, FindingMustFix, 0, "No hotkey set in Tandrel.ini",
                   "every hotkey (pair1 to pair4, load1 to load4) is 0 or missing, so no key "
                   "does anything: set them to key codes (the shipped Tandrel.ini lists them)");
    }
    // The same key on several actions: every recall acts when it is held, but of the pair
    // keys only the first, as a pass captures one pair at most.
    for (int first = 0; first < 8; ++first) {
        uint8_t code = static_cast<uint8_t>(report->hotkeys[first / 4][first % 4]);
        char keys[200] = "";
        char acts[200] = "";
        int sharing = 0;
        bool seenBefore = false;
        bool captureActs = false;
        for (int other = 0; other < 8; ++other) {
            int kind = other / 4;
            if (static_cast<uint8_t>(report->hotkeys[kind][other % 4]) != code) {
                continue;
            }
            // Reports a group once, at its lowest number. If 0, 1 and 4 share a code, the passes
            // for 1 and 4 meet 0 first and stay silent.
            seenBefore = seenBefore || other < first;
            snprintf(keys + strlen(keys), sizeof keys - strlen(keys), "%s%s",
                     sharing++ ? " and " : "", HotkeyKey(kind, other % 4));
            // Every key goes into keys, but only the first of kind 0 goes into acts. With 0, 1 and
            // 4 on one code, acts becomes "store pair 1, then equip pair 1", and pair 2 is named
            // among the keys only.
            if (kind == 1 || !captureActs) {
                snprintf(acts + strlen(acts), sizeof acts - strlen(acts), "%s%s %d",
                         acts[0] ? ", then " : "", ActionNames[kind], other % 4 + 1);
                captureActs = captureActs || kind == 0;
            }
        }
        // Unset hotkeys all have the code 0 and would otherwise be reported as sharing a key.
        if (code != 0 && sharing > 1 && !seenBefore) {
            char name[32];
            VirtualKeyName(code, name, sizeof name);
            AddFinding(report, FindingNote, 0, "", "%s are %s %s (%d): holding it will %s", keys,
                       sharing == 2 ? "both" : "all", name, code, acts);
        }
    }
}

// The text follows a semicolon in the finding CheckPairSlots builds, so it begins in lower case
// and has no full stop.
static const char* SlotAdvice(SlotFault fault) {
    switch (fault) {
    case SlotHoldsOtherText:
        return "lines above the pair lines were added or removed: add or remove as many empty "
               "lines so that the pair lines stand at lines 222 to 225 and 227 to 230";
    case SlotOutsideMain:
        return "the pair lines must lie in the [main] section: move the other section's header "
               "below line 230, or [main] to the top";
    case SlotKeyAbove:
        return "remove the higher line: the plugin stores the pair at its own line";
    default:
        return "";
    }
}

// A key that stands twice in [main]: the reader takes the first.
static void NoteRepeatedKey(const KeyPlace& place, const char* key, SettingsReport* report) {
    // FindKeys sets repeatLine only after readLine, so the line named as the one read exists
    // whenever this finding is made. A third entry of the key gets no finding of its own.
    if (place.repeatLine >= 0) {
        AddFinding(report, FindingNote, place.repeatLine + 1, "",
                   "%s stands again here; only the first, at line %d, is read", key,
                   place.readLine + 1);
    }
}

// Asks CheckPairSlot, the rule a store also keeps, once for each of the eight slots. Both hands of
// a pair can fail, which gives two findings with the same summary but different keys and lines.
static void CheckPairSlots(const char* text, size_t length, SettingsReport* report) {
    for (int pair = 1; pair <= 4; ++pair) {
        for (HandSide side : BothHands) {
            SlotCheck check = CheckPairSlot(text, length, pair, side);
            const char* key = PairKey(pair, side);
            if (check.fault == SlotSound) {
                // A slot can be sound while its key stands in [main] twice, so the repeat is still
                // noted. A slot with a fault gets the fault alone.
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
    for (int i = 0; i < 4; ++i) {
        for (int kind = 0; kind < 2; ++kind) {
            const char* key = HotkeyKey(kind, i);
            KeyPlace place = FindKey(text, length, key);
            NoteRepeatedKey(place, key, report);
            // An entry outside [main] matters only when there is none inside; beside one that is
            // read it changes nothing and is not mentioned.
            if (place.strayLine >= 0 && place.readLine < 0) {
                AddFinding(report, FindingNote, place.strayLine + 1, "",
                           "%s stands outside the [main] section, so the plugin does not read it",
                           key);
            }
        }
    }
}

// Reads through ReadSettingIntAt by path, not from the text loaded later. With the default 0, a
// missing hotkey looks the same as one set to 0.
static void ReadValues(const wchar_t* path, SettingsReport* report) {
    for (int i = 0; i < 4; ++i) {
        for (int kind = 0; kind < 2; ++kind) {
            report->hotkeys[kind][i] =
                ReadSettingIntAt(path, SettingsSection, HotkeyKey(kind, i), 0);
        }
        for (HandSide side : BothHands) {
            // Pairs are numbered from 1 in the file and from 0 here, with the left hand at 0 and
            // the right at 1. The writer stores an identifier as a signed decimal, so one with the
            // top bit set reads as a negative number and the cast turns it back.
            report->pairs[i][side == HandLeft ? 0 : 1] = static_cast<FormId>(
                ReadSettingIntAt(path, SettingsSection, PairKey(i + 1, side), 0));
        }
    }
}

// Findings come roughly in the order a player should see them: the first one a player must
// fix is the one the game shows.
void CheckSettingsFile(const wchar_t* path, SettingsReport* report) {
    // AddFinding counts up from the zero set here, and found stays false unless CheckFileFound
    // sets it.
    memset(report, 0, sizeof *report);
    // Comes before the load, so the report has its values even when the function returns early;
    // CheckHotkeys needs them too.
    ReadValues(path, report);
    LoadedSettings settings;
    SettingsLoad load = LoadSettingsFile(path, &settings);
    CheckFileFound(path, load, settings, report);
    if (!report->found) {
        return;
    }
    const char* text = settings.block;
    size_t length = settings.length;
    bool eightBit = IsEightBitText(settings);
    // Only mainLine is used, and that does not depend on the key searched for, so the section's
    // name serves as the key. Text that is not 8-bit is not searched at all.
    bool hasMain = eightBit && FindKey(text, length, SettingsSection).mainLine >= 0;
    if (length == 0) {
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini is empty",
                   "the file is empty: copy the Tandrel.ini that came with the plugin over it");
    } else if (eightBit && !hasMain) {
        AddFinding(report, FindingMustFix, 0, "No [main] section in Tandrel.ini",
                   "the file has no [main] section, so the plugin reads nothing from it: put the "
                   "line [main] at its top");
    }
    CheckRewritable(settings, report);
    // Without the section every hotkey and slot would be reported too, though a single missing
    // header is the cause. An empty file has no section either and stops here as well.
    if (hasMain) {
        CheckHotkeys(text, length, report);
        CheckPairSlots(text, length, report);
        CheckHotkeyPlaces(text, length, report);
    }
    // Must stay last, as the checks above read this memory. The findings hold formatted copies of
    // their text, so the report outlives it.
    free(settings.block);
}

// The pointer leads into the report and is good only as long as the report is. Notes are passed
// over, and NULL means that no stored finding has to be fixed; findings AddFinding left out for
// lack of room are not seen.
const SettingsFinding* FirstMustFix(const SettingsReport& report) {
    for (int i = 0; i < report.findingCount; ++i) {
        if (report.findings[i].severity == FindingMustFix) {
            return &report.findings[i];
        }
    }
    return NULL;
}

void FormatFinding(const SettingsFinding& finding, char* text, size_t size) {
    const char* severity = finding.severity == FindingMustFix ? "must fix" : "note";
    if (finding.line > 0) {
        snprintf(text, size, "%s: line %d: %s", severity, finding.line, finding.text);
    } else {
        snprintf(text, size, "%s: %s", severity, finding.text);
    }
}
