// Putting new text in place of a file of the player's without ever losing the old. A plain file
// (one name, in a folder that takes new files, held by nobody) is replaced in one step through
// a temporary file beside it; one with other names (a mod manager's hard link), in a folder that
// takes no new file, or held by a program that lets it be written but not replaced, is written
// over in place after a safety copy of its old text beside it (where a new file can be made).
// A file that did not exist is created with CREATE_NEW, so no file is ever truncated by mistake.
//
// The calling sequence, as the settings writer and the repair use it:
//   1. load the file (its bytes, final path, names and attributes) and fill a FileTarget;
//   2. check what may be written, and compose the new text;
//   3. ReplaceFileText (or CreateFileText where there was no file);
//   4. word a failure once, at the top, from its stage and error (DescribeFileError for the
//      error); then free what was loaded.
// Nothing here composes a player's sentence: a result is a stage and a DWORD. Each write keeps
// a record beside the file while it runs (files/store_record.h), so the next start resolves a
// write the game's end cut short; and each checks, just before it writes, that the file is still
// the one it loaded, so a save of somebody's in between is never written over.
#pragma once

#include <stddef.h>
#include <windows.h>

#include "files/file_io.h"
#include "files/store_record.h"

// The file to be written, as it was loaded.
struct FileTarget {
    const wchar_t* finalPath; // the file itself, also when the name given is a link to it
    const BesideNames* names; // of the files the write makes beside it
    WriteIntent intent;       // what the write is for, as its record says
    DWORD links;              // its names: more than 1 for a hard link
    DWORD attributes;
    const char* oldBytes; // what it holds now, for the safety copy and a put-back; NULL for none
    size_t oldLength;
    FILETIME lastWrite; // when it was last written as loaded
    // The writer's record, kept open between its writes (the game's), or NULL: each write makes
    // a record of its own and deletes it.
    KeptRecord* kept;
};

// Where a write stopped.
enum FileWriteStage {
    FileWritten,             // the new text is in, durably
    FileTemporaryNotMade,    // no temporary file could be made beside it
    FileTemporaryNotWritten, // the temporary file (at path) could not be written; it is gone
    FileNotReplaced,         // the replace failed, and no write in place was let either
    FileNotOpened,           // it could not be opened to be written in place
    FileCopyNotMade,         // no safety copy could be made, so nothing was written in place
    FileCopyNotWritten,      // the safety copy could not be written whole; nothing was written
    FileNotWrittenInPlace,   // the write in place failed: see oldTextBack and path
    FileNameTaken,           // for a create: the name exists but opens no file
    FileNotCreated,          // for a create: it could not be made
    FileNotWrittenNew,       // for a create: made, but not written whole; it is gone
    FileRecordInTheWay,      // a record of an earlier write is beside it (error
                             // ERROR_ALREADY_EXISTS), a folder of the record's name
                             // (ERROR_DIRECTORY), or the record of a write another program
                             // makes now (ERROR_SHARING_VIOLATION): nothing was written
    FileRecordNotWritten,    // a write in place found no record it could write (error; one
                             // another program holds): nothing was written
    FileChangedSinceLoad,    // it was written by another since it was loaded: nothing was written
};
struct FileWrite {
    FileWriteStage stage;
    DWORD error;
    // For FileNotWrittenInPlace: the old text is back in the file; if not, path names the
    // safety copy that holds it, or is empty where none could be made.
    bool oldTextBack;
    wchar_t path[BesidePathCapacity]; // the temporary file or safety copy concerned
};

// Puts text in place of the existing file, waiting out passing holds until deadline: its final
// path, its other names and its attributes stay. Where it fails, the file holds its old text,
// or the result names the copy that does.
FileWrite ReplaceFileText(const FileTarget& target, const char* text, size_t length,
                          DWORD deadline);
// Creates the file that did not exist (target.oldBytes NULL) with text: a name that exists as no
// file (a link whose target is missing) is left alone.
FileWrite CreateFileText(const FileTarget& target, const char* text, size_t length);

// A copy of the target's bytes that stays beside it under the first free of the numbered names
// (a backup), its path in made: written whole through a temporary file and then given its
// name, so that no cut-short write leaves a partial one. FileCopyNotMade or FileCopyNotWritten
// with the error where it cannot be.
FileWrite WriteKeptCopy(const FileTarget& target, const NumberedNames& names, wchar_t* made,
                        size_t size);

// A safety copy beside target; false when there is none.
bool FindSafetyCopy(const wchar_t* target, const BesideNames& names, wchar_t* copy, size_t size);
// A file made beside target to see whether the folder takes new files: it goes when closed.
// INVALID_HANDLE_VALUE with error as CreateFileBeside.
HANDLE CreateProbeBeside(const wchar_t* target, const BesideNames& names, wchar_t* probe,
                         size_t size, DWORD* error);
