// The settings report: findings in, and lines out in the words a player reads, the same in
// the game's log and in the checker.
#include <stdio.h>
#include <string.h>

#include "diagnostics/check_parts.h"

void AddFinding(SettingsReport* report, FindingSeverity severity, int line, const char* summary,
                const char* format, ...) {
    if (report->findingCount == SettingsFindingCapacity) {
        ++report->findingsLeftOut;
        return;
    }
    SettingsFinding& finding = report->findings[report->findingCount++];
    finding.severity = severity;
    finding.line = line;
    // Words cut short would tell the player less than the count the game shows instead.
    if (strlen(summary) < sizeof finding.summary) {
        FormatText(finding.summary, sizeof finding.summary, "%s", summary);
    } else {
        finding.summary[0] = '\0';
    }
    FORMAT_ARGUMENTS(finding.text, format);
}

void NoteRepeatedKey(const KeyPlace& place, const char* key, SettingsReport* report) {
    if (place.repeatLine >= 0) {
        AddFinding(report, FindingNote, place.repeatLine + 1, "",
                   "%s stands again here; only the first, at line %d, is read", key,
                   place.readLine + 1);
    }
}

const SettingsFinding* FirstMustFix(const SettingsReport& report) {
    for (int i = 0; i < report.findingCount; ++i) {
        if (report.findings[i].severity == FindingMustFix) {
            return &report.findings[i];
        }
    }
    return NULL;
}

// Whether a finding's words begin with its own line ("line 224 (...) stands"), which then
// needs no "line 224: " before it.
static bool BeginsWithItsLine(const SettingsFinding& finding) {
    char own[sizeof "line -2147483648"];
    FormatText(own, sizeof own, "line %d", finding.line);
    size_t length = strlen(own);
    return strncmp(finding.text, own, length) == 0 &&
           (finding.text[length] == ' ' || finding.text[length] == ',');
}

void FormatFinding(const SettingsFinding& finding, char* text, size_t size) {
    const char* severity = finding.severity == FindingMustFix ? "must fix" : "note";
    if (finding.line > 0 && !BeginsWithItsLine(finding)) {
        FormatText(text, size, "%s: line %d: %s", severity, finding.line, finding.text);
    } else {
        FormatText(text, size, "%s: %s", severity, finding.text);
    }
}

void DescribeHotkey(const SettingsReport& report, int pair, HotkeyAction action, char* text,
                    size_t size) {
    int value = report.hotkeys[pair - 1][action];
    uint8_t code = static_cast<uint8_t>(value);
    char name[NameCapacity];
    VirtualKeyName(code, name, sizeof name);
    char shown[NameCapacity];
    FormatText(shown, sizeof shown, value == code ? "%d" : "%d (acts as %d)", value, code);
    FormatText(text, size, "%-6s %s %d   %-16s %s", HotkeyKey(action, pair),
               action == HotkeyStores ? "stores pair" : "equips pair", pair, shown, name);
}

static void DescribeHotkeys(const SettingsReport& report, ReportLineSink sink, void* context) {
    sink(context, "Hotkeys:");
    for (HotkeyAction action : BothActions) {
        for (int pair = 1; pair <= PairCount; ++pair) {
            char hotkey[MessageCapacity];
            DescribeHotkey(report, pair, action, hotkey, sizeof hotkey);
            char line[MessageCapacity];
            FormatText(line, sizeof line, "  %s", hotkey);
            sink(context, line);
        }
    }
}

static void DescribePairs(const SettingsReport& report, ReportLineSink sink, void* context) {
    sink(context, "Stored pairs, as the equip keys equip them:");
    for (int pair = 1; pair <= PairCount; ++pair) {
        char left[NameCapacity];
        char right[NameCapacity];
        DescribeItem(report.pairs[pair - 1][HandLeft], left, sizeof left);
        DescribeItem(report.pairs[pair - 1][HandRight], right, sizeof right);
        char line[MessageCapacity];
        FormatText(line, sizeof line, "  pair %d  left %-16s  right %s", pair, left, right);
        sink(context, line);
    }
}

