// The pair slot writer: one pair line of the settings file rewritten, every other line kept.
// Nothing here talks to the engine: the writer is given the call that names an item.
#pragma once

#include <windows.h>

#include "base/plugin_base.h"
#include "files/store_record.h"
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
// When the settings file was last written as a store found it and as it left it, so that a
// caller can tell a save of somebody else's from the store's own write.
struct StoreTimes {
    FILETIME loaded;          // as the store first loaded it (zero for no file)
    FILETIME left;            // as the store left it: after its write, else as it last loaded it
    bool changedWhileStoring; // saved by another between a load and the write
    bool heldByAnother;       // not stored because another program held the file past the wait
    FileFacts after;          // the file as the store's write left it (exists false: no write)
    bool recordInTheWay;      // nothing written: the record of an earlier write stands beside it
};
// Stores the form identifier of item (asked of lookup only once the slot line can take it) at
// the slot line of the pair and hand of the settings file at path (NULL: the plugin's folder
// is unknown), keeping every other line; passing holds are waited out until deadline. A file
// saved by another program between the load and the write is loaded again and the entry stored
// into what was saved; nothing saved is written over. What is not stored is logged with its
// reason. times, where not NULL, receives when the file was written before and after. kept:
// the record the game keeps open between its stores (files/store_record.h), or NULL for a
// record of the store's own.
PairStore StorePairSlot(const wchar_t* path, ScriptObject item, int pair, HandSide side,
                        FormIdLookup lookup, DWORD deadline, StoreTimes* times, KeptRecord* kept);
