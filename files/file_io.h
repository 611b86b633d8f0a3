// The steps every safe write is made of: numbered files made beside another, whole reads and
// writes, writes made durable, files of our own deleted, and the wait for another program's
// passing hold. Each error travels back as a value; DescribeFileError is the one place it becomes
// words. Nothing here knows a file's name: the names of the files made beside a target are
// handed in (BesideNames).
#pragma once

#include <stddef.h>
#include <windows.h>

// Room for the final path of a file, wherever a link's target lies.
const int FinalPathCapacity = 1024;
// The longest name of a file made beside another, with its number.
const size_t BesideNameCapacity = 40;
// Room for the path of a numbered file beside such a path.
const size_t BesidePathCapacity = FinalPathCapacity + BesideNameCapacity;

// The length of path's folder part, up to and including its last backslash; 0 when it has none.
size_t FolderPartLength(const wchar_t* path);
// The path of the file called name in target's folder; false when it does not fit.
bool PathBeside(const wchar_t* target, const wchar_t* name, wchar_t* path, size_t size);

// Names a file beside a target (whose own name is targetName) by its number.
typedef void (*BesideFileName)(const wchar_t* targetName, unsigned number, wchar_t* name,
                               size_t size);
// A kind of numbered file made beside a target: how it is named, and how many names there are.
struct NumberedNames {
    BesideFileName name;
    unsigned count;
};
// The path of the numbered file beside target; false when it does not fit.
bool NumberedPathBeside(const wchar_t* target, const NumberedNames& names, unsigned number,
                        wchar_t* path, size_t size);
// Whether name is one of names' names beside target.
bool IsNumberedName(const wchar_t* target, const wchar_t* name, const NumberedNames& names);

// The files a write makes beside its target, as the program that owns the target names them.
struct BesideNames {
    const wchar_t* record;   // the record of a write in progress (files/store_record.h)
    NumberedNames temporary; // the new text, before it replaces the target
    NumberedNames copy;      // the old text, before the target is written in place
    NumberedNames setAside;  // a damaged record, kept out of the way
};

// Another program (a virus scanner, a search indexer, a sync tool) may hold a file for a
// moment; such a hold is waited out for this long in all before an open or a replace counts
// as failed. One capture, both hands, shares one deadline.
const DWORD PassingHoldWaitMs = 500;
// When the wait for passing holds that starts now ends.
DWORD PassingHoldDeadline();
// Whether error may come from a passing hold and the deadline is not yet reached; if so, it
// waits a moment first.
bool WaitOutPassingHold(DWORD error, DWORD deadline);

// Creates, with CREATE_NEW, the first of the numbered files beside target that no file holds
// yet, its path in made; INVALID_HANDLE_VALUE, with error, when every name is taken (an
// error of ERROR_FILE_EXISTS) or the file cannot be made (ERROR_ACCESS_DENIED: the folder
// takes no new file).
HANDLE CreateFileBeside(const wchar_t* target, const NumberedNames& names, DWORD attributes,
                        wchar_t* made, size_t size, DWORD* error);
// Gives the file at from the first of the numbered names beside target that no file holds (no
// file is replaced), its path in made; false with the error.
bool MoveToNumberedName(const wchar_t* from, const wchar_t* target, const NumberedNames& names,
                        wchar_t* made, size_t size, DWORD* error);

// What a look at a file's entry in its folder tells.
struct FileFacts {
    bool exists;
    bool folder;
    unsigned long long size;
    FILETIME lastWrite;
    DWORD attributes;
};
FileFacts LookAtFile(const wchar_t* path);
// Whether the file is still the one loaded: the same size and write time.
bool SameFile(const FileFacts& now, unsigned long long size, const FILETIME& lastWrite);

// Reads length bytes from the file's position into bytes; false with the error (a file cut
// short while it is read gives ERROR_HANDLE_EOF).
bool ReadAll(HANDLE file, char* bytes, size_t length, DWORD* error);
// The file at path read whole into a malloc'd block with room for a NUL behind it (the
// caller frees it); NULL with the error where it cannot be, or is larger than limit
// (ERROR_FILE_TOO_LARGE).
char* ReadWholeFile(const wchar_t* path, size_t limit, size_t* length, DWORD* error);
// The final path of an open file: the file itself, also when it was opened through a link. Its
// length; 0 (and path empty) where the system cannot tell, size or more (and path empty) where
// it does not fit.
DWORD FinalPathOf(HANDLE file, wchar_t* path, size_t size);
// The final path of the file at path, through any link to it; path itself where there is no
// file or the system cannot tell.
void FinalPathOfName(const wchar_t* path, wchar_t* finalPath, size_t size);
// Writes all of text at the file's position; false with the error (a short write is a full
// disk).
bool WriteAll(HANDLE file, const char* text, size_t length, DWORD* error);
// Writes all of text to a file just created and makes it durable; the file is closed either
// way.
bool WriteAndClose(HANDLE file, const char* text, size_t length, DWORD* error);
// The whole open file becomes text, durably: from its start, and ended behind it.
bool Overwrite(HANDLE file, const char* text, size_t length, DWORD* error);
// Deletes a file of our own, waiting out a program that looks at it a moment; false when it
// is still there. A folder of that name is no file of ours, and is left at once.
bool DeleteOwnFile(const wchar_t* path);
// A file error in a player's words: "the disk is full", "its path is too long", "access denied,
// error 5", else "error N".
void DescribeFileError(DWORD error, char* text, size_t size);
