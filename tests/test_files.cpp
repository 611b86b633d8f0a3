/*
 * Gives tests their files, folders and child processes through the wide Windows calls, with Wide
 * turning UTF-8 text to UTF-16 just before each call. Failing to make a folder, write or copy is
 * recorded as a test failure, while reading and listing give an empty result for what is not
 * there. Two types keep a condition up around a piece of a test: FolderTakingNoNewFile changes the
 * folder through a Linux program and watches for the effect, and FileHold keeps a file open until
 * its thread closes it.
 */
#include "test_files.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

std::wstring Wide(const std::string& text) {
    // UTF-16 never takes more units than UTF-8 takes bytes, so the text's size is room enough. The
    // extra unit keeps the buffer from being empty for an empty text, which comes back empty.
    std::wstring wide(text.size() + 1, L'\0');
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                     &wide[0], static_cast<int>(wide.size()));
    wide.resize(length);
    return wide;
}

std::string Utf8(const std::wstring& text) {
    // One UTF-16 unit becomes at most three bytes; a surrogate pair, two units, becomes four.
    std::string bytes(text.size() * 3 + 1, '\0');
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                     &bytes[0], static_cast<int>(bytes.size()), NULL, NULL);
    bytes.resize(length);
    return bytes;
}

std::string BinFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(NULL, path, MAX_PATH);
    std::string folder = Utf8(path);
    return folder.substr(0, folder.rfind('\\'));
}

std::string MakeScratchFolder(const std::string& name) {
    static int counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its path with a backslash, so none is added here.
    std::string root = Utf8(temp) + "tandrel-tests";
    // The parent is shared by all runs and mostly exists already, so the result is not looked at.
    CreateDirectoryW(Wide(root).c_str(), NULL);
    // The process id keeps test programs running side by side apart, and the counter keeps apart
    // the folders of one program. Process ids come round again, so a folder left by an older run
    // is removed first.
    std::string folder = root + "\\" + name + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(++counter);
    RemoveTree(folder);
    MakeFolder(folder);
    return folder;
}

void RemoveTree(const std::string& folder) {
    // FilesIn has closed its search before the first deletion. For a missing folder it gives no
    // names, so removing one that is not there does nothing.
    for (const std::string& name : FilesIn(folder)) {
        std::wstring path = Wide(folder + "\\" + name);
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            RemoveTree(folder + "\\" + name);
        } else {
            // DeleteFileW refuses a read-only file, so the attribute is cleared first.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    }
    RemoveDirectoryW(Wide(folder).c_str());
}

void MakeFolder(const std::string& folder) {
    // A failed ASSERT_TRUE returns from this function only: the failure is recorded, and the
    // caller goes on.
    ASSERT_TRUE(CreateDirectoryW(Wide(folder).c_str(), NULL)) << folder << " " << GetLastError();
}

std::string LongFolderPath(const std::string& base, const char* letter, size_t length) {
    std::string path = base;
    // Each turn needs room for a backslash and one letter, and letter must be a single UTF-16
    // unit. From a base of 10 units to a length of 252, left is 241 and count 240; the one unit
    // over makes count 239, the path 250, and the next turn adds a backslash and one letter. A
    // base with less room than that comes back unchanged.
    while (Wide(path).size() + 2 <= length) {
        size_t left = length - Wide(path).size() - 1;
        // At most 255 bytes a name.
        size_t count = std::min<size_t>(left, 240 / strlen(letter));
        if (left - count == 1) {
            --count; // the one letter left over could not stand behind a backslash of its own
        }
        path += "\\";
        for (size_t i = 0; i < count; ++i) {
            path += letter;
        }
    }
    return path;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << "cannot write " << path << " " << GetLastError();
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    // Closed before the check below, which returns from the function when it fails.
    CloseHandle(file);
    ASSERT_TRUE(ok && written == bytes.size()) << "cannot write " << path;
}

std::string ReadBytes(const std::string& path) {
    // Sharing everything lets a file be read while another program has it open for writing, as
    // long as that program shares reading.
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    std::string bytes;
    // A missing file reads the same as an empty one; FileExists tells them apart.
    if (file == INVALID_HANDLE_VALUE) {
        return bytes;
    }
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, NULL) && got > 0) {
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    return bytes;
}

bool FileExists(const std::string& path) {
    // True for folders too, which MakeGameFolder relies on.
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = Utf8(found.cFileName);
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // The file system's order is not fixed, and tests compare the list with one written out in
    // order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> FilesLeftIn(const std::string& folder) {
    std::vector<std::string> names = FilesIn(folder);
    std::string record = folder + "\\Tandrel.store";
    // ReadBytes is empty for a missing file as well, so FileExists is asked first: without the
    // name in the list, find would give end(), which must not be erased.
    if (FileExists(record) && ReadBytes(record).empty()) {
        names.erase(std::find(names.begin(), names.end(), "Tandrel.store"));
    }
    return names;
}

