// The block of pair lines: found from the lines that stand, planned back onto its slot lines,
// and described in one set of words for the writer, the check and the repair.
#include "settings/pair_block.h"

#include <stdio.h>
#include <string.h>

void NotePairSlotLine(PairLines* lines, const ProfileLine& line) {
    for (int i = PairKeysAt; i < SettingsKeyCount; ++i) {
        const SettingsKey& key = SettingsKeys[i];
        bool& taken = lines->slotTaken[key.pair - 1][key.side];
        // The first thing on the slot line that is neither blank nor the key's own entry keeps
        // the writer off that line.
        if (!taken && line.fileLine == key.slotLine && line.kind != ProfileBlank &&
            !(line.kind == ProfileEntry && ProfileNameIs(line, key.name))) {
            taken = true;
            lines->slotOther[key.pair - 1][key.side] = line;
        }
    }
}

void KeepPairPlaces(const KeyPlace* places, const char* text, size_t length, PairLines* lines) {
    for (int i = 0; i < PairKeyCount; ++i) {
        const SettingsKey& key = SettingsKeys[PairKeysAt + i];
        lines->places[key.pair - 1][key.side] = places[i];
    }
    lines->text = text;
    lines->length = length;
    lines->byteLength = length;
    lines->utf16 = false;
    lines->fixed = false;
}

static void NoteSlotLineOnWalk(void* context, const ProfileLine& line, bool /*inMain*/) {
    NotePairSlotLine(static_cast<PairLines*>(context), line);
}

void FindPairLines(const char* text, size_t length, PairLines* lines) {
    memset(lines, 0, sizeof *lines);
    const char* keys[PairKeyCount];
    SettingsKeyNames(PairKeysAt, PairKeyCount, keys);
    KeyPlace places[PairKeyCount];
    FindKeys(text, length, SettingsSection, keys, PairKeyCount, places, NoteSlotLineOnWalk, lines);
    KeepPairPlaces(places, text, length, lines);
}

// A line that holds nothing but blanks, which the reader and a player take for empty.
static bool IsEmptyLine(const FileLine& line) {
    for (size_t i = 0; i < line.length; ++i) {
        if (line.text[i] != ' ' && line.text[i] != '\t') {
            return false;
        }
    }
    return true;
}

static bool IsCommentLine(const FileLine& line) {
    size_t start = 0;
    while (start < line.length && (line.text[start] == ' ' || line.text[start] == '\t')) {
        ++start;
    }
    return start < line.length && line.text[start] == ';';
}

// Whether the lines of a run are all empty or all hold something; the run's first line into
// first.
static bool IsWholeRun(const PairLines& lines, const StrayRun& run, FileLine* first) {
    size_t at = 0;
    FileLine line = {};
    int empty = 0;
    for (int number = 0; number < run.from + run.count; ++number) {
        if (!NextFileLine(lines.text, lines.length, &at, &line)) {
            return false;
        }
        if (number == run.from) {
            *first = line;
        }
        empty += number >= run.from && IsEmptyLine(line);
    }
    return empty == 0 || empty == run.count;
}

PairBlock FindPairBlock(const PairLines& lines) {
    PairBlock block = {};
    // The pair keys in the order of their slot lines: the left hands, then the right.
    const KeyPlace* previous = NULL;
    int previousSlot = 0;
    int standing = 0;
    for (HandSide side : BothHands) {
        for (int pair = 1; pair <= PairCount; ++pair) {
            const KeyPlace& place = lines.places[pair - 1][side];
            int slot = PairSlotLine(pair, side);
            if (place.readLine < 0) {
                continue;
            }
            if (!previous) {
                block.shift = place.readLine - slot;
            } else {
                int stray = (place.readLine - previous->readLine) - (slot - previousSlot);
                if (stray < 0) {
                    return PairBlock();
                }
                if (stray > 0) {
                    StrayRun run = {previous->readLine + 1, stray};
                    block.runs[block.runCount++] = run;
                    block.strayCount += stray;
                }
            }
            previous = &place;
            previousSlot = slot;
            ++standing;
        }
    }
    if (standing < 2 || block.strayCount > PairBlockStrayLimit) {
        return PairBlock();
    }
    for (int i = 0; i < block.runCount; ++i) {
        FileLine first = {};
        if (!IsWholeRun(lines, block.runs[i], &first)) {
            return PairBlock();
        }
        if (i == 0) {
            block.firstStray = first.text;
            block.firstStrayLength = first.length;
        }
    }
    block.found = true;
    return block;
}

