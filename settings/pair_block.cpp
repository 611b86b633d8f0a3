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

// The line at number of the text walked; false where there is none.
static bool FileLineAt(const PairLines& lines, int number, FileLine* line) {
    size_t at = 0;
    for (int walked = 0; number >= 0 && NextFileLine(lines.text, lines.length, &at, line);
         ++walked) {
        if (walked == number) {
            return true;
        }
    }
    return false;
}

// The block's places from its first slot line down: the pair key at each (pair 0 for the line
// between the hands' runs) and where the reader found it.
struct BlockPlaces {
    int pair[PairBlockLineCount];
    HandSide side[PairBlockLineCount];
    const KeyPlace* place[PairBlockLineCount]; // NULL for the line between the runs
};

static BlockPlaces PlacesOfBlock(const PairLines& lines) {
    BlockPlaces places = {};
    for (HandSide side : BothHands) {
        for (int pair = 1; pair <= PairCount; ++pair) {
            int at = PairSlotLine(pair, side) - PairSlotLine(1, HandLeft);
            places.pair[at] = pair;
            places.side[at] = side;
            places.place[at] = &lines.places[pair - 1][side];
        }
    }
    return places;
}

// Lays the block's places from..to (none of which stands) on the text's lines from line on,
// need of them missing: a key is missing where its line holds more than blanks, or where no
// later place could be; the line between the runs only where none could. False where a key
// that is not missing has a line that holds more than blanks: the writer would not store there.
static bool LayOutPlaces(const PairLines& lines, const BlockPlaces& places, int from, int to,
                         int line, int need, PairBlock* block) {
    bool fits = true;
    for (int at = from, left = to - from; at < to; ++at, --left) {
        FileLine text = {};
        bool empty = FileLineAt(lines, line, &text) && IsEmptyLine(text);
        bool key = places.pair[at] != 0;
        if (need > 0 && (left == need || (key && !empty))) {
            MissingPairLine& missing = block->missing[block->missingCount++];
            missing = MissingPairLine();
            missing.pair = places.pair[at];
            missing.side = places.side[at];
            missing.before = line;
            --need;
            continue;
        }
        fits = fits && (!key || empty);
        ++line;
    }
    return fits;
}

// The places above the first pair line that stands, at, which stands offset lines off its slot
// line. Where it stands too high, as many of them as it stands too high may be missing: the
// fewest that leave each key's line empty, else as many as may be.
static void LayOutLeadingPlaces(const PairLines& lines, const BlockPlaces& places, int at,
                                int offset, PairBlock* block) {
    int most = offset < 0 ? (-offset < at ? -offset : at) : 0;
    for (int missing = 0; missing <= most; ++missing) {
        block->missingCount = 0;
        int line = PairSlotLine(1, HandLeft) + offset + missing;
        if (LayOutPlaces(lines, places, 0, at, line, missing, block) || missing == most) {
            block->shift = offset + missing;
            return;
        }
    }
}

// The pair key the reader found at a line of the text; NULL for none.
static const char* PairKeyAtLine(const PairLines& lines, int number) {
    for (int pair = 1; pair <= PairCount; ++pair) {
        for (HandSide side : BothHands) {
            if (number >= 0 && lines.places[pair - 1][side].readLine == number) {
                return PairKey(pair, side);
            }
        }
    }
    return NULL;
}

// How a player finds where a missing line goes back: by the pair lines next to it, which stay
// the same whatever else the player mends first, else by the line it goes above.
static void NameMissingPlace(const PairLines& lines, MissingPairLine* missing) {
    missing->belowKey = PairKeyAtLine(lines, missing->before - 1);
    missing->aboveKey = PairKeyAtLine(lines, missing->before);
    FileLine line = {};
    missing->atEnd = !FileLineAt(lines, missing->before, &line);
    missing->beforeText = line.text;
    missing->beforeLength = line.length;
}

