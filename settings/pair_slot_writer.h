// The pair slot writer: one pair line of the settings file rewritten, every other line kept.
// Nothing here talks to the engine: the writer is given the call that names an item.
#pragma once

#include <windows.h>

#include "base/plugin_base.h"
#include "settings/settings_file.h"

// Asks the game for an item's form identifier.
typedef FormId (*FormIdLookup)(ScriptObject item);
// What a store did to the file.
enum PairStore {
    PairStored,    // the reader reads the new entry
    PairRefused,   // nothing was written
    PairPutBack,   // not stored; the file may have been written, and its old text is back
    PairNotPutBack // written, and the old file could not be put back
};
// Stores the form identifier of item (asked of lookup only once the slot line can take it) at
// the slot line of the pair and hand of the settings file at path (NULL: the plugin's folder
// is unknown), keeping every other line; passing holds are waited out until deadline. What is
// not stored is logged with its reason. loadedWrite, where not NULL, receives when the file was
// last written before the store (zero for no file), so a caller can tell another's edit.
PairStore StorePairSlot(const wchar_t* path, ScriptObject item, int pair, HandSide side,
                        FormIdLookup lookup, DWORD deadline, FILETIME* loadedWrite);