bool PairBlockOutOfPlace(const PairBlock& block) {
    return block.found && (block.shift != 0 || block.strayCount > 0);
}

PairBlockRepair PlanPairBlockRepair(const PairLines& lines) {
    PairBlockRepair plan = {};
    plan.block = FindPairBlock(lines);
    if (!PairBlockOutOfPlace(plan.block)) {
        return plan;
    }
    // The stray lines, moved above the block, push it down by as many.
    plan.shift = plan.block.shift + plan.block.strayCount;
    int blockLine = PairSlotLine(1, HandLeft) + plan.block.shift;
    // Comment lines right above the pair lines belong to them and move with them.
    size_t at = 0;
    FileLine line = {};
    int commentsFrom = -1;
    for (int number = 0; number < blockLine && NextFileLine(lines.text, lines.length, &at, &line);
         ++number) {
        commentsFrom = IsCommentLine(line) ? (commentsFrom < 0 ? number : commentsFrom) : -1;
    }
    plan.firstLine = commentsFrom >= 0 ? commentsFrom : blockLine;
    if (plan.shift <= 0) {
        // Each added line is at most a CR LF.
        size_t added = static_cast<size_t>(-plan.shift) * 2 * (lines.utf16 ? 2 : 1);
        plan.tooLarge = lines.byteLength + added > SettingsFileSizeLimit;
        plan.possible = !plan.tooLarge;
        plan.repairable = plan.possible && !lines.fixed;
        return plan;
    }
    // The empty lines above the block, and the line from which the nearest shift of them start.
    at = 0;
    for (int number = 0;
         number < plan.firstLine && NextFileLine(lines.text, lines.length, &at, &line); ++number) {
        plan.emptyAbove += IsEmptyLine(line);
    }
    plan.possible = plan.emptyAbove >= plan.shift;
    plan.repairable = plan.possible && !lines.fixed;
    int skip = plan.emptyAbove - plan.shift;
    at = 0;
    for (int number = 0; plan.possible && number < plan.firstLine &&
                         NextFileLine(lines.text, lines.length, &at, &line);
         ++number) {
        if (IsEmptyLine(line) && skip-- == 0) {
            plan.removeFrom = number;
            break;
        }
    }
    return plan;
}

// Whether the line is one of the block's stray lines.
static bool IsStrayLine(const PairBlock& block, int number) {
    for (int i = 0; i < block.runCount; ++i) {
        if (number >= block.runs[i].from && number < block.runs[i].from + block.runs[i].count) {
            return true;
        }
    }
    return false;
}

void ComposePairBlockRepair(const char* text, size_t length, const PairBlockRepair& plan,
                            BoundedText* out) {
    size_t at = 0;
    FileLine line = {};
    for (int number = 0; NextFileLine(text, length, &at, &line); ++number) {
        if (number == plan.firstLine) {
            const char* end = line.endLength == 1 ? "\n" : "\r\n";
            for (int added = 0; added < -plan.shift; ++added) {
                AppendBytes(out, end, strlen(end));
            }
            // The stray lines, unchanged and in their order, right above the block.
            size_t strayAt = at - line.length - line.endLength;
            FileLine stray = {};
            for (int strayNumber = number; NextFileLine(text, length, &strayAt, &stray);
                 ++strayNumber) {
                if (IsStrayLine(plan.block, strayNumber)) {
                    AppendBytes(out, stray.text, stray.length + stray.endLength);
                }
            }
        }
        bool removed = plan.shift > 0 && number >= plan.removeFrom && number < plan.firstLine &&
                       IsEmptyLine(line);
        if (!removed && !IsStrayLine(plan.block, number)) {
            AppendBytes(out, line.text, line.length + line.endLength);
        }
    }
}

