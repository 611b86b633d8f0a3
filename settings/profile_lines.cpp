// The settings file's lines as the platform's profile reader sees them.
#include "settings/profile_lines.h"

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
