// Files and folders for tests: scratch folders, whole-file reads and writes, line splitting.
// Paths are UTF-8 text, so a folder named in any language can be handled whole.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A UTF-8 path as UTF-16 for the wide Windows calls, and back.
std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);

// The folder that holds the test programs and the built plugin (build\bin).
std::string BinFolder();
// A new, empty folder for one test under the temporary folder.
std::string MakeScratchFolder(const std::string& name);
// Removes a folder with everything in it.
void RemoveTree(const std::string& folder);
void MakeFolder(const std::string& folder);
// A path below base of exactly length UTF-16 units, in folders named in letter (UTF-8), each
// short enough for the file system.
std::string LongFolderPath(const std::string& base, const char* letter, size_t length);

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool FileExists(const std::string& path);
// The names of the files and folders in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder);
// The same without an empty Tandrel.store: the record the game keeps open between its stores,
// which tells of no write. One that holds anything is listed.
std::vector<std::string> FilesLeftIn(const std::string& folder);
void CopyOrFail(const std::string& from, const std::string& to);

// The lines of a text, split at LF with a CR right before it dropped.
std::vector<std::string> SplitLines(const std::string& text);
// Lines joined, each followed by the given line end.
std::string JoinLines(const std::vector<std::string>& lines, const std::string& lineEnd = "\r\n");

// Runs a command line in directory with its output and errors going to outputPath (its errors
// to errorPath when one is given); returns
// its exit code.
DWORD RunProcess(const std::string& command, const std::string& directory,
                 const std::string& outputPath, const std::string& errorPath = "");

// UTF-8 text as a UTF-16 LE file with its mark (FF FE), as Notepad saves "Unicode".
std::string Utf16File(const std::string& text);
// How many names (hard links) the file has; 0 when it cannot be opened.
DWORD LinkCount(const std::string& path);
// The Linux path of a Windows one, under Wine.
std::string UnixPath(const std::string& path);
// Starts a Linux program under Wine (chattr, say) with Linux paths as its arguments. Wine
// neither waits for it nor passes its exit status on: look for what it does.
void RunLinuxProgram(const std::string& program, const std::vector<std::string>& arguments);

// A folder in which no file can be made, for as long as the object lives: chattr +i, which
// holds even for root, whom Wine's permission bits do not stop.
struct FolderTakingNoNewFile {
    explicit FolderTakingNoNewFile(const std::string& folder);
    ~FolderTakingNoNewFile();
    std::string folder;
    bool holds; // a file could not be made in it
};

// Another program's hold on a file, from now for ms milliseconds, on a thread of its own: open
// for reading with the given sharing (0: none). Ends when the hold does, or when the object
// goes.
struct FileHold {
    FileHold(const std::string& path, DWORD share, DWORD ms);
    ~FileHold();
    HANDLE thread;
    HANDLE file;
    DWORD ms;
};

// Fills what is left of the disk that holds folder with filler files, but pagesLeft pages of
// 4 KiB.
void FillDisk(const std::string& folder, int pagesLeft = 0);
// Deletes the files in folder, leaving its subfolders.
void EmptyFolder(const std::string& folder);

// The shipped settings file, and the same with every hotkey 0.
std::string ShippedSettings();
std::string ShippedSettingsWithoutHotkeys();

// A settings file of the given number of lines: "[main]", then "line N" filler, with the
// slot lines holding "pairNleft=0" and "pairNright=0" and their border lines marked.
std::vector<std::string> SampleSettingsLines(int count);
