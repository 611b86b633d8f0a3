// Names of virtual-key codes, for players reading what a hotkey code stands for.
#include <stdio.h>
#include <string.h>

#include "diagnostics/diagnostics.h"

// Translates between virtual-key codes and the names players use, in both directions.
// VirtualKeyName works out the names of letters, digits, numpad digits and function keys from the
// code itself and takes the rest from a table. VirtualKeyCodeOf has no reverse table: it asks
// VirtualKeyName for the name of one code after another and compares it with the player's text,
// both folded by FoldName. Both directions so draw on the same names, and the aliases serve only
// for reading text.
struct NamedKey {
    uint8_t code;
    const char* name;
};

// Codes whose name is not a letter, a digit, a function key or a numpad digit. The punctuation
// keys are named as on a US keyboard.
static const NamedKey NamedKeys[] = {
    {0x01, "Left mouse button"},
    {0x02, "Right mouse button"},
    {0x03, "Ctrl+Break"},
    {0x04, "Middle mouse button"},
    {0x05, "Back mouse button"},
    {0x06, "Forward mouse button"},
    {0x07, "a code of no key"},
    {0x08, "Backspace"},
    {0x09, "Tab"},
    {0x0C, "Clear"},
    {0x0D, "Enter"},
    {0x10, "Shift"},
    {0x11, "Ctrl"},
    {0x12, "Alt"},
    {0x13, "Pause"},
    {0x14, "Caps Lock"},
    {0x1B, "Esc"},
    {0x20, "Space"},
    {0x21, "Page Up"},
    {0x22, "Page Down"},
    {0x23, "End"},
    {0x24, "Home"},
    {0x25, "Left arrow"},
    {0x26, "Up arrow"},
    {0x27, "Right arrow"},
    {0x28, "Down arrow"},
    {0x2C, "Print Screen"},
    {0x2D, "Insert"},
    {0x2E, "Delete"},
    {0x5B, "Left Windows"},
    {0x5C, "Right Windows"},
    {0x5D, "Menu"},
    {0x6A, "Numpad *"},
    {0x6B, "Numpad +"},
    {0x6D, "Numpad -"},
    {0x6E, "Numpad ."},
    {0x6F, "Numpad /"},
    {0x90, "Num Lock"},
    {0x91, "Scroll Lock"},
    {0xA0, "Left Shift"},
    {0xA1, "Right Shift"},
    {0xA2, "Left Ctrl"},
    {0xA3, "Right Ctrl"},
    {0xA4, "Left Alt"},
    {0xA5, "Right Alt"},
    {0xBA, ";"},
    {0xBB, "="},
    {0xBC, ","},
    {0xBD, "-"},
    {0xBE, "."},
    {0xBF, "/"},
    {0xC0, "`"},
    {0xDB, "["},
    {0xDC, "\\"},
    {0xDD, "]"},
    {0xDE, "'"},
};

void VirtualKeyName(uint8_t code, char* name, size_t size) {
    if (code == 0) {
        FormatText(name, size, "no key");
    } else if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) {
        FormatText(name, size, "%c", code);
    } else if (code >= 0x60 && code <= 0x69) {
        FormatText(name, size, "Numpad %d", code - 0x60);
    } else if (code >= 0x70 && code <= 0x87) {
        // 0x7B gives 0x7B - 0x70 + 1 = 12, so F12; the range ends at 0x87, F24.
        FormatText(name, size, "F%d", code - 0x70 + 1);
    } else {
        // Written first and replaced if the table has the code, so a code without an entry keeps
        // its number: 0x0A stays "key 0x0A".
        FormatText(name, size, "key 0x%02X", code);
        for (const NamedKey& key : NamedKeys) {
            if (key.code == code) {
                FormatText(name, size, "%s", key.name);
            }
        }
    }
}

// A key name in the form names are compared in: lower case, without blanks, hyphens and
// underscores ("Numpad 6", "numpad6" and "NUMPAD_6" alike).
static void FoldName(const char* text, size_t length, char* folded, size_t size) {
    size_t used = 0;
    // One byte stays free for the terminator, so size must be at least 1; a longer text is cut
    // after size - 1 kept characters.
    for (size_t i = 0; i < length && used + 1 < size; ++i) {
        char c = text[i];
        if (c == ' ' || c == '-' || c == '_' || c == '\t') {
            continue;
        }
        folded[used++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    folded[used] = '\0';
}

// Other names players write for keys.
static const NamedKey KeyAliases[] = {
    {0x1B, "Escape"},  {0x25, "Left"},     {0x26, "Up"},  {0x27, "Right"},    {0x28, "Down"},
    {0x21, "PgUp"},    {0x22, "PgDn"},     {0x2D, "Ins"}, {0x2E, "Del"},      {0x0D, "Return"},
    {0x11, "Control"}, {0x6A, "Multiply"}, {0x6B, "Add"}, {0x6D, "Subtract"}, {0x6F, "Divide"},
    {0x6E, "Decimal"}, {0x20, "Spacebar"},
};

int VirtualKeyCodeOf(const char* text, size_t length) {
    char wanted[NameCapacity];
    FoldName(text, length, wanted, sizeof wanted);
    // Blanks alone fold to nothing and give 0, the same answer as an unknown name.
    if (!wanted[0]) {
        return 0;
    }
    // The tests run left to right, so wanted[4] is read only after a digit at wanted[3] and not
    // past the terminator. "num6" gives 0x60 + 6 = 0x66.
    if ((wanted[0] == 'n' && strncmp(wanted, "num", 3) == 0 && wanted[3] >= '0' &&
         wanted[3] <= '9' && wanted[4] == '\0')) {
        return 0x60 + wanted[3] - '0'; // "Num 6", as some keyboards print it
    }
    // Starts at 1 because 0 is the answer for no match. The lowest code with a matching name wins.
    for (int code = 1; code < 256; ++code) {
        char name[NameCapacity];
        VirtualKeyName(static_cast<uint8_t>(code), name, sizeof name);
        char folded[NameCapacity];
        FoldName(name, strlen(name), folded, sizeof folded);
        if (strncmp(name, "key 0x", 6) != 0 && strcmp(folded, wanted) == 0) {
            return code;
        }
    }
    // Reached only when no regular name matched: "Esc" is found above, "Escape" here, both as
    // 0x1B.
    for (const NamedKey& alias : KeyAliases) {
        char folded[NameCapacity];
        FoldName(alias.name, strlen(alias.name), folded, sizeof folded);
        if (strcmp(folded, wanted) == 0) {
            return alias.code;
        }
    }
    return 0;
}
