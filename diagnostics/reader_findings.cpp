// The check does not trust its own view of the lines where the real reader says otherwise,
// and names the lines that Windows' reader and Wine's read differently.
#include <stdio.h>
#include <string.h>

#include "diagnostics/check_parts.h"
#include "settings/profile_lines.h"

// One key: what the lines say (the model) against what the reader read.
struct KeyReading {
    const char* key;
    uint32_t read;
    KeyPlace place;
    // Its value is held against read only while its sure flag is set; see Disagrees.
    ValueReading model;
};

static KeyReading ReadKey(const KeyPlace& place, const char* key, uint32_t read) {
    // The starting model stands for a key that has no line: a certain 0. If the reader returns 5
    // for such a key, that counts as a disagreement.
    KeyReading reading = {key, read, place, {ValueEmpty, true, 0}};
    if (place.readLine >= 0) {
        reading.model = ReadValueAsReader(place.value, place.valueLength);
    }
    return reading;
}

static bool Disagrees(const KeyReading& reading) {
    // A model that is not sure never disagrees, whatever was read. The cast puts a signed -1
    // beside the reader's 0xFFFFFFFF, so that the two compare equal.
    return reading.model.sure && static_cast<uint32_t>(reading.model.value) != reading.read;
}

// Windows' reader does not skip a UTF-8 mark: a header on line 1 is then no header for it.
static bool MarkBeforeHeaderOnLineOne(const LoadedSettings& settings) {
    // The length is tested before memcmp, which would otherwise read past the end of a text
    // shorter than three bytes.
    if (settings.encoding != EncodingEightBit || settings.length < 3 ||
        memcmp(settings.text, "\xEF\xBB\xBF", 3) != 0) {
        return false;
    }
    ProfileCursor cursor = StartProfileWalk(settings.text, settings.length);
    ProfileLine line;
    // Only the first line the walk yields is looked at, and fileLine counts from 0. A comment
    // ahead of the header makes this false, which is why the advice in CheckMark offers one as a
    // cure.
    return NextProfileLine(&cursor, &line) && line.fileLine == 0 && line.kind == ProfileHeader;
}

// Grades the mark by its effect on this system: something to fix if it cost the player the
// hotkeys, else a note about Windows. The caller also passes true when the lines set no hotkey.
static void CheckMark(bool anyHotkeyRead, SettingsReport* report) {
    if (!anyHotkeyRead) {
        AddFinding(report, FindingMustFix, 1, "Save Tandrel.ini as ANSI: a UTF-8 mark hides [main]",
                   "the file starts with a UTF-8 mark (saved as \"UTF-8 with BOM\") and [main] "
                   "stands on line 1: this system's settings reader takes the mark for part of "
                   "that line, sees no [main] section and reads none of the hotkeys: save the "
                   "file as ANSI, or as UTF-8 without BOM, or put a comment line first");
    } else {
        AddFinding(report, FindingNote, 1, "",
                   "the file starts with a UTF-8 mark (saved as \"UTF-8 with BOM\") and [main] "
                   "stands on line 1: this system reads it, but Windows' settings reader takes "
                   "the mark for part of that line and would read nothing from [main]: save the "
                   "file as ANSI, or as UTF-8 without BOM, or put a comment line first");
    }
}

// Gathers the disagreeing keys into a single finding, since one cause, such as the encoding, tends
// to upset many keys at once.
static void ReportDisagreements(const KeyReading* readings, int count, SettingsReport* report) {
    char keys[MessageCapacity] = "";
    int listed = 0;
    int disagreeing = 0;
    int firstLine = 0;
    for (int i = 0; i < count; ++i) {
        const KeyReading& reading = readings[i];
        if (!Disagrees(reading)) {
            continue;
        }
        ++disagreeing;
        // Keeps the first line found in key order, which need not be the lowest in the file. A key
        // with readLine -1 leaves it at 0, so the next disagreeing key that has a line supplies
        // it.
        firstLine = firstLine ? firstLine : reading.place.readLine + 1;
        // Names three keys at most. With five disagreeing, three are spelled out and the finding
        // ends in ", and more".
        if (listed++ < 3) {
            if (reading.place.readLine >= 0) {
                char value[QuotedLineCapacity];
                QuoteLine(reading.place.value, reading.place.valueLength, value, sizeof value);
                // listed was raised in the test above, so it is 1 for the first key, which gets no
                // comma before it. The cast shows 0xFFFFFFFF as -1.
                AppendText(keys, sizeof keys, "%s%s as %d (line %d says %s)",
                           listed > 1 ? ", " : "", reading.key, static_cast<int>(reading.read),
                           reading.place.readLine + 1, value);
            } else {
                AppendText(keys, sizeof keys, "%s%s as %d (no line holds it)",
                           listed > 1 ? ", " : "", reading.key, static_cast<int>(reading.read));
            }
        }
    }
    if (disagreeing == 0) {
        return;
    }
    AddFinding(report, FindingMustFix, firstLine, "Save Tandrel.ini as ANSI in Notepad",
               "the game's settings reader reads %s%s: it sees this file otherwise than its lines "
               "say (an encoding mark, or an editor's own format?): save the file in Notepad "
               "with the encoding ANSI and check it again",
               keys, disagreeing > 3 ? ", and more" : "");
}

