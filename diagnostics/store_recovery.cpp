// What became of a store the game's end cut short, as a player reads it.
#include <stdio.h>

#include "diagnostics/diagnostics.h"

bool DescribeStoreRecovery(const StoreRecoveryResult& result, char* text, size_t size,
                           char* summary, size_t summarySize) {
    char copy[PathTextCapacity];
    PathAsUtf8(result.copy, copy, sizeof copy);
    char cause[CauseCapacity];
    DescribeFileError(result.error, cause, sizeof cause);
    FormatText(summary, summarySize, "%s", "");
    switch (result.recovery) {
    case NoWriteCutShort:
        return false;
    case CutShortBeforeTheFile:
        FormatText(text, size,
                   "%s, before it changed Tandrel.ini: that pair was not stored, and nothing else "
                   "was lost",
                   StoreCutShortWords);
        break;
    case CutShortAfterTheFile:
        FormatText(text, size, "%s, after Tandrel.ini was written whole: nothing was lost",
                   StoreCutShortWords);
        break;
    case CutShortCopyPutBack:
        FormatText(text, size,
                   "%s, while Tandrel.ini was written: its old text is back from the safety copy, "
                   "so store that pair again",
                   StoreCutShortWords);
        FormatText(summary, summarySize, "A store was cut short: Tandrel.ini is back as before");
        break;
    case CutShortNewFileRemoved:
        FormatText(text, size,
                   "%s, while it made Tandrel.ini: the half-written file is removed, so store that "
                   "pair again",
                   StoreCutShortWords);
        break;
    case CutShortNoCopy:
        FormatText(text, size,
                   "%s, while Tandrel.ini was written, and no safety copy holds its old text: "
                   "check its pair lines",
                   StoreCutShortWords);
        FormatText(summary, summarySize, "A store was cut short: check Tandrel.ini");
        break;
    case CutShortCopyNotPutBack:
        FormatText(text, size,
                   "%s, while Tandrel.ini was written; its old text is in %s, but it could not be "
                   "put back (%s): copy that file over Tandrel.ini",
                   StoreCutShortWords, copy, cause);
        FormatText(summary, summarySize, "A store was cut short: see Tandrel.log");
        break;
    }
    return true;
}