void DescribeSummary(const SettingsReport& report, char* text, size_t size) {
    int mustFix = 0;
    for (int i = 0; i < report.findingCount; ++i) {
        mustFix += report.findings[i].severity == FindingMustFix;
    }
    int notes = report.findingCount - mustFix;
    if (mustFix) {
        FormatText(
            text, size,
            Plural(mustFix, "settings check: %d thing to fix", "settings check: %d things to fix"),
            mustFix);
    } else {
        FormatText(text, size, "settings check: nothing to fix");
    }
    if (notes) {
        AppendText(text, size, Plural(notes, ", %d note", ", %d notes"), notes);
    }
    if (report.findingsLeftOut) {
        AppendText(text, size, " (and %d more findings)", report.findingsLeftOut);
    }
}

void DescribeReport(const SettingsReport& report, ReportLineSink sink, void* context) {
    // The tables first, so that the last lines, a window's last screen, say what to do; a
    // file that is not there has no tables.
    if (report.found) {
        DescribeHotkeys(report, sink, context);
        sink(context, "");
        DescribePairs(report, sink, context);
        sink(context, "");
    }
    for (int i = 0; i < report.findingCount; ++i) {
        char text[MessageCapacity];
        FormatFinding(report.findings[i], text, sizeof text);
        sink(context, text);
    }
    if (report.findingCount > 0) {
        sink(context, "");
    }
    char summary[MessageCapacity];
    DescribeSummary(report, summary, sizeof summary);
    sink(context, summary);
}

// Whether the blank at blank stands inside a path ("...\\My Games\\..."): on both sides of it a
// backslash comes before any ':' or ',' of a sentence.
static bool IsBlankInPath(const char* line, size_t length, size_t blank) {
    bool after = false;
    for (size_t at = blank + 1; at < length && !after; ++at) {
        if (line[at] == ':' || line[at] == ',') {
            return false;
        }
        after = line[at] == '\\';
    }
    for (size_t at = blank; after && at > 0; --at) {
        if (line[at - 1] == ':' || line[at - 1] == ',') {
            return false;
        }
        if (line[at - 1] == '\\') {
            return true;
        }
    }
    return false;
}

// The columns a letter takes in a console: two for the wide letters of East Asian scripts, one
// for any other.
static size_t ColumnsOf(unsigned code) {
    bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
    return wide ? 2 : 1;
}

// The bytes of the longest run of whole letters from text that fits in columns; *used gets the
// columns they take.
static size_t BytesWithin(const char* text, size_t length, size_t columns, size_t* used) {
    size_t at = 0;
    *used = 0;
    while (at < length) {
        unsigned char lead = static_cast<unsigned char>(text[at]);
        size_t bytes = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        unsigned code = bytes == 1 ? lead : lead & (0x7F >> bytes);
        for (size_t i = 1; i < bytes && at + i < length; ++i) {
            code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        size_t wide = ColumnsOf(code);
        if (*used + wide > columns || at + bytes > length) {
            break;
        }
        *used += wide;
        at += bytes;
    }
    return at;
}

void WrapLine(const char* line, int width, ReportLineSink sink, void* context) {
    const int indent = 2;
    size_t length = strlen(line);
    size_t columns = 0;
    // Columns, not bytes: a Cyrillic letter takes two bytes and one column, a Japanese one three
    // bytes and two columns.
    bool fits =
        BytesWithin(line, length, static_cast<size_t>(width > 0 ? width : 0), &columns) == length;
    if (width <= indent + 20 || fits) {
        sink(context, line);
        return;
    }
    char piece[MessageCapacity];
    size_t at = 0;
    bool first = true;
    while (at < length) {
        size_t used = 0;
        size_t room = BytesWithin(line + at, length - at,
                                  static_cast<size_t>(width) - (first ? 0 : indent), &used);
        size_t take = length - at;
        if (take > room) {
            // The last place within the room where a piece may end: a blank that stands between
            // words, or the end of a folder's name in a path (behind a backslash); a path's
            // blank is inside a folder's name. Else the room's end.
            take = room;
            while (take > 0 &&
                   !(line[at + take] == ' ' && !IsBlankInPath(line, length, at + take)) &&
                   line[at + take - 1] != '\\') {
                --take;
            }
            take = take ? take : room;
            // Never inside a character of several bytes.
            while (take > 1 && (static_cast<unsigned char>(line[at + take]) & 0xC0) == 0x80) {
                --take;
            }
        }
        FormatText(piece, sizeof piece, "%*s%.*s", first ? 0 : indent, "", static_cast<int>(take),
                   line + at);
        sink(context, piece);
        at += take;
        while (at < length && line[at] == ' ') {
            ++at;
        }
        first = false;
    }
}
