// What became of a store the game's end cut short, as a player reads it.
#include <stdio.h>

#include "diagnostics/diagnostics.h"

bool DescribeStoreRecovery(const StoreRecoveryResult& result, char* text, size_t size,
                           char* summary, size_t summarySize) {
    static const char Lead[] = "the last store was cut short when the game ended";
    char copy[Utf8PathCapacity + 300];
    PathAsUtf8(result.copy, copy, sizeof copy);
    char cause[64];
    DescribeFileError(result.error, cause, sizeof cause);
    snprintf(summary, summarySize, "%s", "");
    switch (result.recovery) {
    case NoWriteCutShort:
        return false;
    case CutShortBeforeTheFile:
        snprintf(text, size,
                 "%s, before it changed Tandrel.ini: that pair was not stored, and nothing else "
                 "was lost",
                 Lead);
        break;
    case CutShortAfterTheFile:
        snprintf(text, size, "%s, after Tandrel.ini was written whole: nothing was lost", Lead);
        break;
    case CutShortCopyPutBack:
        snprintf(text, size,
                 "%s, while Tandrel.ini was written: its old text is back from the safety copy, "
                 "so store that pair again",
                 Lead);
        snprintf(summary, summarySize, "A store was cut short: Tandrel.ini is back as before");
        break;
    case CutShortNewFileRemoved:
        snprintf(text, size,
                 "%s, while it made Tandrel.ini: the half-written file is removed, so store that "
                 "pair again",
                 Lead);
        break;
    case CutShortNoCopy:
        snprintf(text, size,
                 "%s, while Tandrel.ini was written, and no safety copy holds its old text: "
                 "check its pair lines",
                 Lead);
        snprintf(summary, summarySize, "A store was cut short: check Tandrel.ini");
        break;
    case CutShortCopyNotPutBack:
        snprintf(text, size,
                 "%s, while Tandrel.ini was written; its old text is in %s, but it could not be "
                 "put back (%s): copy that file over Tandrel.ini",
                 Lead, copy, cause);
        snprintf(summary, summarySize, "A store was cut short: see Tandrel.log");
        break;
    }
    return true;
}
