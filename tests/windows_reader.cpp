/*
 * Swaps two profile functions in the test program's imports for ones that read a marked file as
 * Windows does. Each replacement goes through AsWindowsReads, which picks the file to read and
 * calls the function that was there before.
 */
#include "windows_reader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include "import_patch.h"
#include "test_files.h"

namespace {

typedef UINT(WINAPI* ProfileIntFn)(LPCWSTR, LPCWSTR, INT, LPCWSTR);
typedef DWORD(WINAPI* ProfileSectionFn)(LPCWSTR, LPWSTR, DWORD, LPCWSTR);
// Set by the constructor before any replacement runs, and put back by the destructor.
ProfileIntFn WineProfileInt = nullptr;
ProfileSectionFn WineProfileSection = nullptr;

// Runs read on the file as Windows reads it: where a UTF-8 mark stands before a header on
// line 1, on the same file with line 1 empty.
template <typename Read> auto AsWindowsReads(LPCWSTR path, Read read) -> decltype(read(path)) {
    std::string bytes = ReadBytes(Utf8(path));
    if (bytes.compare(0, 4, "\xEF\xBB\xBF[") != 0) {
        return read(path);
    }
    size_t lineEnd = bytes.find_first_of("\r\n");
    std::string copy = Utf8(path) + ".as-windows-reads-it";
    WriteBytes(copy, bytes.substr(lineEnd == std::string::npos ? bytes.size() : lineEnd));
    auto result = read(Wide(copy).c_str());
    DeleteFileW(Wide(copy).c_str());
    return result;
}

UINT WINAPI WindowsProfileInt(LPCWSTR section, LPCWSTR key, INT fallback, LPCWSTR path) {
    return AsWindowsReads(
        path, [&](LPCWSTR file) { return WineProfileInt(section, key, fallback, file); });
}

DWORD WINAPI WindowsProfileSection(LPCWSTR section, LPWSTR text, DWORD size, LPCWSTR path) {
    return AsWindowsReads(
        path, [&](LPCWSTR file) { return WineProfileSection(section, text, size, file); });
}

} // namespace

WindowsReader::WindowsReader() {
    // Only one may live at a time: a second would save the replacements here, and they would call
    // themselves without end.
    WineProfileInt = PatchImport("GetPrivateProfileIntW", WindowsProfileInt);
    WineProfileSection = PatchImport("GetPrivateProfileSectionW", WindowsProfileSection);
}

WindowsReader::~WindowsReader() {
    PatchImport("GetPrivateProfileIntW", WineProfileInt);
    PatchImport("GetPrivateProfileSectionW", WineProfileSection);
}
