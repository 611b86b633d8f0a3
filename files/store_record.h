// The record of a write in progress, so that a write the game's end cuts short (a crash, a
// pulled plug) loses nothing: before a write touches the file, a small record beside it says
// what the file holds now and what it is to hold, and names each file the write makes beside it.
// The next start resolves a record left behind, acting only where the file is what a cut-short
// write of its own can leave: a file anybody wrote since stays, and whatever the recovery cannot
// tell apart it keeps before it acts. The format is written down once, in store_record.cpp,
// beside its one writer and its one parser.
#pragma once

#include <stddef.h>
#include <windows.h>

#include "files/file_io.h"

// What a write was for, as its record says: a store of slot number, the repair, the repair's
// backup, a new file, or a hotkey set by its program.
enum WriteKind { IntentStore, IntentRepair, IntentBackup, IntentNew, IntentHotkey };
struct WriteIntent {
    WriteKind kind;
    int number; // for IntentStore: the slot stored (a pair), 1 to 99
};

// A record kept open between the writes of one writer to one file. Making and deleting a file
// beside the target costs a write more than anything else it does (the folder's journal), so a
// writer that writes often, the game, keeps its record emptied and open for its next write: an
// empty record is no write in progress, and nobody else can write into it while it is kept.
// file is NULL where none is kept.
struct KeptRecord {
    HANDLE file;
    wchar_t path[BesidePathCapacity];
};
// Closes the kept record; it goes where it is still empty, as it was ours and tells nothing.
void ReleaseKeptRecord(KeptRecord* kept);
// Deletes an empty record, once, without a wait (read-only or not); false with the error where
// another program holds it (the game keeps its own open while it runs).
bool DeleteIdleRecord(const wchar_t* path, DWORD* error);

// A record being kept. file is INVALID_HANDLE_VALUE where none could be made because the folder
// takes no new file: the write goes on as it would without one.
struct StoreRecord {
    HANDLE file;
    KeptRecord* kept; // where the record stays open after the write, or NULL
    bool keepOpen;    // with kept: it stays open (false: it is closed and goes as any other)
    bool durable;     // each line is flushed before the step it announces (a write in place)
    bool keep;        // a file of the write's own could not be deleted: the record ends as done
    DWORD error;      // why the record was given up, where it was
    wchar_t path[BesidePathCapacity];
};
// Why a record could not be begun.
enum RecordStart {
    RecordBegun,      // kept, or none where the folder takes no new file
    RecordInTheWay,   // a record is there already (error ERROR_ALREADY_EXISTS), or a folder
                      // of its name (ERROR_DIRECTORY): it must be resolved first
    RecordNotWritten, // it could not be written (error)
};
// Starts the record beside target of a write of newText over oldBytes (NULL: there is no file
// yet), its header written at once; never over a record that is there. durable: every line is
// made durable before the step it announces, as a write in place needs; a replace is whole at
// every moment, and its record only tells which temporary file is its own. kept: the record
// kept from the writer's last write to target is used, and this one is kept after it; NULL: the
// record is the write's own and goes after it.
RecordStart BeginStoreRecord(const wchar_t* target, const BesideNames& names, WriteIntent intent,
                             const char* oldBytes, size_t oldLength, const char* newText,
                             size_t newLength, bool durable, KeptRecord* kept, StoreRecord* record,
                             DWORD* error);
// From here on every line is made durable (the write goes on in place); false when the record
// could not be.
bool MakeRecordDurable(StoreRecord* record);
// Adds a file the write made beside the file, before anything is written into it.
void RecordOwnFile(StoreRecord* record, const wchar_t* path);
// Deletes a file the write made, or has the record end as done so that the next start does.
void DeleteRecordedFile(StoreRecord* record, const wchar_t* path);
// The write is over, kept or not: the record goes, or is emptied where it is kept; where a file
// of its own is still there it is marked done instead, durably, and the next start only clears
// those files.
void EndStoreRecord(StoreRecord* record);

// What stands where a record of writes to target would be.
enum RecordState {
    NoRecord,
    RecordIdle,    // an empty record: no write is in progress (a writer keeps it for its next)
    RecordLive,    // a write to target was cut short
    RecordWriting, // a writer has it open now (the game in the middle of a store): no write was
                   // cut short
    RecordDone,    // a write to target ended, but left files of its own
    RecordOther,   // a record of writes to another file of the folder
    RecordDamaged, // not a record any write makes
    RecordFolder,  // a folder of the record's name
};
RecordState LookAtStoreRecord(const wchar_t* target, const BesideNames& names);

// What the recovery found of a write cut short.
enum StoreRecovery {
    NoWriteCutShort,
    CutShortBeforeTheFile,  // the file still held its old text: the write's files are gone
    CutShortAfterTheFile,   // the file held the whole new text: the write's files are gone
    CutShortCopyPutBack,    // the file was torn: its old text is back from the safety copy
    CutShortNewFileRemoved, // a new file was torn: it is gone, as before the write
    CutShortNoCopy,         // the file was torn and no copy holds its old text: left as it is
    CutShortCopyNotPutBack, // the copy could not be put back (error): left as it is
    CutShortChangedSince,   // the file was written since (an edit, a copy): it stays as it is
    CutShortFileGone,       // the file was deleted since: nothing is made in its place
    CutShortFileHeld,       // another program holds the file: the record stays for later
    WriteDoneFilesCleared,  // a write that had ended left files of its own: they are gone
    RecordSetAside,         // the record is damaged: set aside (at setAside), nothing else changed
    RecordNotSetAside,      // the record is damaged and could not be moved (error)
    WriteUnderWay,          // another program writes the file now (the record is open for
                            // writing): left alone
    RecordIsAFolder,        // a folder stands where the record would be: left alone
};
struct StoreRecoveryResult {
    StoreRecovery recovery;
    WriteIntent intent; // what the write was for
    DWORD error;        // for CutShortCopyNotPutBack and RecordNotSetAside
    const char* damage; // for a damaged record: what is wrong with it
    // The safety copy that holds the old text: put back, or kept under its name.
    wchar_t copy[BesidePathCapacity];
    // Where the damaged record was set aside.
    wchar_t setAside[BesidePathCapacity];
    // The file the write was to: the target asked of, or another file of its folder whose record
    // stood there.
    wchar_t target[BesidePathCapacity];
};
// Resolves a record of writes to target left beside it (target is a final path: beside a link's
// target, where the record is). A record of another file's writes there is resolved for that
// file, so that it stands in the way of no later write.
StoreRecoveryResult RecoverCutShortWrite(const wchar_t* target, const BesideNames& names);
