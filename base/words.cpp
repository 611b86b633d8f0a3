// The kit of players' words: bounded formatting that counts a cut, the plural, the quoted line.
#include "base/words.h"

#include <stdio.h>
#include <string.h>

// Texts for a player cut short since the last reset.
static unsigned s_TextsCutShort = 0;

void NoteTextCutShort() {
    ++s_TextsCutShort;
}

unsigned TextsCutShort() {
    return s_TextsCutShort;
}

void ResetWords() {
    s_TextsCutShort = 0;
}

size_t FormatTextV(char* text, size_t size, const char* format, va_list args) {
    if (size == 0) {
        NoteTextCutShort();
        return 0;
    }
    int length = vsnprintf(text, size, format, args);
    // msvcrt's vsnprintf leaves a text that fills the buffer unended and returns -1.
    if (length < 0 || static_cast<size_t>(length) >= size) {
        text[size - 1] = '\0';
        NoteTextCutShort();
        return size - 1;
    }
    return static_cast<size_t>(length);
}

bool FormatText(char* text, size_t size, const char* format, ...) {
    unsigned before = s_TextsCutShort;
    va_list args;
    va_start(args, format);
    FormatTextV(text, size, format, args);
    va_end(args);
    return s_TextsCutShort == before;
}

size_t AppendText(char* text, size_t size, const char* format, ...) {
    size_t used = strlen(text);
    if (used + 1 >= size) {
        NoteTextCutShort();
        return used;
    }
    va_list args;
    va_start(args, format);
    size_t added = FormatTextV(text + used, size - used, format, args);
    va_end(args);
    return used + added;
}

void AppendBytes(BoundedText* text, const char* bytes, size_t length) {
    if (text->cutShort || length > text->room - text->length) {
        text->cutShort = true;
        return;
    }
    memcpy(text->text + text->length, bytes, length);
    text->length += length;
}

const char* Plural(int count, const char* one, const char* many) {
    return count == 1 ? one : many;
}

void QuoteLine(const char* line, size_t length, char* quoted, size_t size) {
    size_t shown = length;
    if (length > QuotedLineLength) {
        shown = QuotedLineLength;
        // Never inside a letter of several bytes.
        while (shown > 0 && (static_cast<unsigned char>(line[shown]) & 0xC0) == 0x80) {
            --shown;
        }
    }
    FormatText(quoted, size, "%.*s%s", static_cast<int>(shown), line,
               length > QuotedLineLength ? "..." : "");
}