PairBlock FindPairBlock(const PairLines& lines) {
    PairBlock block = {};
    BlockPlaces places = PlacesOfBlock(lines);
    // The pair keys in the order of their slot lines: the left hands, then the right.
    int previous = -1;
    int standing = 0;
    for (int at = 0; at < PairBlockLineCount; ++at) {
        const KeyPlace* place = places.place[at];
        if (!place || place->readLine < 0) {
            continue;
        }
        if (previous < 0) {
            int offset = place->readLine - (PairSlotLine(1, HandLeft) + at);
            LayOutLeadingPlaces(lines, places, at, offset, &block);
        } else {
            int previousLine = places.place[previous]->readLine;
            int between = place->readLine - previousLine - 1;
            int expected = at - previous - 1;
            if (between < 0) {
                return PairBlock();
            }
            if (between < expected) {
                LayOutPlaces(lines, places, previous + 1, at, previousLine + 1, expected - between,
                             &block);
            } else if (between > expected) {
                StrayRun run = {previousLine + 1, between - expected};
                block.runs[block.runCount++] = run;
                block.strayCount += run.count;
            }
        }
        previous = at;
        ++standing;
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
    for (int i = 0; i < block.missingCount; ++i) {
        NameMissingPlace(lines, &block.missing[i]);
    }
    block.found = true;
    return block;
}

bool PairBlockOutOfPlace(const PairBlock& block) {
    return block.found && (block.shift != 0 || block.strayCount > 0 || block.missingCount > 0);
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
    // Each added empty line is at most a CR LF, each missing line put back its entry and one.
    size_t added = static_cast<size_t>(plan.shift < 0 ? -plan.shift : 0) * 2;
    for (int i = 0; i < plan.block.missingCount; ++i) {
        const MissingPairLine& missing = plan.block.missing[i];
        added += missing.pair ? strlen(PairKey(missing.pair, missing.side)) + 4 : 2;
    }
    plan.tooLarge = lines.byteLength + added * (lines.utf16 ? 2 : 1) > SettingsFileSizeLimit;
    if (plan.shift <= 0) {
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
    plan.possible = plan.emptyAbove >= plan.shift && !plan.tooLarge;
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
        // The missing lines, in the block's order, above the line they went from.
        for (int i = 0; i < plan.block.missingCount; ++i) {
            const MissingPairLine& missing = plan.block.missing[i];
            if (missing.before == number) {
                const char* end = line.endLength == 1 ? "\n" : "\r\n";
                char entry[40] = "";
                if (missing.pair) {
                    snprintf(entry, sizeof entry, "%s=0", PairKey(missing.pair, missing.side));
                }
                AppendBytes(out, entry, strlen(entry));
                AppendBytes(out, end, strlen(end));
            }
        }
        bool removed = plan.shift > 0 && number >= plan.removeFrom && number < plan.firstLine &&
                       IsEmptyLine(line);
        if (!removed && !IsStrayLine(plan.block, number)) {
            AppendBytes(out, line.text, line.length + line.endLength);
        }
    }
}

// What a player does by hand about the block's place once its stray lines are out and its
// missing lines back.
static void DescribeShiftByHand(const PairBlockRepair& plan, char* text, size_t size) {
    int count = plan.shift < 0 ? -plan.shift : plan.shift;
    if (plan.shift < 0) {
        AppendText(text, size,
                   Plural(count, "add %d empty line above them", "add %d empty lines above them"),
                   count);
    } else if (plan.emptyAbove >= plan.shift) {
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

// A missing line by what it holds: "pair2left" or the line between the runs.
static void NameMissingLine(const MissingPairLine& missing, char* text, size_t size) {
    if (missing.pair) {
        AppendText(text, size, "%s", PairKey(missing.pair, missing.side));
    } else {
        AppendText(text, size, "the line between the %s and %s lines", PairKey(PairCount, HandLeft),
                   PairKey(1, HandRight));
    }
}

// The 0-based line a missing line belongs on.
static int MissingLineSlot(const MissingPairLine& missing) {
    return missing.pair ? PairSlotLine(missing.pair, missing.side) : PairSlotLine(1, HandRight) - 1;
}

// "a", "a and b", "a, b and c": the separator before item i of count.
static const char* ListSeparator(int i, int count) {
    return i == 0 ? "" : i == count - 1 ? " and " : ", ";
}

// "pair2left is missing from the pair lines (it belongs at line 223)".
static void DescribeMissingLines(const PairBlock& block, char* text, size_t size) {
    for (int i = 0; i < block.missingCount; ++i) {
        AppendText(text, size, "%s", ListSeparator(i, block.missingCount));
        NameMissingLine(block.missing[i], text, size);
    }
    AppendText(text, size, "%s",
               Plural(block.missingCount, " is missing from the pair lines (it belongs at line ",
                      " are missing from the pair lines (they belong at lines "));
    for (int i = 0; i < block.missingCount; ++i) {
        AppendText(text, size, "%s%d", ListSeparator(i, block.missingCount),
                   MissingLineSlot(block.missing[i]) + 1);
    }
    AppendText(text, size, ")");
}

// What a player adds by hand: each group of missing lines that goes back in one place, named by
// the pair line next to it, which stays the same whatever else the player does first.
static void DescribeMissingByHand(const PairBlock& block, char* text, size_t size) {
    for (int i = 0; i < block.missingCount;) {
        int group = i;
        while (group < block.missingCount &&
               block.missing[group].before == block.missing[i].before) {
            ++group;
        }
        int keys = 0;
        for (int k = i; k < group; ++k) {
            keys += block.missing[k].pair != 0;
        }
        AppendText(text, size, "%sadd %s", i == 0 ? "" : ", then ",
                   keys == 0   ? ""
                   : keys == 1 ? "the line "
                               : "the lines ");
        for (int k = i, key = 0; k < group; ++k) {
            const MissingPairLine& missing = block.missing[k];
            if (missing.pair) {
                AppendText(text, size, "%s%s=0", ListSeparator(key++, keys),
                           PairKey(missing.pair, missing.side));
            }
        }
        // The line between the runs is last of its group where it is in one.
        if (keys < group - i) {
            AppendText(text, size, "%san empty line", keys ? " and " : "");
        }
        const MissingPairLine& place = block.missing[i];
        if (place.belowKey) {
            AppendText(text, size, " right below the %s line", place.belowKey);
        } else if (place.aboveKey) {
            AppendText(text, size, " right above the %s line", place.aboveKey);
        } else if (!place.atEnd) {
            // A long line is cut short in the message; the file keeps it whole.
            char quoted[QuotedLineCapacity];
            QuoteLine(place.beforeText, place.beforeLength, quoted, sizeof quoted);
            AppendText(text, size, " right above line %d (\"%s\")", place.before + 1, quoted);
        } else {
            AppendText(text, size, " at the end of the file");
        }
        i = group;
    }
}

// "line 224 (\"; my note\") stands inside the pair lines and belongs to no pair".
static void DescribeStrayLines(const PairBlock& block, char* text, size_t size) {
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
    AppendText(text, size, "%s",
               Plural(block.strayCount, " stands inside the pair lines and belongs to no pair",
                      " stand inside the pair lines and belong to no pair"));
}

void DescribePairBlock(const PairBlockRepair& plan, char* text, size_t size) {
    FormatText(text, size, "%s", "");
    const PairBlock& block = plan.block;
    // What is wrong, then what to do, in the order a player can do it by hand: the stray lines
    // out, the missing lines back, then the empty lines above.
    if (block.strayCount > 0) {
        DescribeStrayLines(block, text, size);
    }
    if (block.missingCount > 0) {
        AppendText(text, size, "%s", block.strayCount > 0 ? ", and " : "");
        DescribeMissingLines(block, text, size);
    }
    if (block.strayCount == 0 && block.missingCount == 0) {
        AppendText(text, size, "the pair lines start at line %d instead of %d",
                   PairBlockFirstLine() + block.shift, PairBlockFirstLine());
    }
    AppendText(text, size, ", so no pair can be stored: ");
    const char* then = "";
    if (block.strayCount > 0) {
        AppendText(text, size,
                   Plural(block.strayCount, "move it above line %d", "move them above line %d"),
                   plan.firstLine + 1);
        then = ", then ";
    }
    if (block.missingCount > 0) {
        AppendText(text, size, "%s", then);
        DescribeMissingByHand(block, text, size);
        then = ", then ";
    }
    if (plan.shift != 0) {
        AppendText(text, size, "%s", then);
        DescribeShiftByHand(plan, text, size);
    }
    if (plan.tooLarge) {
        AppendText(text, size,
                   " and make the file smaller elsewhere: it would grow past the %u MiB a "
                   "settings file may have",
                   SettingsFileSizeLimitMiB);
    }
    if (plan.repairable) {
        AppendText(text, size, " (TandrelCheck.exe --repair does it for you)");
    }
}

void SummarizePairBlock(const PairBlockRepair& plan, char* text, size_t size) {
    const PairBlock& block = plan.block;
    if (!plan.repairable) {
        FormatText(text, size, "%s", "");
    } else if (block.strayCount > 0) {
        FormatText(text, size, "Line %d is inside the pair lines: double-click TandrelCheck.exe",
                   block.runs[0].from + 1);
    } else if (block.missingCount == 1 && block.missing[0].pair) {
        FormatText(text, size, "The %s line is missing: double-click TandrelCheck.exe",
                   PairKey(block.missing[0].pair, block.missing[0].side));
    } else if (block.missingCount > 0) {
        FormatText(text, size, "%s",
                   Plural(block.missingCount,
                          "A line is missing from the pair lines: double-click TandrelCheck.exe",
                          "Lines are missing from the pair lines: double-click TandrelCheck.exe"));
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
                   plan.shift != 0 || block.missingCount > 0 ? ", and " : "");
    }
    if (block.missingCount > 0) {
        AppendText(text, size, "put back ");
        for (int i = 0; i < block.missingCount; ++i) {
            const MissingPairLine& missing = block.missing[i];
            AppendText(text, size, "%s", ListSeparator(i, block.missingCount));
            if (missing.pair) {
                AppendText(text, size, "%s=0", PairKey(missing.pair, missing.side));
            } else {
                AppendText(text, size, "an empty line");
            }
            AppendText(text, size, " at line %d", MissingLineSlot(missing) + 1);
        }
        AppendText(text, size, "%s", plan.shift != 0 ? ", and " : "");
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
