// The record of a write in progress, so that a write the game's end cuts short (a crash, a
// pulled plug) loses nothing: before a write touches the file, a small record beside it says
// what the file holds now and what it is to hold (lengths and checksums) and names each file the
// write makes beside it. The next start resolves a record left behind: where the file holds its
// old text or the whole new one, the write's own files go; where it holds neither (a torn write
// can look like a valid file with one wrong digit), the safety copy is put back.
#pragma once

#include <stddef.h>
#include <windows.h>

#include "files/file_io.h"

// A record being kept; file is INVALID_HANDLE_VALUE where none could be made (the folder takes
// no new file): the write goes on as it would without one.
struct StoreRecord {
    HANDLE file;
    bool keep; // a file of the write's own could not be deleted: the next start deletes it
    wchar_t path[BesidePathCapacity];
};
// Starts the record beside finalPath of a write of newText over oldBytes (NULL: there is no
// file yet), durably.
void BeginStoreRecord(const wchar_t* finalPath, const char* oldBytes, size_t oldLength,
                      const char* newText, size_t newLength, StoreRecord* record);
// Adds a file the write made beside the file, durably, before anything is written into it.
void RecordOwnFile(StoreRecord* record, const wchar_t* path);
// Deletes a file the write made, or keeps the record so that the next start does.
void DeleteRecordedFile(StoreRecord* record, const wchar_t* path);
// The write is over, kept or not: the record goes, unless a file of its own is still there.
void EndStoreRecord(StoreRecord* record);

// Whether a write cut short left its record beside target.
bool FindStoreRecord(const wchar_t* target);

// What the next start found of a write cut short.
enum StoreRecovery {
    NoWriteCutShort,
    CutShortBeforeTheFile,  // the file still held its old text: the write's files are gone
    CutShortAfterTheFile,   // the file held the whole new text: the write's files are gone
    CutShortCopyPutBack,    // the file was torn: its old text is back from the safety copy
    CutShortNewFileRemoved, // a new file was torn: it is gone, as before the write
    CutShortNoCopy,         // the file was torn and no copy holds its old text: left as it is
    CutShortCopyNotPutBack, // the copy could not be put back (error): left as it is
};
struct StoreRecoveryResult {
    StoreRecovery recovery;
    DWORD error;                      // for CutShortCopyNotPutBack
    wchar_t copy[BesidePathCapacity]; // the safety copy concerned
};
// Resolves a record a write cut short left beside the file at path (beside its target, for a
// link), the file as it is now. A file held by another program is left for the next start.
StoreRecoveryResult RecoverCutShortWrite(const wchar_t* path);
