// The loader: the settings file read whole, as text the line model reads the same way whatever
// the file's encoding, with the facts a write needs (its final path, names, attributes and write
// time). It only reads: whoever rewrites the file makes its own room (settings_write.h).
#pragma once

#include <stddef.h>
#include <windows.h>

#include "files/file_write.h"

// How the file's bytes are text. The reader takes a file that starts with FF FE for UTF-16
// little-endian, and every other file as 8-bit text.
enum SettingsEncoding {
    EncodingEightBit,       // ANSI or UTF-8: the text is the bytes
    EncodingUtf16,          // UTF-16 LE with its mark: the text is its UTF-8 form, marked too
    EncodingBrokenUtf16,    // the mark, but not UTF-16 text: the text is the bytes
    EncodingUtf16BigEndian, // FE FF: the text is the bytes
};

// The settings file as read whole. One malloc'd block, owned by the caller (FreeSettings),
// holds its text and, where the text is not the bytes, the bytes behind it.
struct LoadedSettings {
    char* block; // the one allocation: text and bytes point into it
    // The text, ended by a NUL: the file's own bytes, or their UTF-8 form for a UTF-16 file,
    // with CR LF where the file ends lines in a CR alone.
    char* text;
    size_t length;
    SettingsEncoding encoding;
    const char* encodingFault; // for EncodingBrokenUtf16: what is wrong with it
    // The file's bytes as read, for a safety copy and a put-back: the text itself where the
    // text is the bytes.
    const char* bytes;
    size_t byteLength;
    bool crLineEnds; // its lines end in a CR alone: the text has them end in CR LF
    bool exists;
    DWORD attributes;
    FILETIME lastWrite;                   // when it was last written, as the loader found it
    DWORD links;                          // the file's names: more than 1 for a hard link
    DWORD error;                          // for a file that cannot be read
    wchar_t finalPath[FinalPathCapacity]; // the file itself, also when the name is a link to it
};
enum SettingsLoad {
    SettingsLoaded,
    SettingsMissing, // read as empty
    SettingsIsFolder,
    SettingsUnreadable,
    SettingsTooLarge,
    SettingsNoMemory,
};
// Reads the file at path, waiting out a passing hold until deadline; for SettingsLoaded and
// SettingsMissing the block holds its text.
SettingsLoad LoadSettingsFile(const wchar_t* path, DWORD deadline, LoadedSettings* settings);
// Frees what the loader allocated; the settings are then empty.
void FreeSettings(LoadedSettings* settings);
// The loaded file as the file room writes it, for a write of that intent.
FileTarget SettingsTarget(const LoadedSettings& settings, WriteIntent intent);
// Whether the loaded text is text whose lines can be told apart: a NUL byte means another
// encoding (UTF-16 without its mark, say), and a file with a broken mark is not text either.
bool IsLineText(const LoadedSettings& settings);
// Why the writer leaves a loaded file as it is: one value, which the check and the writer each
// put into words.
enum RewriteRefusal {
    RewriteAllowed,
    RefusedBrokenUtf16, // the UTF-16 mark, but not UTF-16 text
    RefusedBigEndian,   // UTF-16 big-endian, which Windows does not read
    RefusedNotLineText, // a NUL byte: not 8-bit text
    RefusedReadOnly,
};
// The refusal for the loaded file; RewriteAllowed for none.
RewriteRefusal RefusalToRewrite(const LoadedSettings& settings);
