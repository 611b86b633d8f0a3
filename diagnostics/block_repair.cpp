// Pair lines that moved as one block, because lines above them were added or removed: how far,
// which empty lines put them back, and the repair the checker offers.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "diagnostics/check_parts.h"

// Takes the distance of the first pair's left line from its slot as the measure, then asks the
// same distance of all eight lines. If all are 3 lines low the result is 3; if one is only 2 low,
// or was not read, it is 0. So 0 means either that nothing moved or that no single shift explains
// the lines, and RepairPairLines has to tell the two apart.
int PairBlockShift(const SettingsScan& scan) {
    int shift = scan.pairs[0][HandLeft].readLine - PairSlotLine(1, HandLeft);
    for (int pair = 1; pair <= 4; ++pair) {
        for (HandSide side : BothHands) {
            const KeyPlace& place = scan.pairs[pair - 1][side];
            if (place.readLine < 0 || place.readLine - PairSlotLine(pair, side) != shift) {
                return 0;
            }
        }
    }
    return shift;
}

// The lines above the block, as far as a repair looks.
const int RepairReach = 4096;

// Only decides; ComposeRepaired carries the plan out. A positive shift needs that many empty lines
// removed above the block, a negative one needs lines added.
BlockRepair PlanBlockRepair(const char* text, size_t length, int shift) {
    BlockRepair plan = {};
    plan.shift = shift;
    int blockLine = PairSlotLine(1, HandLeft) + shift;
    // The reach also keeps every index below inside the two arrays, since only lines before
    // blockLine are recorded.
    if (shift == 0 || blockLine > RepairReach) {
        return plan;
    }
    bool empty[RepairReach] = {};
    bool comment[RepairReach] = {};
    size_t at = 0;
    FileLine line = {};
    for (int number = 0; number < blockLine && NextFileLine(text, length, &at, &line); ++number) {
        size_t start = 0;
        while (start < line.length && (line.text[start] == ' ' || line.text[start] == '\t')) {
            ++start;
        }
        // A line holding only spaces or tabs does not count as empty, so a repair takes away
        // nothing but line ends. A comment, by contrast, may be indented.
        empty[number] = line.length == 0;
        comment[number] = start < line.length && line.text[start] == ';';
    }
    // Comment lines right above the pair lines belong to them and move with them.
    plan.firstLine = blockLine;
    // With the first pair line at 30 and comments at 28 and 29, firstLine becomes 28. An empty
    // line ends the run, so comments further up stay where they are.
    while (plan.firstLine > 0 && comment[plan.firstLine - 1]) {
        --plan.firstLine;
    }
    if (shift < 0) {
        plan.insertAt = plan.firstLine;
        plan.possible = true;
        return plan;
    }
    // Searches upwards so that the empty lines nearest the block go first and text higher in the
    // file moves as little as possible. At most 256 lines are recorded, so a larger shift never
    // becomes possible.
    for (int number = plan.firstLine - 1; number >= 0 && plan.removeCount < shift; --number) {
        if (empty[number] && plan.removeCount < 256) {
            plan.removeLines[plan.removeCount++] = number;
        }
    }
    // When too few were found, removeCount keeps the number, and DescribeShortfall reports it.
    plan.possible = plan.removeCount == shift;
    return plan;
}

// The text starts in lower case and has no full stop because RepairPairLines sets it in the middle
// of its own sentence and adds "by hand" after it.
void DescribeShortfall(const BlockRepair& plan, char* text, size_t size) {
    if (plan.removeCount == 0) {
        snprintf(text, size, "no empty line stands above them to remove");
    } else {
        snprintf(text, size, "only %d empty line%s stand%s above them to remove, not %d",
                 plan.removeCount, plan.removeCount == 1 ? "" : "s",
                 plan.removeCount == 1 ? "s" : "", plan.shift);
    }
    AppendText(text, size,
               ", so move the pair lines and the comment lines right above them up by %d "
               "line%s",
               plan.shift, plan.shift == 1 ? "" : "s");
}

// The text with the plan carried out into out; every byte of every kept line stays, and added
// lines take the line end of the line they go before. Returns the length written.
static size_t ComposeRepaired(const char* text, size_t length, const BlockRepair& plan, char* out) {
    // The out buffer must hold length plus two bytes for each added line; nothing here checks its
    // size.
    size_t at = 0;
    size_t written = 0;
    FileLine line = {};
    // The last entry is the topmost line. With removeLines holding 9 then 4, the walk down the
    // file meets 4 first, so the index counts backwards.
    int removed = plan.removeCount - 1; // removeLines runs upwards from the block
    for (int number = 0; NextFileLine(text, length, &at, &line); ++number) {
        if (plan.shift < 0 && number == plan.insertAt) {
            // A line with no line end of its own, as the last one may be, gets "\r\n" before it.
            const char* end = line.endLength == 1 ? "\n" : "\r\n";
            for (int added = 0; added < -plan.shift; ++added) {
                memcpy(out + written, end, strlen(end));
                written += strlen(end);
            }
        }
        if (removed >= 0 && plan.removeLines[removed] == number) {
            --removed;
            continue;
        }
        memcpy(out + written, line.text, line.length + line.endLength);
        written += line.length + line.endLength;
    }
    return written;
}

