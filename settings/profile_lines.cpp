// The settings file's lines as the platform's profile reader sees them: where a section begins,
// which line holds a key, and whether a pair's slot line can take its entry. The writer and the
// settings check both ask here, so they cannot disagree with each other or with the reader.
#include "settings/settings_file.h"

#include <stdio.h>
#include <string.h>

// The reader's blanks: what it drops around lines, names and values.
static bool IsProfileBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\x1a';
}

static void TrimBlanks(const char** start, const char** end) {
    while (*start < *end && IsProfileBlank(**start)) {
        ++*start;
    }
    while (*end > *start && IsProfileBlank((*end)[-1])) {
        --*end;
    }
}

ProfileCursor StartProfileWalk(const char* text, size_t length) {
    ProfileCursor cursor = {text, length, 0, 0};
    if (length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        cursor.at = 3;
    }
    return cursor;
}

static void Classify(const char* start, const char* end, ProfileLine* line) {
    TrimBlanks(&start, &end);
    line->text = line->name = start;
    line->textLength = line->nameLength = static_cast<size_t>(end - start);
    if (start == end) {
        line->kind = ProfileBlank;
        return;
    }
    if (*start == ';') {
        line->kind = ProfileComment;
        return;
    }
    const char* close = end;
    while (close > start + 1 && close[-1] != ']') {
        --close;
    }
    if (*start == '[' && close > start + 1) {
        // The name runs to the last ']' on the line.
        const char* nameStart = start + 1;
        const char* nameEnd = close - 1;
        TrimBlanks(&nameStart, &nameEnd);
        line->kind = ProfileHeader;
        line->name = nameStart;
        line->nameLength = static_cast<size_t>(nameEnd - nameStart);
        return;
    }
    const char* equals = static_cast<const char*>(memchr(start, '=', end - start));
    const char* nameEnd = equals ? equals : end;
    TrimBlanks(&start, &nameEnd);
    line->kind = ProfileEntry;
    line->nameLength = static_cast<size_t>(nameEnd - start);
}

bool NextProfileLine(ProfileCursor* cursor, ProfileLine* line) {
    const char* text = cursor->text;
    if (cursor->at >= cursor->length) {
        return false;
    }
    size_t start = cursor->at;
    size_t end = start;
    while (end < cursor->length && text[end] != '\n' && text[end] != '\r') {
        ++end;
    }
    line->fileLine = cursor->fileLine;
    Classify(text + start, text + end, line);
    // The reader takes a run of CRs and LFs as one line end; the writer counts the LFs.
    cursor->at = end;
    while (cursor->at < cursor->length && (text[cursor->at] == '\n' || text[cursor->at] == '\r')) {
        cursor->fileLine += text[cursor->at] == '\n';
        ++cursor->at;
    }
    return true;
}

bool ProfileNameIs(const ProfileLine& line, const char* name) {
    return strlen(name) == line.nameLength && _strnicmp(line.name, name, line.nameLength) == 0;
}

KeyPlace FindKey(const char* text, size_t length, const char* key) {
    KeyPlace place = {-1, -1, -1, -1, -1};
    bool inMain = false;
    ProfileCursor cursor = StartProfileWalk(text, length);
    for (ProfileLine line; NextProfileLine(&cursor, &line);) {
        if (line.kind == ProfileHeader) {
            if (inMain) {
                place.mainEndLine = line.fileLine;
            }
            inMain = place.mainLine < 0 && ProfileNameIs(line, SettingsSection);
            if (inMain) {
                place.mainLine = line.fileLine;
            }
        } else if (line.kind == ProfileEntry && ProfileNameIs(line, key)) {
            int* found = !inMain              ? &place.strayLine
                         : place.readLine < 0 ? &place.readLine
                                              : &place.repeatLine;
            if (*found < 0) {
                *found = line.fileLine;
            }
        }
    }
    return place;
}

// The first thing on a file line that is neither blank nor the key's own entry.
static bool OtherTextOnLine(const char* text, size_t length, int fileLine, const char* key,
                            ProfileLine* other) {
    ProfileCursor cursor = StartProfileWalk(text, length);
    for (ProfileLine line; NextProfileLine(&cursor, &line) && line.fileLine <= fileLine;) {
        if (line.fileLine == fileLine && line.kind != ProfileBlank &&
            !(line.kind == ProfileEntry && ProfileNameIs(line, key))) {
            *other = line;
            return true;
        }
    }
    return false;
}

SlotCheck CheckPairSlot(const char* text, size_t length, int pair, HandSide side) {
    const char* key = PairKey(pair, side);
    SlotCheck check = {};
    check.slotLine = PairSlotLine(pair, side);
    check.place = FindKey(text, length, key);
    const KeyPlace& place = check.place;
    if (OtherTextOnLine(text, length, check.slotLine, key, &check.other)) {
        check.fault = SlotHoldsOtherText;
    } else if (place.mainLine < 0) {
        check.fault = SlotNoMainSection;
    } else if (check.slotLine < place.mainLine ||
               (place.mainEndLine >= 0 && check.slotLine >= place.mainEndLine)) {
        check.fault = SlotOutsideMain;
    } else if (place.readLine >= 0 && place.readLine < check.slotLine) {
        check.fault = SlotKeyAbove;
    } else {
        check.fault = SlotSound;
    }
    return check;
}

void DescribeSlotFault(const SlotCheck& check, const char* key, char* text, size_t size) {
    const KeyPlace& place = check.place;
    int line = check.slotLine + 1;
    switch (check.fault) {
    case SlotSound:
        snprintf(text, size, "%s", "");
        break;
    case SlotHoldsOtherText: {
        const char* what = check.other.kind == ProfileComment  ? "a comment"
                           : check.other.kind == ProfileHeader ? "a section header"
                                                               : "another entry";
        // A long line is cut short in the message; the file keeps it whole.
        int shown = check.other.textLength > 60 ? 60 : static_cast<int>(check.other.textLength);
        snprintf(text, size, "line %d, where %s belongs, holds %s: \"%.*s%s\"", line, key, what,
                 shown, check.other.text, check.other.textLength > 60 ? "..." : "");
        break;
    }
    case SlotNoMainSection:
        snprintf(text, size, "there is no [%s] section above line %d, where %s belongs",
                 SettingsSection, line, key);
        break;
    case SlotOutsideMain:
        if (check.slotLine < place.mainLine) {
            snprintf(text, size, "line %d, where %s belongs, lies above the [%s] header at line %d",
                     line, key, SettingsSection, place.mainLine + 1);
        } else {
            snprintf(text, size,
                     "line %d, where %s belongs, lies below the [%s] section, which another "
                     "header ends at line %d",
                     line, key, SettingsSection, place.mainEndLine + 1);
        }
        break;
    case SlotKeyAbove:
        snprintf(text, size,
                 "%s already stands at line %d, above line %d where it belongs, and that one is "
                 "what the game reads",
                 key, place.readLine + 1, line);
        break;
    }
}
