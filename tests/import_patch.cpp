/*
 * Walks the running program's own PE import tables to find the slot through which it calls a named
 * kernel32 function, then swaps the pointer there. Only calls through that slot are diverted, and
 * passing the returned pointer to a second call puts it back.
 */
#include "import_patch.h"

#include <gtest/gtest.h>

#include <string.h>

// The test program's import address table entry for one of kernel32's functions.
static void** ImportSlot(const char* function) {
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
        // The two arrays run in parallel: the loader overwrites FirstThunk with addresses, so
        // names are matched here and the slot is taken at the same index.
        auto names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal holds a number, not an offset to a name.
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

void* PatchImport(const char* function, void* replacement) {
    void** slot = ImportSlot(function);
    EXPECT_NE(nullptr, slot) << "the test program does not import " << function;
    if (!slot) {
        // Nothing is patched; the caller gets its own replacement back, not null.
        return replacement;
    }
    DWORD protection = 0;
    // The import table may be mapped read-only, where a plain write would fault.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    void* previous = *slot;
    *slot = replacement;
    // VirtualProtect fails without somewhere to put the old protection, so the variable serves
    // twice.
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return previous;
}
