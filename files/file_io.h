// The steps every safe write is made of: numbered files made beside another, whole writes made
// durable, files of our own deleted, and the wait for another program's passing hold. Each
// error travels back as a value; DescribeFileError is the one place it becomes words.
#pragma once

#include <stddef.h>
#include <windows.h>

// Room for the final path of a file, wherever a link's target lies.
const int FinalPathCapacity = 1024;
// Room for the path of a numbered file beside such a path.
const size_t BesidePathCapacity = FinalPathCapacity + 24;

// The length of path's folder part, up to and including its last backslash; 0 when it has none.
size_t FolderPartLength(const wchar_t* path);

// Another program (a virus scanner, a search indexer, a sync tool) may hold a file for a
// moment; such a hold is waited out for this long in all before an open or a replace counts
// as failed. One capture, both hands, shares one deadline.
const DWORD PassingHoldWaitMs = 500;
// When the wait for passing holds that starts now ends.
DWORD PassingHoldDeadline();
// Whether error may come from a passing hold and the deadline is not yet reached; if so, it
// waits a moment first.
bool WaitOutPassingHold(DWORD error, DWORD deadline);

// The name of a safety copy a write makes, with its number; a copy left after a store was
// cut short is found by it.
void SafetyCopyName(unsigned number, wchar_t* name, size_t size);
const unsigned SafetyCopyNames = 16;
// The name of a temporary file a write makes, with its number.
void TemporaryName(unsigned number, wchar_t* name, size_t size);
const unsigned TemporaryNames = 256;

// Names a file beside target (whose own name is targetName) by its number.
typedef void (*BesideFileName)(const wchar_t* targetName, unsigned number, wchar_t* name,
                               size_t size);
// Creates, with CREATE_NEW, the first of names numbered files beside target that no file holds
// yet, its path in made; INVALID_HANDLE_VALUE, with error, when every name is taken (an
// error of ERROR_FILE_EXISTS) or the file cannot be made (ERROR_ACCESS_DENIED: the folder
// takes no new file).
HANDLE CreateFileBeside(const wchar_t* target, BesideFileName name, unsigned names,
                        DWORD attributes, wchar_t* made, size_t size, DWORD* error);
// Writes all of text at the file's position; false with the error (a short write is a full
// disk).
bool WriteAll(HANDLE file, const char* text, size_t length, DWORD* error);
// Writes all of text to a file just created and makes it durable; the file is closed either
// way.
bool WriteAndClose(HANDLE file, const char* text, size_t length, DWORD* error);
// Deletes a file of our own, waiting out a program that looks at it a moment; false when it
// is still there.
bool DeleteOwnFile(const wchar_t* path);
// A file error in a player's words: "the disk is full", "its path is too long", else "error
// N".
void DescribeFileError(DWORD error, char* text, size_t size);
