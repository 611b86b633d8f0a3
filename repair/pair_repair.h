// The repair of pair lines that moved as one block, which TandrelCheck.exe offers players.
#pragma once

#include <stddef.h>

#include "settings/settings_load.h"

// What became of a repair of moved pair lines.
enum RepairOutcome { RepairDone, RepairNotNeeded, RepairRefused };
// Puts pair lines that moved as one block back on their slot lines by adding or removing the
// empty lines nearest above them, after a backup beside the file (Tandrel.ini.bak, never one
// overwritten), through the same safe replace as the plugin's. Every other byte stays. Where
// that would take more than empty lines, or the lines are no block that moved, it changes
// nothing. message says what was done or why not.
RepairOutcome RepairPairBlock(const wchar_t* path, char* message, size_t size);
// A backup of the loaded file's bytes beside it (beside a link's target): Tandrel.ini.bak, then
// .bak2 to .bak99, never one overwritten. message names it, or says why there is none and so
// nothing changed. Every change the checker makes to a player's file keeps one first.
bool WriteBackup(const LoadedSettings& settings, char* message, size_t size);
