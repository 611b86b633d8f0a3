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

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool FileExists(const std::string& path);
// The names of the files and folders in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder);
void CopyOrFail(const std::string& from, const std::string& to);

// The lines of a text, split at LF with a CR right before it dropped.
std::vector<std::string> SplitLines(const std::string& text);
// Lines joined, each followed by the given line end.
std::string JoinLines(const std::vector<std::string>& lines, const std::string& lineEnd = "\r\n");

// Runs a command line in directory with its output and errors going to outputPath; returns
// its exit code.
DWORD RunProcess(const std::string& command, const std::string& directory,
                 const std::string& outputPath);

// The shipped settings file, and the same with every hotkey 0.
std::string ShippedSettings();
std::string ShippedSettingsWithoutHotkeys();

// A settings file of the given number of lines: "[main]", then "line N" filler, with the
// slot lines holding "pairNleft=0" and "pairNright=0" and their border lines marked.
std::vector<std::string> SampleSettingsLines(int count);
