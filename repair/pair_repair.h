// The repair of pair lines that moved as one block, which TandrelCheck.exe offers players.
#pragma once

#include <stddef.h>

// What became of a repair of moved pair lines.
enum RepairOutcome { RepairDone, RepairNotNeeded, RepairRefused };
// Puts pair lines that moved as one block back on their slot lines by adding or removing the
// empty lines nearest above them, after a backup beside the file (Tandrel.ini.bak, never one
// overwritten), through the same safe replace as the plugin's. Every other byte stays. Where
// that would take more than empty lines, or the lines are no block that moved, it changes
// nothing. message says what was done or why not.
RepairOutcome RepairPairBlock(const wchar_t* path, char* message, size_t size);
