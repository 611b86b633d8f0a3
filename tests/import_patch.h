// Stand-ins for kernel32's functions in tests that link the plugin's code: the code calls them
// through the test program's import table, so a slot there can be pointed elsewhere.
#pragma once

#include <windows.h>

// Puts replacement in the test program's import slot of kernel32's function; returns what
// stood there.
void* PatchImport(const char* function, void* replacement);
template <typename Function> Function PatchImport(const char* function, Function replacement) {
    return reinterpret_cast<Function>(PatchImport(function, reinterpret_cast<void*>(replacement)));
}
