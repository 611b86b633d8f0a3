// The keys screen of TandrelCheck.exe: a hotkey set by pressing its new key in the console
// window, and the write of that one hotkey line into the settings file, through the files room
// as every other write of the player's file, after a backup as the repair keeps.
#pragma once

#include <stddef.h>

#include "base/words.h"
#include "diagnostics/diagnostics.h"
#include "settings/settings_file.h"
#include "settings/settings_load.h"

// The write of one hotkey line (hotkey_write.cpp).
// Room for the line as the screen shows it before it is written.
const size_t HotkeyEntryCapacity = 80;
// What the write of a hotkey's new code will do to the file.
struct HotkeyLinePlan {
    bool possible;
    int line;        // 0-based: the line the reader reads the key from, or the new line's
    bool added;      // the key stands nowhere in [main]: a new line goes in for it
    int emptyTaken;  // for an added line above the pair lines: the empty line that goes, so
                     // they stay on their slot lines (0-based); -1 for none
    bool keepsNote;  // the line holds a note of the player's, which stays behind the number
    bool crLineEnds; // the file's lines end in a CR alone: they will end in CR LF
    char entry[HotkeyEntryCapacity]; // "pair1=120 ; F9", or "pair1=120" where a note stays
    char reason[MessageCapacity];    // for !possible: why not, in a player's words
};
// Loads the settings file at path and plans the write of code for a pair's action there: the
// line the reader reads the key from, or, for a key not in [main], a new line below the last
// hotkey of [main], an empty line above the pair lines giving way for it. Refused wherever the
// writer refuses a file (read-only, over the size limit, not text, held, missing, no [main]).
void PlanHotkeyWrite(const wchar_t* path, int pair, HotkeyAction action, int code,
                     HotkeyLinePlan* plan);
// Carries out what PlanHotkeyWrite showed: the file is loaded and planned again (a change in
// between that alters the plan writes nothing), a backup is kept, the new text goes in place
// of the file, and the reader must read code for the key, or the old file goes back. message
// says what was done or why not; true when the key is set.
bool WriteHotkeyLine(const wchar_t* path, int pair, HotkeyAction action, int code,
                     const HotkeyLinePlan& shown, char* message, size_t size);

// The keys screen (keys_screen.cpp).
// The eight actions with their keys, numbered 1 to 8 in the order the check's table shows
// them; any key pressed shows its name and number, 1 to 8 and then a key set that action's
// hotkey after Y and Enter, Esc leaves. Lines go to print; the console's input is read key by
// key. Returns the exit code of the last check: 0 nothing to fix, 1 something, 2 when input is
// no console, which one line says.
int RunKeysScreen(const wchar_t* path, ReportLineSink print, void* context);