void CopyOrFail(const std::string& from, const std::string& to) {
    // FALSE lets the copy replace a file that is already there.
    ASSERT_TRUE(CopyFileW(Wide(from).c_str(), Wide(to).c_str(), FALSE))
        << from << " -> " << to << " error " << GetLastError();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // "a\r\n\nb" gives "a", "" and "b". A line end at the very end adds no empty line, and a
        // CR that ends the text with no LF behind it stays.
        size_t stop = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, stop - start);
        if (end != std::string::npos && !line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, const std::string& lineEnd) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + lineEnd;
    }
    return text;
}

std::vector<std::string> SampleSettingsLines(int count) {
    std::vector<std::string> lines;
    for (int number = 1; number <= count; ++number) {
        std::string line = "; line " + std::to_string(number);
        if (number == 1) {
            line = "[main]";
        } else if (number >= 222 && number <= 225) {
            line = "pair" + std::to_string(number - 221) + "left=0";
        } else if (number >= 227 && number <= 230) {
            line = "pair" + std::to_string(number - 226) + "right=0";
        } else if (number == 221 || number == 226) {
            line = "; border line " + std::to_string(number) + ", never changed";
        }
        lines.push_back(line);
    }
    return lines;
}

DWORD RunProcess(const std::string& command, const std::string& directory,
                 const std::string& outputPath, const std::string& errorPath) {
    // The child can write to these files only if their handles may be inherited, which also needs
    // the TRUE passed to CreateProcessW.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE output = CreateFileW(Wide(outputPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    // With one handle for both, output and errors share a file position and land in the order
    // written; opening the file twice would let them overwrite each other.
    HANDLE error = errorPath.empty()
                       ? output
                       : CreateFileW(Wide(errorPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, so it gets a buffer of its own.
    std::wstring commandLine = Wide(command);
    DWORD exitCode = 0;
    if (!CreateProcessW(NULL, &commandLine[0], NULL, NULL, TRUE, 0, NULL, Wide(directory).c_str(),
                        &startup, &process)) {
        ADD_FAILURE() << "cannot start " << command << ": error " << GetLastError();
        CloseHandle(output);
        if (error != output) {
            CloseHandle(error);
        }
        // Still 0 here, the same as a good end: only the recorded failure tells that nothing ran.
        return exitCode;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(output);
    if (error != output) {
        CloseHandle(error);
    }
    return exitCode;
}

std::string ShippedSettings() {
    return ReadBytes(BinFolder() + "\\Tandrel.ini");
}

std::string ShippedSettingsWithoutHotkeys() {
    std::string text = ShippedSettings();
    for (const char* key : {"pair1=102", "pair2=103", "pair3=104", "pair4=105", "load1=97",
                            "load2=98", "load3=99", "load4=100"}) {
        size_t at = text.find(key);
        if (at != std::string::npos) {
            // The first five letters are the key, so pair1=102 becomes pair1=0. A key whose value
            // is not the one listed is left as it is.
            text.replace(at, strlen(key), std::string(key).substr(0, 5) + "=0");
        }
    }
    return text;
}

std::string Utf16File(const std::string& text) {
    std::wstring wide = Wide(text);
    // A wchar_t is two bytes on Windows, low byte first, so the memory is already UTF-16 LE. An
    // empty text gives the mark alone.
    return "\xFF\xFE" + std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}

DWORD LinkCount(const std::string& path) {
    HANDLE file =
        CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    FILE_STANDARD_INFO info = {};
    bool known = file != INVALID_HANDLE_VALUE &&
                 GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return known ? info.NumberOfLinks : 0;
}

std::string UnixPath(const std::string& path) {
    typedef char*(__cdecl * UnixFileNameFn)(const wchar_t*);
    UnixFileNameFn unixFileName = reinterpret_cast<UnixFileNameFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    // Only Wine's kernel32 exports this function.
    if (!unixFileName) {
        ADD_FAILURE() << "not under Wine: no Linux path for " << path;
        return "";
    }
    char* name = unixFileName(Wide(path).c_str());
    std::string unix = name ? name : "";
    // Wine allocates the name on the process heap and leaves freeing it to the caller, once it is
    // copied.
    HeapFree(GetProcessHeap(), 0, name);
    return unix;
}

void RunLinuxProgram(const std::string& program, const std::vector<std::string>& arguments) {
    // Wine starts a Linux program named by its path on drive Z:.
    std::string command = "Z:" + program;
    // Done before the arguments are added, so their slashes stay: they are Linux paths. The
    // arguments are joined by spaces without quotes, so none may hold a space.
    for (char& c : command) {
        c = c == '/' ? '\\' : c;
    }
    for (const std::string& argument : arguments) {
        command += " " + argument;
    }
    std::wstring commandLine = Wide(command);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(NULL, &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup,
                        &process)) {
        ADD_FAILURE() << "cannot start " << command << ": error " << GetLastError();
        return;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

// Whether a folder can be made in folder now; one made is removed again.
static bool TakesNewFile(const std::string& folder) {
    // The name must not be taken already, or the folder would look as if it took nothing new.
    std::wstring probe = Wide(folder + "\\probe");
    if (!CreateDirectoryW(probe.c_str(), NULL)) {
        return false;
    }
    RemoveDirectoryW(probe.c_str());
    return true;
}

// Wine neither waits for a Linux program nor passes its exit status on: the change it makes
// shows soon, or the program is started again (now and then a start is lost).
static bool ChangeFolder(const std::string& folder, const char* change, bool takes) {
    // 250 looks 20 ms apart make about five seconds, with the program started at tries 0, 50, 100,
    // 150 and 200, about a second apart. Starting it again does no harm, as setting or clearing
    // the same flag twice changes nothing.
    for (int tries = 0; tries < 250; ++tries) {
        if (tries % 50 == 0) {
            RunLinuxProgram("/usr/bin/chattr", {change, UnixPath(folder)});
        }
        Sleep(20);
        if (TakesNewFile(folder) == takes) {
            return true;
        }
    }
    return false;
}

FolderTakingNoNewFile::FolderTakingNoNewFile(const std::string& path) : folder(path) {
    holds = ChangeFolder(folder, "+i", false);
    // The test goes on after this failure, so it should check holds itself before relying on the
    // folder.
    EXPECT_TRUE(holds) << "chattr +i did not hold " << folder;
}

FolderTakingNoNewFile::~FolderTakingNoNewFile() {
    // Has to run before the folder is cleaned up: while the flag is set, nothing in it can be
    // deleted.
    EXPECT_TRUE(ChangeFolder(folder, "-i", true)) << "chattr -i did not free " << folder;
}

static DWORD WINAPI HoldFile(void* parameter) {
    FileHold* hold = static_cast<FileHold*>(parameter);
    // Runs on the hold's own thread and reads the object, which must therefore stay where it is
    // until the thread ends.
    Sleep(hold->ms);
    CloseHandle(hold->file);
    return 0;
}

FileHold::FileHold(const std::string& path, DWORD share, DWORD holdMs)
    : thread(NULL), file(INVALID_HANDLE_VALUE), ms(holdMs) {
    // Opened here and not on the thread, so the hold is in place once the constructor returns; the
    // thread only ends it.
    file = CreateFileW(Wide(path).c_str(), GENERIC_READ, share, NULL, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, NULL);
    EXPECT_NE(INVALID_HANDLE_VALUE, file) << "cannot hold " << path << " " << GetLastError();
    if (file != INVALID_HANDLE_VALUE) {
        thread = CreateThread(NULL, 0, HoldFile, this, 0, NULL);
    }
}

FileHold::~FileHold() {
    if (thread) {
        // Waits out the full time: destroying the object early does not cut the hold short.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

void FillDisk(const std::string& folder, int pagesLeft) {
    const std::string filler(4096, 'f');
    std::vector<std::string> whole;
    // At most 1024 files of 4 KiB, 4 MiB in all, so folder must lie on a small file system to be
    // filled.
    for (int i = 0; i < 1024; ++i) {
        const std::string path = folder + "\\filler" + std::to_string(i);
        HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        DWORD written = 0;
        // A short write counts as full too. That last file stays, with whatever it took, but is
        // not listed in whole, so each file deleted below gives back a full 4 KiB.
        bool full = !WriteFile(file, filler.data(), 4096, &written, NULL) || written < 4096;
        CloseHandle(file);
        if (full) {
            break;
        }
        whole.push_back(path);
    }
    for (int i = 0; i < pagesLeft && !whole.empty(); ++i) {
        DeleteFileW(Wide(whole.back()).c_str());
        whole.pop_back();
    }
}

void EmptyFolder(const std::string& folder) {
    for (const std::string& name : FilesIn(folder)) {
        // DeleteFileW does not remove folders, which is what leaves the subfolders. A read-only
        // file stays as well, unlike in RemoveTree.
        DeleteFileW(Wide(folder + "\\" + name).c_str());
    }
}
