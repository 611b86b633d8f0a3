// The settings file's lines as the platform's profile reader sees them: where a section begins
// and which line holds a key. The slot check, the writer and the settings check all ask here,
// so they cannot disagree with each other or with the reader.
#pragma once

#include <stddef.h>

// What a line is to the platform's profile reader.
enum ProfileLineKind { ProfileBlank, ProfileComment, ProfileHeader, ProfileEntry };

// One line as the profile reader sees it. The reader ends a line at a CR as well as at an LF,
// so one line of the file as the writer counts them (ended by LF) may hold several.
struct ProfileLine {
    ProfileLineKind kind;
    int fileLine;     // 0-based, as the writer counts lines
    const char* text; // the line without blanks around it
    size_t textLength;
    const char* name; // a header's section name or an entry's key, without blanks around it
    size_t nameLength;
    const char* value; // an entry's value, without blanks around it; empty without a "="
    size_t valueLength;
};

// A walk through a file's text, line by line as the profile reader goes.
struct ProfileCursor {
    const char* text;
    size_t length;
    size_t at;
    int fileLine;
};

// Starts a walk at the top of text, past a UTF-8 byte order mark.
ProfileCursor StartProfileWalk(const char* text, size_t length);
// The next line; false at the end of the text.
bool NextProfileLine(ProfileCursor* cursor, ProfileLine* line);
// Whether a header's or an entry's name is this one, as the reader compares (any case).
bool ProfileNameIs(const ProfileLine& line, const char* name);

// Where the profile reader finds a key of a section. Only the first section of that name
// counts, and in it the first entry of the key.
struct KeyPlace {
    int mainLine;      // the file line of the section's first header; -1 without one
    int mainEndLine;   // the file line of the next header after it; -1 when it runs to the end
    int mainAgainLine; // the file line of the first later header of the same name; -1 for none
    int readLine;      // the entry the reader reads; -1 when the key is not in the section
    int repeatLine;    // a later entry of the key in the section; -1 for none
    int strayLine;     // an entry of the key outside the section; -1 for none
    const char* value; // the value of the entry read; empty when there is none
    size_t valueLength;
};
// Sees every line of a walk, and whether it lies in the section the reader reads.
typedef void (*ProfileLineVisitor)(void* context, const ProfileLine& line, bool inMain);
// Where the reader finds each of count keys of section, in one walk through the text; visitor,
// when not NULL, sees each line on the way, and whether it lies in that section.
void FindKeys(const char* text, size_t length, const char* section, const char* const* keys,
              int count, KeyPlace* places, ProfileLineVisitor visitor, void* context);

// What the profile reader makes of an entry's value as an integer. Wine's takes the value
// without quotes around it, a sign, and decimal digits or digits behind 0x, 0o or 0b, up to
// the first other character; an empty value reads as the default.
enum ValueForm {
    ValueEmpty,
    ValueDecimal,
    ValueWithBasePrefix, // 0x, 0o or 0b (0X and the like too: readers differ on them)
    ValueNotANumber,     // no digit where the number should begin: it reads as 0
};
// The longest value whose reading the model is sure of; no key number or form identifier
// needs more ("-2147483648").
const size_t SureValueLength = 16;
struct ValueReading {
    ValueForm form;
    bool sure; // false where readers differ, the number runs past 32 bits, or the value is
               // longer than SureValueLength
    int value; // for ValueEmpty: 0, the default every caller passes
};
ValueReading ReadValueAsReader(const char* text, size_t length);

// One line of the file as the writer counts lines: ended by an LF, a CR right before it part
// of the line end.
struct FileLine {
    const char* text;
    size_t length;    // without the line end
    size_t endLength; // 0 for a last line without one, 1 for LF, 2 for CR LF
};
// The line at *at, moving *at past it; false at the end of the text.
bool NextFileLine(const char* text, size_t length, size_t* at, FileLine* line);
