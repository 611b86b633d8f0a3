// The one rule whether a pair's slot line can take its entry, which the writer keeps and the
// settings check states; why not in a player's words, and what to do.
#pragma once

#include <stddef.h>

#include "settings/pair_block.h"
#include "settings/profile_lines.h"
#include "settings/settings_file.h"

// Said wherever a player is to empty a line: deleting it would move the pair lines below.
extern const char KeepTheLineWords[];

// Why a pair's entry cannot go at its slot line without losing what the player wrote or
// being passed over by the reader.
enum SlotFault {
    SlotSound,
    SlotBlockMoved,     // the pair lines moved as one block, or lines of the player's stand
                        // inside it: a store would break it apart
    SlotHoldsOtherText, // the slot line holds something other than blanks or its own key
    SlotNoMainSection,
    SlotOutsideMain,  // the slot line lies outside the first [main] section
    SlotKeyElsewhere, // the key stands on another line of [main]: above, the reader takes that
                      // one; below, a store would leave it there twice
};
struct SlotCheck {
    SlotFault fault;
    PairBlockRepair plan; // for SlotBlockMoved: the block, and how a repair puts it back
    int slotLine;         // 0-based
    ProfileLine other;    // for SlotHoldsOtherText: the first thing on the slot line
    KeyPlace place;
};
// Whether the writer can store the pair's entry at its slot line: the one rule the writer
// keeps and the settings check states.
SlotCheck JudgePairSlot(int pair, HandSide side, const PairLines& lines);
// The same for text, in a walk of its own.
SlotCheck CheckPairSlot(const char* text, size_t length, int pair, HandSide side);
// A short reason a player understands, naming the lines concerned; empty for SlotSound.
void DescribeSlotFault(const SlotCheck& check, const char* key, char* text, size_t size);
// What a player does about the fault of a slot that is not part of a block of pair lines out of
// place; empty for SlotSound and SlotBlockMoved, whose description says it.
void SlotAdvice(const SlotCheck& check, const char* key, char* text, size_t size);
