#include "windows_reader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include "test_files.h"

namespace {

typedef UINT(WINAPI* ProfileIntFn)(LPCWSTR, LPCWSTR, INT, LPCWSTR);
typedef DWORD(WINAPI* ProfileSectionFn)(LPCWSTR, LPWSTR, DWORD, LPCWSTR);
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

// The test program's import address table entry for one of kernel32's functions.
void** ImportSlot(const char* function) {
    char* base = reinterpret_cast<char*>(GetModuleHandleW(NULL));
    IMAGE_NT_HEADERS* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name; ++import) {
        if (_stricmp(base + import->Name, "kernel32.dll") != 0) {
            continue;
        }
        auto names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            auto name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<char*>(name->Name), function) == 0) {
                return reinterpret_cast<void**>(&slots->u1.Function);
            }
        }
    }
    return nullptr;
}

// Puts replacement in the slot of function; returns what stood there.
template <typename Function> Function Patch(const char* function, Function replacement) {
    void** slot = ImportSlot(function);
    EXPECT_NE(nullptr, slot) << "the test program does not import " << function;
    if (!slot) {
        return replacement;
    }
    DWORD protection = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    Function previous = reinterpret_cast<Function>(*slot);
    *slot = reinterpret_cast<void*>(replacement);
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return previous;
}

} // namespace

WindowsReader::WindowsReader() {
    WineProfileInt = Patch("GetPrivateProfileIntW", WindowsProfileInt);
    WineProfileSection = Patch("GetPrivateProfileSectionW", WindowsProfileSection);
}

WindowsReader::~WindowsReader() {
    Patch("GetPrivateProfileIntW", WineProfileInt);
    Patch("GetPrivateProfileSectionW", WineProfileSection);
}
