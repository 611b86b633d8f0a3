// The settings file's lines as the platform's profile reader sees them.
#include "settings/profile_lines.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

// The reader's blanks: what it drops around lines, names and values.
static bool IsProfileBlank(char c) {
    // LF is not in the list because NextProfileLine ends a line at CR or LF, so no range that
    // comes here from Classify holds one.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\x1a';
}

// Moves both pointers inward over the caller's text and copies nothing. A range of blanks only
// ends with start equal to end, which Classify uses as its test for a blank line.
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
    // Left in place, the three mark bytes would stand before a "[" on the first line, and Classify
    // would take that header for an entry. The file line stays 0, as the mark ends no line.
    if (length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        cursor.at = 3;
    }
    return cursor;
}

// Every pointer put into line points into the file's text, without a terminating NUL, so it is
// good only with its length and while that text lives. The name starts as the whole line and the
// value as empty; headers and entries then narrow them. The blank test must come first, as the
// code after it reads *start.
static void Classify(const char* start, const char* end, ProfileLine* line) {
    TrimBlanks(&start, &end);
    line->text = line->name = start;
    line->textLength = line->nameLength = static_cast<size_t>(end - start);
    line->value = end;
    line->valueLength = 0;
    if (start == end) {
        line->kind = ProfileBlank;
        return;
    }
    if (*start == ';') {
        line->kind = ProfileComment;
        return;
    }
    // Searches back from the end, so "[a]b] x" is a header named "a]b" and what follows the
    // bracket is ignored. Without a "]" close stops at start + 1, and a line such as "[main" falls
    // through to be an entry.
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
    // The first "=" divides the line and later ones belong to the value: "a = b=c" gives the name
    // "a" and the value "b=c".
    const char* equals = static_cast<const char*>(memchr(start, '=', end - start));
    const char* nameEnd = equals ? equals : end;
    TrimBlanks(&start, &nameEnd);
    line->kind = ProfileEntry;
    line->nameLength = static_cast<size_t>(nameEnd - start);
    if (equals) {
        const char* valueStart = equals + 1;
        const char* valueEnd = end;
        TrimBlanks(&valueStart, &valueEnd);
        line->value = valueStart;
        line->valueLength = static_cast<size_t>(valueEnd - valueStart);
    }
}

// Empty lines are swallowed with the line end before them, so a step can move fileLine by more
// than one. A blank line is returned only when it holds blanks or when the text starts with a line
// end.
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
    // The lengths are compared first, so "pair1" does not match "pair10"; the name in the file has
    // no NUL to stop at.
    return strlen(name) == line.nameLength && _strnicmp(line.name, name, line.nameLength) == 0;
}

// One pass with inMain as its state, which only a header changes. The places are preset to -1, so
// a key that is not met needs no further handling.
void FindKeys(const char* text, size_t length, const char* section, const char* const* keys,
              int count, KeyPlace* places, ProfileLineVisitor visitor, void* context) {
    const KeyPlace none = {-1, -1, -1, -1, -1, -1, "", 0};
    for (int i = 0; i < count; ++i) {
        places[i] = none;
    }
    int mainLine = -1;
    int mainEndLine = -1;
    int mainAgainLine = -1;
    bool inMain = false;
    ProfileCursor cursor = StartProfileWalk(text, length);
    for (ProfileLine line; NextProfileLine(&cursor, &line);) {
        if (line.kind == ProfileHeader) {
            if (inMain) {
                mainEndLine = line.fileLine;
            }
            bool named = ProfileNameIs(line, section);
            if (named && mainLine >= 0 && mainAgainLine < 0) {
                mainAgainLine = line.fileLine;
            }
            // Must be decided before mainLine is set below. A second header of the same name finds
            // mainLine taken and leaves inMain false, so entries under it count as stray.
            inMain = mainLine < 0 && named;
            if (inMain) {
                mainLine = line.fileLine;
            }
        } else if (line.kind == ProfileEntry) {
            for (int i = 0; i < count; ++i) {
                if (!ProfileNameIs(line, keys[i])) {
                    continue;
                }
                KeyPlace& place = places[i];
                int* found = !inMain              ? &place.strayLine
                             : place.readLine < 0 ? &place.readLine
                                                  : &place.repeatLine;
                if (found == &place.readLine) {
                    place.value = line.value;
                    place.valueLength = line.valueLength;
                }
                if (*found < 0) {
                    *found = line.fileLine;
                }
            }
        }
        // Called after the state is updated: the section's own header is seen with inMain true,
        // the header that ends it with false.
        if (visitor) {
            visitor(context, line, inMain);
        }
    }
    for (int i = 0; i < count; ++i) {
        places[i].mainLine = mainLine;
        places[i].mainEndLine = mainEndLine;
        places[i].mainAgainLine = mainAgainLine;
    }
}

