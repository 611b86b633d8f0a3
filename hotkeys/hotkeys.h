// The plugin's script: the hotkey loop, the recall of a pair and the capture of a pair.
#pragma once

#include <stdint.h>

// The body of the exported main: the start banner, then the hotkey loop. Never returns.
[[noreturn]] void RunScript();
// Polls the eight hotkeys forever.
[[noreturn]] void HotkeyLoop();
// One pass of the loop: read the hotkeys, capture at most one pair, recall each held pair,
// then give way to the engine for 0 ms.
void RunHotkeyPass();
// Whether the key with this virtual-key code is held right now; code 0 is never held.
bool IsKeyDown(uint8_t code);
// Re-equips both hands of the pair (1 to 4) through console commands on the player.
void RecallPair(int pair);
// Stores what the player holds in each hand as the pair (1 to 4) and confirms it.
void CapturePair(int pair);
