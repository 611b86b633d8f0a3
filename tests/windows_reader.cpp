#include "windows_reader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string.h>

#include "test_files.h"

namespace {

typedef UINT(WINAPI* ProfileIntFn)(LPCWSTR, LPCWSTR, INT, LPCWSTR);
ProfileIntFn WineProfileInt = nullptr;

UINT WINAPI WindowsProfileInt(LPCWSTR section, LPCWSTR key, INT fallback, LPCWSTR path) {
    std::string bytes = ReadBytes(Utf8(path));
    if (bytes.compare(0, 4, "\xEF\xBB\xBF[") != 0) {
        return WineProfileInt(section, key, fallback, path);
    }
    // Line 1 is no header: the same file with line 1 empty reads as Windows reads this one.
    std::string seen = bytes.substr(bytes.find_first_of("\r\n") == std::string::npos
                                        ? bytes.size()
                                        : bytes.find_first_of("\r\n"));
    std::string copy = Utf8(path) + ".as-windows-reads-it";
    WriteBytes(copy, seen);
    UINT value = WineProfileInt(section, key, fallback, Wide(copy).c_str());
    DeleteFileW(Wide(copy).c_str());
    return value;
}

// The test program's import address table entry for kernel32's GetPrivateProfileIntW.
ProfileIntFn* ImportSlot() {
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
            if (strcmp(reinterpret_cast<char*>(name->Name), "GetPrivateProfileIntW") == 0) {
                return reinterpret_cast<ProfileIntFn*>(&slots->u1.Function);
            }
        }
    }
    return nullptr;
}

void Patch(ProfileIntFn function) {
    ProfileIntFn* slot = ImportSlot();
    ASSERT_NE(nullptr, slot) << "the test program imports no GetPrivateProfileIntW";
    DWORD protection = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    if (!WineProfileInt) {
        WineProfileInt = *slot;
    }
    *slot = function;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

} // namespace

WindowsReader::WindowsReader() {
    Patch(WindowsProfileInt);
}

WindowsReader::~WindowsReader() {
    Patch(WineProfileInt);
}