static int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Models the number without calling the reader. Parsing stops at the first character that is no
// digit of the base, so "12ab" gives 12; sure tells the caller whether the result can be relied
// on.
ValueReading ReadValueAsReader(const char* text, size_t length) {
    ValueReading reading = {ValueEmpty, true, 0};
    // One matching pair of quotes goes; the length test keeps a lone quote from serving as both
    // ends.
    if (length >= 2 && (text[0] == '"' || text[0] == '\'') && text[length - 1] == text[0]) {
        ++text;
        length -= 2;
    }
    size_t at = 0;
    while (at < length && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    if (at == length) {
        return reading;
    }
    bool negative = text[at] == '-';
    at += text[at] == '-' || text[at] == '+';
    int base = 10;
    reading.form = ValueDecimal;
    char prefix = at + 1 < length && text[at] == '0' ? text[at + 1] : '\0';
    if (prefix == 'x' || prefix == 'o' || prefix == 'b' || prefix == 'X' || prefix == 'O' ||
        prefix == 'B') {
        reading.form = ValueWithBasePrefix;
        // Wine reads the lower-case prefixes only; Windows' reader may read the others.
        reading.sure = prefix == 'x' || prefix == 'o' || prefix == 'b';
        base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 10;
        // For an upper-case prefix the base stays 10 and nothing is skipped, so "0X1F" gives the 0
        // before the X, with sure false. "0x1F" skips two characters and gives 1 * 16 + 15 = 31.
        at += base == 10 ? 0 : 2;
    }
    unsigned long long value = 0;
    size_t digits = 0;
    for (; at < length && DigitValue(text[at]) >= 0 && DigitValue(text[at]) < base; ++at) {
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(text[at]));
        // The count doubles as an overflow flag: a value of at most SureValueLength characters
        // cannot reach 64 by its digits alone, so 64 or more means that 32 bits were passed, even
        // if value wraps later.
        digits += value <= 0xFFFFFFFFull ? 1 : 64; // past 32 bits: beyond the model
    }
    if (digits == 0 && reading.form == ValueDecimal) {
        reading.form = ValueNotANumber;
    }
    // How the readers treat an overflow is theirs, and so is a long value: Wine's converts
    // its first 29 characters only, and Windows' may cut it elsewhere.
    reading.sure = reading.sure && digits < 64 && length <= SureValueLength;
    uint32_t bits = static_cast<uint32_t>(value);
    // Negated as unsigned, since negating the int would overflow for "-2147483648". A value above
    // the int range takes its 32-bit pattern: "4294967295" becomes -1.
    reading.value = static_cast<int>(negative ? 0u - bits : bits);
    return reading;
}

// Unlike NextProfileLine it returns empty lines, leaves a lone CR in the line and does not skip a
// byte order mark, because ComposeRewrite copies these bytes back. Text that ends in LF yields no
// extra empty line after it. On false, line is left unchanged.
bool NextFileLine(const char* text, size_t length, size_t* at, FileLine* line) {
    if (*at >= length) {
        return false;
    }
    const char* start = text + *at;
    const char* lineFeed = static_cast<const char*>(memchr(start, '\n', length - *at));
    line->text = start;
    line->length = lineFeed ? static_cast<size_t>(lineFeed - start) : length - *at;
    line->endLength = lineFeed ? 1 : 0;
    if (lineFeed && line->length > 0 && start[line->length - 1] == '\r') {
        --line->length;
        ++line->endLength;
    }
    *at += line->length + line->endLength;
    return true;
}
