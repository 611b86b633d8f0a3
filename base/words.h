// The kit every room puts a player's words together with: the room a message and a path take,
// bounded formatting that tells when a text did not fit, a plural, a quoted line cut at a named
// length.
#pragma once

#include <stdarg.h>
#include <stddef.h>

#include "files/file_io.h"

// Lets GCC check printf-style calls; other compilers build the same code without it.
#if defined(__GNUC__)
#define PRINTF_STYLE(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))
#define FORMAT_PASSED_ON(formatIndex) __attribute__((format_arg(formatIndex)))
#else
#define PRINTF_STYLE(formatIndex, firstArg)
#define FORMAT_PASSED_ON(formatIndex)
#endif

// Room for any path a player reads, as UTF-8 with its NUL: up to three bytes for each UTF-16
// unit of the longest path the rooms make, a numbered file beside a 1024-character one.
const size_t PathTextCapacity = 3 * BesidePathCapacity + 1;
// Room for any message a player reads, and for a line that holds one: two whole paths and the
// words around them.
const size_t MessageCapacity = 2 * PathTextCapacity + 2048;
// Room for the few words of the game's notification: a finding's summary that does not fit is
// left out, and the notification counts the findings instead.
const size_t SummaryCapacity = 80;
// Room for a name a message puts in: a key's ("Numpad 6", "key 0xNN"), an item's ("item ID
// 000002BC"), a number's.
const size_t NameCapacity = 32;
// Room for the cause of a failed file call, as DescribeFileError words it.
const size_t CauseCapacity = 64;
// How much of a line of the player's file a message quotes; a longer one ends in "...".
const size_t QuotedLineLength = 60;
// Room for a quoted line: its letters of up to four bytes and the "..." behind them.
const size_t QuotedLineCapacity = 4 * QuotedLineLength + 4;

// Formats into text, cut short where it does not fit but always ended; returns the length
// written. A cut is counted (TextsCutShort).
size_t FormatTextV(char* text, size_t size, const char* format, va_list args);
// Formats into text within size; false, counted, when the text was cut short.
bool FormatText(char* text, size_t size, const char* format, ...) PRINTF_STYLE(3, 4);
// The opening of every printf-style function of ours: its arguments after format, formatted
// into the char array text, cut short (and counted) where they do not fit.
#define FORMAT_ARGUMENTS(text, format)                                                             \
    do {                                                                                           \
        va_list formatArguments;                                                                   \
        va_start(formatArguments, format);                                                         \
        FormatTextV(text, sizeof text, format, formatArguments);                                   \
        va_end(formatArguments);                                                                   \
    } while (0)
// Formats behind what text already holds, within the same bounds; returns the length.
size_t AppendText(char* text, size_t size, const char* format, ...) PRINTF_STYLE(3, 4);

// Bytes gathered into a fixed room: once something does not fit, nothing more is added and the
// text counts as cut short. (A file's text, not a message: its cut is the caller's to refuse.)
struct BoundedText {
    char* text;
    size_t room;
    size_t length;
    bool cutShort;
};
// Adds length bytes behind what text holds, or marks it cut short.
void AppendBytes(BoundedText* text, const char* bytes, size_t length);

// A text for a player that did not fit its room: each one is a fault, which the tests look for.
void NoteTextCutShort();
// How many texts for a player were cut short since the last reset.
unsigned TextsCutShort();
// No text cut short, as at load (tests).
void ResetWords();

// The words for count: one for 1, many otherwise, as git's Q_(): a format or a plain word.
const char* Plural(int count, const char* one, const char* many) FORMAT_PASSED_ON(2)
    FORMAT_PASSED_ON(3);

// A line of the player's file as a message quotes it: at most QuotedLineLength bytes, never
// inside a letter, and "..." where more of it follows.
void QuoteLine(const char* line, size_t length, char* quoted, size_t size);
