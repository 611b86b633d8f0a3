// The one rule whether a pair's slot line can take its entry, which the writer keeps and the
// settings check states; why not in a player's words, and what to do.
#pragma once

#include <stddef.h>

#include "settings/profile_lines.h"
#include "settings/settings_file.h"

// Why a pair's entry cannot go at its slot line without losing what the player wrote or
// being passed over by the reader.
enum SlotFault {
    SlotSound,
    SlotBlockMoved,     // the pair lines moved as one block: a store would break it apart
    SlotHoldsOtherText, // the slot line holds something other than blanks or its own key
    SlotNoMainSection,
    SlotOutsideMain,  // the slot line lies outside the first [main] section
    SlotKeyElsewhere, // the key stands on another line of [main]: above, the reader takes that
                      // one; below, a store would leave it there twice
};
struct SlotCheck {
    SlotFault fault;
    int shift;         // for SlotBlockMoved: lines the block stands off its slot lines
    int slotLine;      // 0-based
    ProfileLine other; // for SlotHoldsOtherText: the first thing on the slot line
    KeyPlace place;
};
// Where the eight pair keys stand, and what else stands on their slot lines, from one walk.
struct PairLines {
    KeyPlace places[PairCount][2]; // [pair - 1][HandSide]
    bool slotTaken[PairCount][2];  // something other than blanks or the key's own entry is there
    ProfileLine slotOther[PairCount][2];
};
// Sees one line of a walk for PairLines (lines starts zeroed).
void NotePairSlotLine(PairLines* lines, const ProfileLine& line);
// Takes the places a walk found for the pair keys, listed in the key table's order from
// places[0].
void KeepPairPlaces(const KeyPlace* places, PairLines* lines);
// The pair lines of text, in one walk of their own.
void FindPairLines(const char* text, size_t length, PairLines* lines);
// Whether the writer can store the pair's entry at its slot line: the one rule the writer
// keeps and the settings check states.
SlotCheck JudgePairSlot(int pair, HandSide side, const PairLines& lines);
// The same for text, in a walk of its own.
SlotCheck CheckPairSlot(const char* text, size_t length, int pair, HandSide side);
// How far the pair lines stand from their slot lines, when all eight stand in [main] as one
// block; 0 when they are where they belong or are not one block.
int PairBlockShift(const PairLines& lines);
// A short reason a player understands, naming the lines concerned; empty for SlotSound.
void DescribeSlotFault(const SlotCheck& check, const char* key, char* text, size_t size);
// What a player does about the fault of a slot that is not part of a block of pair lines that
// moved; empty for SlotSound.
void SlotAdvice(const SlotCheck& check, const char* key, char* text, size_t size);