static void NoteReaderDifferences(const SettingsScan& scan, SettingsReport* report) {
    for (int i = 0; i < scan.differenceCount; ++i) {
        const ReaderDifference& difference = scan.differences[i];
        const ProfileLine& line = difference.line;
        char quoted[QuotedLineCapacity];
        QuoteLine(line.text, line.textLength, quoted, sizeof quoted);
        if (difference.unclosed) {
            AddFinding(report, FindingNote, line.fileLine + 1, "",
                       "%s starts with [ but has no ]: Wine's settings reader takes it for an "
                       "ordinary line, Windows' for a section header, so on Windows the lines "
                       "below it (the pair lines among them) are not read from [main]: remove "
                       "the [ or close the header with ]",
                       quoted);
        } else {
            // For "[main]x]" Windows' reader sees the name "main" and Wine's "main]x", so
            // windowsMain is set and the note names Windows.
            AddFinding(report, FindingNote, line.fileLine + 1, "",
                       "%s has more than one ]: Windows' settings reader ends the section's "
                       "name at the first, Wine's at the last, so only %s takes it for [main]: "
                       "remove the extra ]",
                       quoted, difference.windowsMain ? "Windows" : "Wine");
        }
    }
}

// Needs report->hotkeys and report->pairs filled with what the reader returned before the call, as
// they are compared here with the lines found by the scan.
void CheckReaderAgreement(const LoadedSettings& settings, const SettingsScan& scan,
                          SettingsReport* report) {
    // Must have room for two hotkeys and two hands of each pair, as the loops below store without
    // checking count.
    KeyReading readings[SettingsKeyCount];
    int count = 0;
    bool anyHotkeyRead = false;
    bool anyHotkeySet = false;
    // All sixteen keys, each pair's together (its two hotkeys, then what it holds), as the
    // finding lists the first of them that disagree.
    for (int pair = 1; pair <= PairCount; ++pair) {
        for (HotkeyAction action : BothActions) {
            uint32_t read = static_cast<uint32_t>(report->hotkeys[pair - 1][action]);
            readings[count] =
                ReadKey(scan.hotkeys[pair - 1][action], HotkeyKey(action, pair), read);
            anyHotkeyRead = anyHotkeyRead || read != 0;
            // Tells hotkeys that were lost from hotkeys that were never set: a reading of 0
            // throughout proves nothing if the lines hold only zeros.
            anyHotkeySet = anyHotkeySet || readings[count].model.value != 0;
            ++count;
        }
        for (HandSide side : BothHands) {
            readings[count++] = ReadKey(scan.pairs.places[pair - 1][side], PairKey(pair, side),
                                        report->pairs[pair - 1][side]);
        }
    }
    bool markHidesMain = MarkBeforeHeaderOnLineOne(settings);
    if (markHidesMain) {
        // With every hotkey 0 in the lines, the second half is true and the mark gets the milder
        // note.
        CheckMark(anyHotkeyRead || !anyHotkeySet, report);
    }
    // A mark that hides [main] is what the reader reads otherwise.
    if (!markHidesMain || anyHotkeyRead) {
        // Skipped when no hotkey was read, so that the mark is not followed by a second finding
        // listing the keys it hid.
        ReportDisagreements(readings, count, report);
    }
    // Independent of the readings above: a line the two readers take differently is worth a note
    // even where this system reads all keys as written.
    NoteReaderDifferences(scan, report);
}
