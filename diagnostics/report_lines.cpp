// The settings report in the words a player reads, the same in the game's log and in the
// checker.
#include <stdio.h>

#include "diagnostics/diagnostics.h"

// Turns a finished settings report into text lines and hands them one by one to a sink, with the
// caller's context passed along untouched. DescribeReport sets the order: findings, the count of
// those left out, then the hotkey table and the stored pairs. Each formatted line lives in a local
// buffer that is gone or reused afterwards, so a sink that keeps text must copy it before it
// returns.
void FormatFinding(const SettingsFinding& finding, char* text, size_t size) {
    const char* severity = finding.severity == FindingMustFix ? "must fix" : "note";
    // A line of 0 or less marks a finding that belongs to no single line.
    if (finding.line > 0) {
        snprintf(text, size, "%s: line %d: %s", severity, finding.line, finding.text);
    } else {
        snprintf(text, size, "%s: %s", severity, finding.text);
    }
}

static void DescribeHotkeys(const SettingsReport& report, ReportLineSink sink, void* context) {
    sink(context, "Hotkeys:");
    for (HotkeyAction action : BothActions) {
        for (int pair = 1; pair <= 4; ++pair) {
            int value = report.hotkeys[action][pair - 1];
            uint8_t code = static_cast<uint8_t>(value);
            char name[32];
            VirtualKeyName(code, name, sizeof name);
            char shown[40];
            // Only the low byte acts as the key: 321 is 256 + 65, so it shows as "321 (acts as
            // 65)" with the name "A". The plain "%d" ignores the extra argument.
            snprintf(shown, sizeof shown, value == code ? "%d" : "%d (acts as %d)", value, code);
            char line[160];
            snprintf(line, sizeof line, "  %-6s %s %d   %-16s %s", HotkeyKey(action, pair),
                     action == HotkeyStores ? "stores pair" : "equips pair", pair, shown, name);
            sink(context, line);
        }
    }
}

static void DescribePairs(const SettingsReport& report, ReportLineSink sink, void* context) {
    sink(context, "Stored pairs, as a recall sends them to the console:");
    for (int pair = 1; pair <= 4; ++pair) {
        char line[80];
        // Item IDs are printed in hexadecimal without a prefix, so 255 shows as ff.
        snprintf(line, sizeof line, "  pair %d  left %-8x right %x", pair,
                 report.pairs[pair - 1][HandLeft], report.pairs[pair - 1][HandRight]);
        sink(context, line);
    }
}

void DescribeReport(const SettingsReport& report, ReportLineSink sink, void* context) {
    for (int i = 0; i < report.findingCount; ++i) {
        char text[600];
        FormatFinding(report.findings[i], text, sizeof text);
        sink(context, text);
    }
    if (report.findingsLeftOut) {
        char text[64];
        snprintf(text, sizeof text, "and %d more findings", report.findingsLeftOut);
        sink(context, text);
    }
    if (report.findingCount == 0) {
        sink(context, "No findings.");
    }
    sink(context, "");
    DescribeHotkeys(report, sink, context);
    sink(context, "");
    DescribePairs(report, sink, context);
}
