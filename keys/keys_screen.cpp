// The keys screen: the console reads each key pressed with its virtual-key code, the number
// the game's key test takes, so a player finds a key's number by pressing it and sets a hotkey
// the same way.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "keys/keys.h"

#include "base/words.h"
#include "files/file_io.h"

// Where the screen's lines go.
struct Screen {
    ReportLineSink print;
    void* context;
    HANDLE input;
};

static void Say(const Screen& screen, const char* format, ...) PRINTF_STYLE(2, 3);

static void Say(const Screen& screen, const char* format, ...) {
    char line[MessageCapacity];
    FORMAT_ARGUMENTS(line, format);
    screen.print(screen.context, line);
}

// The actions numbered as the check's table lists them: the four store keys, then the four
// equip keys.
static void ActionOfNumber(int number, int* pair, HotkeyAction* action) {
    *action = BothActions[(number - 1) / PairCount];
    *pair = (number - 1) % PairCount + 1;
}

static const char* ActionName(HotkeyAction action) {
    return action == HotkeyStores ? "store pair" : "equip pair";
}

// The next key pressed down; false when the input ends.
static bool NextKeyDown(const Screen& screen, KEY_EVENT_RECORD* key) {
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(screen.input, &record, 1, &got) || got == 0) {
            return false;
        }
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
            *key = record.Event.KeyEvent;
            return true;
        }
    }
}

static bool IsModifier(WORD code) {
    return code == VK_SHIFT || code == VK_CONTROL || code == VK_MENU ||
           (code >= VK_LSHIFT && code <= VK_RMENU);
}

// What Num Lock changes: the numpad's digit keys and its '.' key give these codes with Num
// Lock off, the codes of the keys printed below the digits.
static const WORD NumpadWithoutNumLock[11] = {VK_INSERT, VK_END,   VK_DOWN,  VK_NEXT,
                                              VK_LEFT,   VK_CLEAR, VK_RIGHT, VK_HOME,
                                              VK_UP,     VK_PRIOR, VK_DELETE};

// The numpad key (0 to 9, 10 for '.') that gives code with Num Lock off; -1 for none.
static int NumpadKeyOf(WORD code) {
    for (int i = 0; i < 11; ++i) {
        if (NumpadWithoutNumLock[i] == code) {
            return i;
        }
    }
    return -1;
}

// "F9 is key number 120", and what Num Lock changes where it changes something.
static void DescribeKey(const Screen& screen, WORD code) {
    char name[32];
    VirtualKeyName(static_cast<uint8_t>(code), name, sizeof name);
    if (code == 0) {
        Say(screen,
            "That key gives the console no key number (0), so it cannot be told here: find its "
            "number in the table of Tandrel-readme.txt (\"Changing the keys\") and write it in "
            "Tandrel.ini by hand");
        return;
    }
    int numpad = code >= VK_NUMPAD0 && code <= VK_NUMPAD9 ? code - VK_NUMPAD0
                 : code == VK_DECIMAL                     ? 10
                                                          : -1;
    if (numpad >= 0) {
        char other[32];
        VirtualKeyName(static_cast<uint8_t>(NumpadWithoutNumLock[numpad]), other, sizeof other);
        Say(screen,
            "%s is key number %d, with Num Lock on; with Num Lock off the same key is %s (%d)",
            name, code, other, NumpadWithoutNumLock[numpad]);
        return;
    }
    int from = NumpadKeyOf(code);
    if (from >= 0) {
        WORD onCode = static_cast<WORD>(from == 10 ? VK_DECIMAL : VK_NUMPAD0 + from);
        char on[32];
        VirtualKeyName(static_cast<uint8_t>(onCode), on, sizeof on);
        Say(screen,
            "%s is key number %d; with Num Lock off, %s is this key too (with Num Lock on it is "
            "%d)",
            name, code, on, onCode);
        return;
    }
    Say(screen, "%s is key number %d", name, code);
}

// The eight actions with their keys as the check reads them, and the check's summary last.
static int ShowKeys(const Screen& screen, const wchar_t* path, SettingsReport* report) {
    CheckSettingsFile(path, report);
    char file[PathTextCapacity];
    PathAsUtf8(path, file, sizeof file);
    screen.print(screen.context, "");
    if (!report->found) {
        // Keys can still be looked up; the check's own words say what keeps them from being set.
        Say(screen,
            "Keys of %s: no hotkey can be set there; press any key to see its name and number, "
            "Esc to leave",
            file);
        if (const SettingsFinding* first = FirstMustFix(*report)) {
            char finding[MessageCapacity];
            FormatFinding(*first, finding, sizeof finding);
            Say(screen, "%s", finding);
        }
    } else {
        Say(screen,
            "Keys of %s: press 1 to 8 to give that action another key, any other key to see its "
            "name and number, Esc to leave",
            file);
        for (int number = 1; number <= HotkeyKeyCount; ++number) {
            int pair = 0;
            HotkeyAction action = HotkeyStores;
            ActionOfNumber(number, &pair, &action);
            char hotkey[150];
            DescribeHotkey(*report, pair, action, hotkey, sizeof hotkey);
            Say(screen, "  %d  %s", number, hotkey);
        }
    }
    char summary[120];
    DescribeSummary(*report, summary, sizeof summary);
    Say(screen, "%s", summary);
    return FirstMustFix(*report) ? 1 : 0;
}

