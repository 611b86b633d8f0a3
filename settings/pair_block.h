// The block of pair lines as a whole: where the eight pair keys stand, whether the lines that
// stand make one block that moved or holds lines of the player's inside it, and the plan that
// puts it back on its slot lines. The writer, the check and the repair all ask here, so the
// writer refuses, the check tells and the repair mends by one and the same reading.
#pragma once

#include <stddef.h>

#include "base/plugin_base.h"
#include "settings/profile_lines.h"
#include "settings/settings_file.h"

// Where the eight pair keys stand, and what else stands on their slot lines, from one walk of
// text.
struct PairLines {
    KeyPlace places[PairCount][2]; // [pair - 1][HandSide]
    bool slotTaken[PairCount][2];  // something other than blanks or the key's own entry is there
    ProfileLine slotOther[PairCount][2];
    const char* text; // the text walked, for the plan of a repair
    size_t length;
    size_t byteLength; // the file's size, for the plan's limit: the text's length by default
    bool utf16;        // the file is UTF-16: each added byte counts two
    bool fixed;        // the writer leaves the file alone (read-only, not text): no repair
};
// Sees one line of a walk for PairLines (lines starts zeroed).
void NotePairSlotLine(PairLines* lines, const ProfileLine& line);
// Takes the places a walk of text found for the pair keys, listed in the key table's order from
// places[0].
void KeepPairPlaces(const KeyPlace* places, const char* text, size_t length, PairLines* lines);
// The pair lines of text, in one walk of their own.
void FindPairLines(const char* text, size_t length, PairLines* lines);

// Lines inside the block, between two pair lines, that belong to no slot: a note, a comment,
// another entry, or empty lines the player put there.
struct StrayRun {
    int from; // 0-based
    int count;
};
// The most stray lines a block is mended around; more is no block of pair lines any longer.
const int PairBlockStrayLimit = 16;
// The block's lines: the eight pair lines and the line between the two hands' runs.
const int PairBlockLineCount = 2 * PairCount + 1;
// A line of the block that is not there (deleted: the lines below it came up one line): a pair
// key, or the line between the hands' runs (pair 0).
struct MissingPairLine {
    int pair;
    HandSide side;
    int before; // 0-based: the line of the text it goes back above
    // How a player finds that place: right below the pair key's line, or right above it, or
    // above the line whose text is quoted (neither key is NULL); none of it for the file's end.
    const char* belowKey;
    const char* aboveKey;
    const char* beforeText;
    size_t beforeLength;
    bool atEnd;
};
// The block as the pair lines that stand in [main] make it out. It is one block when at least
// two stand, in the order of their slot lines, each the same number of lines off its slot but
// for whole runs of stray lines between them (each run all empty or all holding text) and for
// lines of the block that are missing. A pair line that was emptied hides nothing; one that was
// deleted (the lines below it came up) is missing where the pair lines below stand too high for
// their slots, or where the first one stands too high and its missing line's place above it
// holds something other than an empty line.
struct PairBlock {
    bool found;     // one block, as above
    int shift;      // lines its first standing pair line stands off its slot line, with the
                    // missing lines above it put back
    int strayCount; // in all runs
    int runCount;
    StrayRun runs[PairKeyCount - 1];
    int missingCount;
    MissingPairLine missing[PairBlockLineCount];
    const char* firstStray; // the first stray line's text, without its line end
    size_t firstStrayLength;
};
PairBlock FindPairBlock(const PairLines& lines);
// Whether the block is found and is not on its slot lines: it moved, holds stray lines, or lacks
// lines.
bool PairBlockOutOfPlace(const PairBlock& block);

// What a repair does to put the block back: its missing lines come back (a pair key with the
// value 0, the line between the runs empty), its stray lines go, unchanged, right above it
// (above the comment lines that head it), then empty lines nearest above it go or come until it
// stands on its slot lines.
struct PairBlockRepair {
    PairBlock block;
    int shift;       // lines to remove above the block (more than 0) or add (less than 0), the
                     // stray lines moved above it counted
    bool possible;   // enough empty lines above it to remove, and within the size limit
    bool repairable; // possible, and the file is one the repair may write
    bool tooLarge;   // the added lines would take the file past SettingsFileSizeLimit
    int firstLine;   // 0-based: the block's first line, with the comment lines right above it
    int emptyAbove;  // empty lines above firstLine (lines that hold only blanks count)
    int removeFrom;  // for shift > 0: every empty line from here to firstLine goes
};
PairBlockRepair PlanPairBlockRepair(const PairLines& lines);
// The text with the plan carried out into out; every byte of every kept line stays, and added
// lines take the line end of the line they go before.
void ComposePairBlockRepair(const char* text, size_t length, const PairBlockRepair& plan,
                            BoundedText* out);
// What a player reads about a block out of place: where it moved, which line stands inside it or
// which are missing, what to do by hand (missing lines named by the pair line beside them), and
// "(TandrelCheck.exe --repair does it for you)" where the repair will.
void DescribePairBlock(const PairBlockRepair& plan, char* text, size_t size);
// The same in a few words for the game's notification; empty where they do not fit.
void SummarizePairBlock(const PairBlockRepair& plan, char* text, size_t size);
// What a repair carried out changed, for the player who ran it.
void DescribePairBlockRepaired(const PairBlockRepair& plan, char* text, size_t size);
