// Presses keys in the console window of a running program, as a player at its keyboard would:
// it attaches to that program's console and writes exact key events (virtual-key code, scan
// code, character, Num Lock) into its input.
//
//   console_keys.exe EXE STEP...
//
// EXE is the path of the running program. Each STEP in turn:
//   hold=FILE   holds FILE open without sharing, as another program may, until the end
//   wait=TEXT   waits until the console's window shows TEXT (60 s at most, then exit 1)
//   KEY         presses and releases a key: a letter or digit, enter, esc, f1 to f12,
//               numpad0 to numpad9 (Num Lock on), numpad6-numlock-off (the same key with
//               Num Lock off), lwin, apps, ctrl-break, or vk=N for any code
// Exits 0 when every step was done, 1 when one failed, 2 for wrong arguments.
#include <windows.h>

#include <tlhelp32.h>

#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

namespace {

const DWORD WaitLimitMs = 60000;

struct NamedKey {
    const wchar_t* name;
    WORD code;
    wchar_t character;
    DWORD state;
};

const NamedKey Keys[] = {
    {L"enter", VK_RETURN, L'\r', 0},
    {L"esc", VK_ESCAPE, 0x1B, 0},
    {L"lwin", VK_LWIN, 0, ENHANCED_KEY},
    {L"apps", VK_APPS, 0, ENHANCED_KEY},
    {L"ctrl-break", VK_CANCEL, 0, LEFT_CTRL_PRESSED | ENHANCED_KEY},
    {L"numpad6-numlock-off", VK_RIGHT, 0, 0},
};

// The running program whose image is exe; 0 while there is none.
DWORD ProcessOf(const wchar_t* exe) {
    wchar_t wanted[MAX_PATH];
    GetFullPathNameW(exe, MAX_PATH, wanted, NULL);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) {
            continue;
        }
        wchar_t image[MAX_PATH];
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(process, 0, image, &size) && _wcsicmp(image, wanted) == 0) {
            found = entry.th32ProcessID;
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

// The key a step names; false for none.
bool KeyOf(const wchar_t* step, KEY_EVENT_RECORD* key) {
    memset(key, 0, sizeof *key);
    key->wRepeatCount = 1;
    key->dwControlKeyState = NUMLOCK_ON;
    if (wcsncmp(step, L"vk=", 3) == 0) {
        key->wVirtualKeyCode = static_cast<WORD>(wcstoul(step + 3, NULL, 10));
    } else if (wcslen(step) == 1 && iswalnum(step[0])) {
        key->wVirtualKeyCode = static_cast<WORD>(towupper(step[0]));
        key->uChar.UnicodeChar = step[0];
    } else if ((step[0] == L'f' || step[0] == L'F') && iswdigit(step[1])) {
        key->wVirtualKeyCode = static_cast<WORD>(VK_F1 - 1 + wcstoul(step + 1, NULL, 10));
    } else if (wcsncmp(step, L"numpad", 6) == 0 && iswdigit(step[6]) && step[7] == L'\0') {
        key->wVirtualKeyCode = static_cast<WORD>(VK_NUMPAD0 + step[6] - L'0');
        key->uChar.UnicodeChar = step[6];
    } else {
        const NamedKey* named = NULL;
        for (const NamedKey& candidate : Keys) {
            named = wcscmp(candidate.name, step) == 0 ? &candidate : named;
        }
        if (!named) {
            return false;
        }
        key->wVirtualKeyCode = named->code;
        key->uChar.UnicodeChar = named->character;
        key->dwControlKeyState = named->state | (named->code == VK_RIGHT ? 0 : NUMLOCK_ON);
    }
    key->wVirtualScanCode =
        static_cast<WORD>(MapVirtualKeyW(key->wVirtualKeyCode, MAPVK_VK_TO_VSC));
    return true;
}

bool Press(const KEY_EVENT_RECORD& key) {
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    INPUT_RECORD records[2] = {};
    records[0].EventType = KEY_EVENT;
    records[0].Event.KeyEvent = key;
    records[0].Event.KeyEvent.bKeyDown = TRUE;
    records[1] = records[0];
    records[1].Event.KeyEvent.bKeyDown = FALSE;
    DWORD written = 0;
    bool pressed = WriteConsoleInputW(input, records, 2, &written) && written == 2;
    CloseHandle(input);
    return pressed;
}

// Whether the console's window shows text on one of its rows.
bool Shows(const wchar_t* text) {
    HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    CONSOLE_SCREEN_BUFFER_INFO info;
    bool shows = false;
    if (GetConsoleScreenBufferInfo(output, &info)) {
        int width = info.dwSize.X;
        wchar_t* row = static_cast<wchar_t*>(malloc(sizeof(wchar_t) * (width + 1)));
        for (SHORT y = 0; y < info.dwSize.Y && !shows; ++y) {
            DWORD got = 0;
            COORD at = {0, y};
            ReadConsoleOutputCharacterW(output, row, static_cast<DWORD>(width), at, &got);
            row[got] = L'\0';
            shows = wcsstr(row, text) != NULL;
        }
        free(row);
    }
    CloseHandle(output);
    return shows;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 2) {
        fprintf(stderr, "usage: console_keys.exe EXE STEP...\n");
        return 2;
    }
    DWORD start = GetTickCount();
    DWORD process = 0;
    while (!(process = ProcessOf(argv[1]))) {
        if (GetTickCount() - start > WaitLimitMs) {
            fprintf(stderr, "console_keys: %ls is not running\n", argv[1]);
            return 1;
        }
        Sleep(20);
    }
    FreeConsole();
    if (!AttachConsole(process)) {
        fprintf(stderr, "console_keys: no console to attach to (error %lu)\n", GetLastError());
        return 1;
    }
    HANDLE held = INVALID_HANDLE_VALUE;
    for (int i = 2; i < argc; ++i) {
        const wchar_t* step = argv[i];
        KEY_EVENT_RECORD key;
        if (wcsncmp(step, L"hold=", 5) == 0) {
            held = CreateFileW(step + 5, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
            if (held == INVALID_HANDLE_VALUE) {
                fprintf(stderr, "console_keys: %ls cannot be held\n", step + 5);
                return 1;
            }
        } else if (wcsncmp(step, L"wait=", 5) == 0) {
            for (DWORD waited = GetTickCount(); !Shows(step + 5); Sleep(20)) {
                if (GetTickCount() - waited > WaitLimitMs) {
                    fprintf(stderr, "console_keys: the window never showed %ls\n", step + 5);
                    return 1;
                }
            }
        } else if (!KeyOf(step, &key)) {
            fprintf(stderr, "console_keys: no key %ls\n", step);
            return 2;
        } else if (!Press(key)) {
            fprintf(stderr, "console_keys: %ls could not be pressed (error %lu)\n", step,
                    GetLastError());
            return 1;
        }
    }
    if (held != INVALID_HANDLE_VALUE) {
        CloseHandle(held);
    }
    FreeConsole();
    return 0;
}