// What a player does by hand about the block's place once its stray lines are out.
static void DescribeShiftByHand(const PairBlockRepair& plan, char* text, size_t size) {
    int count = plan.shift < 0 ? -plan.shift : plan.shift;
    if (plan.shift < 0) {
        AppendText(text, size,
                   Plural(count, "add %d empty line above them", "add %d empty lines above them"),
                   count);
        if (plan.tooLarge) {
            AppendText(text, size,
                       " and make the file smaller elsewhere: it would grow past the %u MiB a "
                       "settings file may have",
                       SettingsFileSizeLimitMiB);
        }
    } else if (plan.possible) {
        AppendText(
            text, size,
            Plural(count, "remove %d empty line above them", "remove %d empty lines above them"),
            count);
    } else {
        if (plan.emptyAbove == 0) {
            AppendText(text, size, "no empty line stands above them to remove");
        } else {
            AppendText(text, size,
                       Plural(plan.emptyAbove,
                              "only %d empty line stands above them to remove, not %d",
                              "only %d empty lines stand above them to remove, not %d"),
                       plan.emptyAbove, count);
        }
        AppendText(
            text, size,
            Plural(
                count,
                ", so move the pair lines and the comment lines right above them up by %d line",
                ", so move the pair lines and the comment lines right above them up by %d lines"),
            count);
    }
}

void DescribePairBlock(const PairBlockRepair& plan, char* text, size_t size) {
    FormatText(text, size, "%s", "");
    const PairBlock& block = plan.block;
    if (block.strayCount > 0) {
        AppendText(text, size, "line %d", block.runs[0].from + 1);
        FileLine first = {block.firstStray, block.firstStrayLength, 0};
        if (IsEmptyLine(first)) {
            AppendText(text, size, " (empty)");
        } else {
            // A long line is cut short in the message; the file keeps it whole.
            char quoted[QuotedLineCapacity];
            QuoteLine(first.text, first.length, quoted, sizeof quoted);
            AppendText(text, size, " (\"%s\")", quoted);
        }
        if (block.strayCount > 1) {
            AppendText(text, size,
                       Plural(block.strayCount - 1, " and %d more line", " and %d more lines"),
                       block.strayCount - 1);
        }
        AppendText(text, size,
                   Plural(block.strayCount,
                          " stands inside the pair lines and belongs to no pair, so no pair can be "
                          "stored: move it above line %d",
                          " stand inside the pair lines and belong to no pair, so no pair can be "
                          "stored: move them above line %d"),
                   plan.firstLine + 1);
        if (plan.shift != 0) {
            AppendText(text, size, ", then ");
            DescribeShiftByHand(plan, text, size);
        }
    } else {
        AppendText(text, size,
                   "the pair lines start at line %d instead of %d, so no pair can be stored: ",
                   PairBlockFirstLine() + block.shift, PairBlockFirstLine());
        DescribeShiftByHand(plan, text, size);
    }
    if (plan.repairable) {
        AppendText(text, size, " (TandrelCheck.exe --repair does it for you)");
    }
}

void SummarizePairBlock(const PairBlockRepair& plan, char* text, size_t size) {
    if (!plan.repairable) {
        FormatText(text, size, "%s", "");
    } else if (plan.block.strayCount > 0) {
        FormatText(text, size, "Line %d is inside the pair lines: double-click TandrelCheck.exe",
                   plan.block.runs[0].from + 1);
    } else {
        FormatText(text, size, "The pair lines moved: double-click TandrelCheck.exe");
    }
}

void DescribePairBlockRepaired(const PairBlockRepair& plan, char* text, size_t size) {
    FormatText(text, size, "%s", "");
    const PairBlock& block = plan.block;
    if (block.strayCount > 0) {
        AppendText(text, size, "moved line %d", block.runs[0].from + 1);
        if (block.strayCount > 1) {
            AppendText(text, size, " and %d more", block.strayCount - 1);
        }
        AppendText(text, size, " from inside the pair lines to above them%s",
                   plan.shift != 0 ? ", and " : "");
    }
    int count = plan.shift < 0 ? -plan.shift : plan.shift;
    if (count > 0) {
        AppendText(text, size,
                   Plural(count, "%s %d empty line above the pair lines",
                          "%s %d empty lines above the pair lines"),
                   plan.shift < 0 ? "added" : "removed", count);
    }
    AppendText(text, size, ", so they stand at lines %d to %d again", PairBlockFirstLine(),
               PairBlockLastLine());
}