// A name beside path for its backup: Tandrel.ini.bak, then .bak2, .bak3 ...; false when all
// are taken.
static HANDLE CreateBackup(const wchar_t* path, wchar_t* backup, size_t size) {
    for (unsigned number = 1; number < 100; ++number) {
        if (number == 1) {
            swprintf(backup, size, L"%ls.bak", path);
        } else {
            swprintf(backup, size, L"%ls.bak%u", path, number);
        }
        HANDLE file =
            CreateFileW(backup, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        // CREATE_NEW refuses a name that exists, so an earlier backup is never overwritten. Only
        // that refusal moves on to the next number; another error, such as a denied folder, would
        // meet every name alike and ends the search.
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// Saves the bytes as they were loaded, not the decoded text. On success the message names the
// backup, and the caller may append to it.
static bool WriteBackup(const LoadedSettings& settings, const wchar_t* path, char* message,
                        size_t size) {
    wchar_t backup[PluginFilePathCapacity + 16];
    HANDLE file = CreateBackup(path, backup, PluginFilePathCapacity + 16);
    char shown[Utf8PathCapacity + 64];
    PathAsUtf8(backup, shown, sizeof shown);
    DWORD done = 0;
    bool written =
        file != INVALID_HANDLE_VALUE &&
        WriteFile(file, settings.bytes, static_cast<DWORD>(settings.byteLength), &done, NULL) &&
        done == settings.byteLength && FlushFileBuffers(file);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (!written) {
        snprintf(message, size, "no backup could be written (%s, error %lu), so nothing changed",
                 shown, GetLastError());
        // Removes the partly written copy, which could otherwise be taken for a whole backup and
        // would use up a name.
        if (file != INVALID_HANDLE_VALUE) {
            DeleteFileW(backup);
        }
        return false;
    }
    snprintf(message, size, "the old file is kept as %s", shown);
    return true;
}

// Loads, scans and plans before anything is written, so a refusal up to that point leaves the
// folder as it was. Both ways out free settings.block.
RepairOutcome RepairPairLines(const wchar_t* path, char* message, size_t size) {
    LoadedSettings settings;
    SettingsLoad load = LoadSettingsFile(path, LoadToRewrite, &settings);
    if (load != SettingsLoaded || RewriteRefusal(settings)) {
        snprintf(message, size, "the file cannot be repaired: %s",
                 load != SettingsLoaded ? "it cannot be read" : RewriteRefusal(settings));
        free(settings.block);
        return RepairRefused;
    }
    SettingsScan scan;
    ScanSettingsText(settings.block, settings.length, &scan);
    int shift = PairBlockShift(scan);
    BlockRepair plan = PlanBlockRepair(settings.block, settings.length, shift);
    RepairOutcome outcome = RepairRefused;
    if (shift == 0) {
        snprintf(message, size,
                 "the pair lines are not one block that moved, so nothing was changed: mend the "
                 "lines the check names by hand");
        outcome = RepairNotNeeded;
        // Tells the two meanings of a zero shift apart: one line off its slot turns the outcome to
        // RepairRefused, and later lines that are in place cannot turn it back.
        for (int pair = 1; pair <= 4; ++pair) {
            for (HandSide side : BothHands) {
                outcome = scan.pairs[pair - 1][side].readLine == PairSlotLine(pair, side)
                              ? outcome
                              : RepairRefused;
            }
        }
        if (outcome == RepairNotNeeded) {
            snprintf(message, size, "the pair lines stand where they belong: nothing to repair");
        }
    } else if (!plan.possible) {
        char shortfall[200];
        DescribeShortfall(plan, shortfall, sizeof shortfall);
        snprintf(message, size,
                 "nothing was changed: the pair lines start %d line%s too low, and %s by hand",
                 shift, shift == 1 ? "" : "s", shortfall);
    } else {
        size_t repairedLength =
            ComposeRepaired(settings.block, settings.length, plan, settings.rewrite);
        const char* bytes = NULL;
        size_t byteLength = 0;
        char reason[600] = "";
        // The order matters: encoding comes first, so a text that cannot be encoded leaves no
        // needless backup, and PutSettingsText runs only once the backup exists.
        if (EncodeSettingsText(settings, settings.rewrite, repairedLength, &bytes, &byteLength) &&
            WriteBackup(settings, path, message, size)) {
            outcome = PutSettingsText(settings, bytes, byteLength, reason, sizeof reason)
                          ? RepairDone
                          : RepairRefused;
            if (outcome == RepairRefused) {
                // Appended rather than written over, so the player still reads the backup's name.
                AppendText(message, size, "; the file could not be written: %s", reason);
            }
        }
    }
    free(settings.block);
    return outcome;
}
