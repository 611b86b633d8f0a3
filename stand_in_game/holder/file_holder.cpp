// Another program that holds a file: a virus scanner, an indexer, a viewer.
//
//   file_holder.exe FILE SHARE MS EVENT [RELEASE]
//
// Opens FILE for reading with the sharing SHARE ("none", or "read-write": reading and writing
// but not deleting), signals the named event EVENT once it holds the file, holds it for MS
// milliseconds (or, when RELEASE is given, until that named event is signalled) and exits.
// Exits 1 when the file cannot be opened (the event is signalled all the same, so nobody waits
// for it).
#include <windows.h>

#include <shellapi.h>
#include <stdlib.h>
#include <wchar.h>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 5 && argc != 6) {
        return 2;
    }
    DWORD share = wcscmp(argv[2], L"read-write") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    HANDLE file =
        CreateFileW(argv[1], GENERIC_READ, share, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[4]);
    if (held) {
        SetEvent(held);
    }
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD ms = static_cast<DWORD>(wcstoul(argv[3], NULL, 10));
    HANDLE release = argc == 6 ? OpenEventW(SYNCHRONIZE, FALSE, argv[5]) : NULL;
    if (release) {
        WaitForSingleObject(release, INFINITE);
    } else {
        Sleep(ms);
    }
    CloseHandle(file);
    return 0;
}