// Why code cannot be the action's key, said; false when it can.
static bool RefuseKey(const Screen& screen, const SettingsReport& report, int pair,
                      HotkeyAction action, WORD code) {
    char name[32];
    VirtualKeyName(static_cast<uint8_t>(code), name, sizeof name);
    char trap[200];
    if (code == 0 || DescribeHotkeyTrap(code, trap, sizeof trap)) {
        if (code != 0) {
            Say(screen, "%s: nothing is changed; press the action's number again for another key",
                trap);
        }
        return true;
    }
    for (int number = 1; number <= HotkeyKeyCount; ++number) {
        int otherPair = 0;
        HotkeyAction other = HotkeyStores;
        ActionOfNumber(number, &otherPair, &other);
        if (static_cast<uint8_t>(report.hotkeys[otherPair - 1][other]) != code) {
            continue;
        }
        if (otherPair == pair && other == action) {
            Say(screen, "%s (%d) is the key of %s %d already: nothing to change", name, code,
                ActionName(action), pair);
        } else {
            Say(screen,
                "%s (%d) is the key of %s %d (%s) already: nothing is changed; give %s %d "
                "another key first, or press the action's number again for another key",
                name, code, ActionName(other), otherPair, HotkeyKey(other, otherPair),
                ActionName(other), otherPair);
        }
        return true;
    }
    return false;
}

// Y and then Enter; Enter alone or Esc is no.
static bool ConfirmedWithY(const Screen& screen) {
    bool yes = false;
    for (KEY_EVENT_RECORD key; NextKeyDown(screen, &key);) {
        if (key.wVirtualKeyCode == VK_ESCAPE) {
            return false;
        }
        if (key.wVirtualKeyCode == VK_RETURN) {
            return yes;
        }
        if (!IsModifier(key.wVirtualKeyCode)) {
            yes = key.wVirtualKeyCode == 'Y';
        }
    }
    return false;
}

// The new key of one action: pressed, judged, shown as the line it writes, and written after
// Y and Enter. True when the file was written.
static bool SetKey(const Screen& screen, const wchar_t* path, const SettingsReport& report,
                   int number) {
    int pair = 0;
    HotkeyAction action = HotkeyStores;
    ActionOfNumber(number, &pair, &action);
    const char* key = HotkeyKey(action, pair);
    Say(screen, "New key for %s %d (%s): press it; Esc changes nothing", ActionName(action), pair,
        key);
    KEY_EVENT_RECORD pressed;
    if (!NextKeyDown(screen, &pressed) || pressed.wVirtualKeyCode == VK_ESCAPE) {
        Say(screen, "Nothing is changed");
        return false;
    }
    WORD code = pressed.wVirtualKeyCode;
    DescribeKey(screen, code);
    if (RefuseKey(screen, report, pair, action, code)) {
        return false;
    }
    HotkeyLinePlan* plan = static_cast<HotkeyLinePlan*>(malloc(sizeof(HotkeyLinePlan)));
    if (!plan) {
        Say(screen, "%s is not set: no memory", key);
        return false;
    }
    PlanHotkeyWrite(path, pair, action, code, plan);
    char file[PathTextCapacity];
    PathAsUtf8(path + FolderPartLength(path), file, sizeof file);
    bool written = false;
    if (!plan->possible) {
        Say(screen, "%s is not set: %s: %s", key, file, plan->reason);
    } else {
        if (plan->added) {
            Say(screen, "%s stands nowhere in [%s]: a new line %d will read %s%s", key,
                SettingsSection, plan->line + 1, plan->entry,
                plan->emptyTaken >= 0 ? ", and an empty line above the pair lines gives way for it"
                                      : "");
        } else {
            Say(screen, "Line %d will read %s%s", plan->line + 1, plan->entry,
                plan->keepsNote ? ", and your note behind it stays" : "");
        }
        Say(screen, "Press Y and Enter to write it (a backup is kept), Enter or Esc for no change");
        if (!ConfirmedWithY(screen)) {
            Say(screen, "Nothing is changed");
        } else {
            char message[MessageCapacity];
            written = WriteHotkeyLine(path, pair, action, code, *plan, message, sizeof message);
            Say(screen, "%s", message);
        }
    }
    free(plan);
    return written;
}

// The screen itself: keys read until Esc or the end of input.
static int ReadKeys(const Screen& screen, const wchar_t* path) {
    SettingsReport* report = static_cast<SettingsReport*>(malloc(sizeof(SettingsReport)));
    if (!report) {
        Say(screen, "keys: no memory");
        return 2;
    }
    int status = ShowKeys(screen, path, report);
    for (KEY_EVENT_RECORD key; NextKeyDown(screen, &key);) {
        WORD code = key.wVirtualKeyCode;
        if (code == VK_ESCAPE) {
            break;
        }
        if (code >= '1' && code <= '0' + HotkeyKeyCount && report->found) {
            if (SetKey(screen, path, *report, code - '0')) {
                status = ShowKeys(screen, path, report);
            }
            continue;
        }
        DescribeKey(screen, code);
    }
    free(report);
    return status;
}

// Ctrl+Break is always a signal to a console program, which would end it: on the keys screen
// it is a key like any other.
static BOOL WINAPI KeepRunning(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

int RunKeysScreen(const wchar_t* path, ReportLineSink print, void* context) {
    Screen screen = {print, context, GetStdHandle(STD_INPUT_HANDLE)};
    DWORD mode = 0;
    if (!GetConsoleMode(screen.input, &mode)) {
        Say(screen, "keys: the keys screen needs a console window: double-click "
                    "TandrelCheck.exe, or run TandrelCheck --keys in a command prompt");
        return 2;
    }
    // A player pressing Ctrl+C asks for the key C, not for the window to close.
    SetConsoleMode(screen.input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
    SetConsoleCtrlHandler(KeepRunning, TRUE);
    int status = ReadKeys(screen, path);
    SetConsoleCtrlHandler(KeepRunning, FALSE);
    SetConsoleMode(screen.input, mode);
    return status;
}
