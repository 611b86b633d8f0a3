// One hotkey line of the settings file rewritten: on the line the reader reads the key from,
// or as a new line in [main] for a key that is not there; every other byte stays, and the
// file goes back when the reader would not read the new key.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "keys/keys.h"

#include "base/words.h"
#include "files/file_io.h"
#include "repair/pair_repair.h"
#include "settings/settings_reader.h"
#include "settings/settings_write.h"

// Where the new line's parts come from in the loaded text.
struct LineEdit {
    const char* prefix; // the line up to its value ("pair1=" as the player spaced it)
    size_t prefixLength;
    const char* tail; // what follows the number and stays: the player's note, other text
    size_t tailLength;
    bool ownNote; // " ; NAME" follows the number
};

// The file line number of text, or false past the end.
static bool FileLineAt(const char* text, size_t length, int number, FileLine* line) {
    size_t at = 0;
    for (int i = 0; NextFileLine(text, length, &at, line); ++i) {
        if (i == number) {
            return true;
        }
    }
    return false;
}

// Whether a note is one a keys write leaves: the name of a key, as the check names keys.
static bool IsKeyNameNote(const char* note, size_t length) {
    int code = VirtualKeyCodeOf(note, length);
    char name[32];
    VirtualKeyName(static_cast<uint8_t>(code), name, sizeof name);
    return code != 0 && strlen(name) == length && memcmp(name, note, length) == 0;
}

// The parts of the line the reader reads the key from: its value's number is replaced; a note
// behind it stays unless it only names the key, as a keys write leaves it.
static LineEdit EditOfLine(const FileLine& line, const KeyPlace& place) {
    LineEdit edit = {line.text, line.length, "", 0, true};
    const char* valueEnd = place.value + place.valueLength;
    if (place.value < line.text || valueEnd > line.text + line.length) {
        return edit;
    }
    const char* numberEnd = place.value;
    while (numberEnd < valueEnd && *numberEnd != ' ' && *numberEnd != '\t' && *numberEnd != ';') {
        ++numberEnd;
    }
    edit.prefixLength = static_cast<size_t>(place.value - line.text);
    const char* note = numberEnd;
    while (note < valueEnd && (*note == ' ' || *note == '\t' || *note == ';')) {
        ++note;
    }
    edit.ownNote = note == valueEnd || IsKeyNameNote(note, static_cast<size_t>(valueEnd - note));
    const char* kept = edit.ownNote ? valueEnd : numberEnd;
    edit.tail = kept;
    edit.tailLength = static_cast<size_t>(line.text + line.length - kept);
    return edit;
}

// The new line of the key: the prefix, the number, the note.
static void ComposeEntry(const LineEdit& edit, const char* key, int code, BoundedText* out) {
    if (edit.prefixLength == 0) {
        AppendBytes(out, key, strlen(key));
    }
    AppendBytes(out, edit.prefix, edit.prefixLength);
    // "pair1" alone is read as no value: the '=' comes with the number.
    bool needsEquals = !memchr(edit.prefix, '=', edit.prefixLength);
    char number[48];
    FormatText(number, sizeof number, "%s%d", needsEquals ? "=" : "", code);
    AppendBytes(out, number, strlen(number));
    if (edit.ownNote) {
        char name[32];
        VirtualKeyName(static_cast<uint8_t>(code), name, sizeof name);
        char note[40];
        FormatText(note, sizeof note, " ; %s", name);
        AppendBytes(out, note, strlen(note));
    }
    AppendBytes(out, edit.tail, edit.tailLength);
}

// The text with the plan carried out into out: the key's line replaced, or the new line put
// before line plan.line and the empty line plan.emptyTaken left out. Each kept line keeps its
// bytes and its line end; a new line takes the line end of the line above it.
static void ComposeHotkeyText(const char* text, size_t length, const HotkeyLinePlan& plan,
                              const LineEdit& edit, const char* key, int code, BoundedText* out) {
    size_t at = 0;
    FileLine line = {};
    const char* lineEnd = "\r\n";
    size_t lineEndLength = 2;
    bool lastEnded = true;
    int number = 0;
    for (; NextFileLine(text, length, &at, &line); ++number) {
        if (plan.added && number == plan.line) {
            ComposeEntry(edit, key, code, out);
            AppendBytes(out, lineEnd, lineEndLength);
        }
        lastEnded = line.endLength > 0;
        if (number == plan.emptyTaken) {
            continue;
        }
        if (!plan.added && number == plan.line) {
            ComposeEntry(edit, key, code, out);
        } else {
            AppendBytes(out, line.text, line.length);
        }
        AppendBytes(out, line.text + line.length, line.endLength);
        if (line.endLength > 0) {
            lineEnd = line.text + line.length;
            lineEndLength = line.endLength;
        }
    }
    if (plan.added && plan.line >= number) {
        // A new last line: the line above it ends first.
        if (!lastEnded) {
            AppendBytes(out, lineEnd, lineEndLength);
        }
        ComposeEntry(edit, key, code, out);
        AppendBytes(out, lineEnd, lineEndLength);
    }
}

// The keys screen's writes, as their records say: the checker's change of the player's file.
static const WriteIntent KeysIntent = {IntentHotkey, 0};

// The loaded file, or why it cannot be written, in the writer's words.
static bool LoadForHotkey(const wchar_t* path, LoadedSettings* settings, char* reason,
                          size_t size) {
    SettingsLoad load = LoadSettingsFile(path, PassingHoldDeadline(), settings);
    if (load == SettingsLoaded) {
        RewriteRefusal refusal = RefusalToRewrite(*settings);
        if (refusal == RewriteAllowed) {
            return true;
        }
        FormatText(reason, size, "%s", DescribeRewriteRefusal(refusal));
        if (refusal == RefusedReadOnly) {
            AppendText(reason, size,
                       ": clear Read-only in its Properties, then press the action's number "
                       "again");
        }
    } else if (load == SettingsMissing) {
        FormatText(reason, size,
                   "there is no such file: TandrelCheck --new writes the one that comes with the "
                   "plugin");
    } else {
        DescribeLoadFailure(load, settings->error, reason, size);
        // A hold that outlasted the wait is another program's.
        if (settings->error == ERROR_SHARING_VIOLATION || settings->error == ERROR_LOCK_VIOLATION) {
            AppendText(reason, size, ": another program holds it");
        }
    }
    FreeSettings(settings);
    return false;
}

// A key that is not in [main] goes where the check says it belongs; false, with the reason,
// where no empty line can give way above the pair lines.
static bool PlanAddedLine(KeyPlace hotkeys[PairCount][2], const PairLines& pairs, const char* key,
                          int code, HotkeyLinePlan* plan) {
    HotkeyRoom room = FindRoomForHotkey(hotkeys, pairs);
    plan->added = true;
    plan->line = room.below + 1;
    plan->emptyTaken = room.emptyTaken;
    if (room.firstPairLine < 0 || room.emptyTaken >= 0) {
        return true;
    }
    FormatText(plan->reason, sizeof plan->reason,
               "%s stands nowhere in [main], and no empty line between line %d and the pair "
               "lines (line %d) can give way for a new one: add %s=%d below line %d by hand and "
               "remove an empty line above line %d",
               key, room.below + 1, room.firstPairLine + 1, key, code, room.below + 1,
               room.firstPairLine + 1);
    return false;
}

// The plan for the loaded file; the key's line, or why there is none, in plan.
static bool PlanForLoaded(const LoadedSettings& settings, int pair, HotkeyAction action, int code,
                          HotkeyLinePlan* plan, LineEdit* edit) {
    const char* key = HotkeyKey(action, pair);
    KeyPlace hotkeys[PairCount][2];
    PairLines* pairs = static_cast<PairLines*>(malloc(sizeof(PairLines)));
    if (!pairs) {
        FormatText(plan->reason, sizeof plan->reason, "no memory to rewrite it");
        return false;
    }
    FindSettingsPlaces(settings.text, settings.length, hotkeys, pairs);
    const KeyPlace& place = hotkeys[pair - 1][action];
    bool planned = true;
    *edit = {"", 0, "", 0, true};
    if (place.mainLine < 0) {
        FormatText(plan->reason, sizeof plan->reason,
                   "it has no [%s] section, so the game reads no key from it: the check says how "
                   "to mend it",
                   SettingsSection);
        planned = false;
    } else if (place.readLine >= 0) {
        FileLine line = {};
        plan->line = place.readLine;
        planned = FileLineAt(settings.text, settings.length, place.readLine, &line);
        *edit = EditOfLine(line, place);
    } else {
        planned = PlanAddedLine(hotkeys, *pairs, key, code, plan);
    }
    free(pairs);
    if (!planned) {
        return false;
    }
    char name[32];
    VirtualKeyName(static_cast<uint8_t>(code), name, sizeof name);
    plan->keepsNote = !edit->ownNote;
    if (plan->keepsNote) {
        FormatText(plan->entry, sizeof plan->entry, "%s=%d", key, code);
    } else {
        FormatText(plan->entry, sizeof plan->entry, "%s=%d ; %s", key, code, name);
    }
    plan->crLineEnds = settings.crLineEnds;
    plan->possible = true;
    return true;
}

static void StartPlan(HotkeyLinePlan* plan) {
    memset(plan, 0, sizeof *plan);
    plan->line = -1;
    plan->emptyTaken = -1;
}

void PlanHotkeyWrite(const wchar_t* path, int pair, HotkeyAction action, int code,
                     HotkeyLinePlan* plan) {
    StartPlan(plan);
    LoadedSettings settings;
    if (!LoadForHotkey(path, &settings, plan->reason, sizeof plan->reason)) {
        return;
    }
    LineEdit edit;
    PlanForLoaded(settings, pair, action, code, plan, &edit);
    FreeSettings(&settings);
}

static bool SamePlan(const HotkeyLinePlan& a, const HotkeyLinePlan& b) {
    return a.possible == b.possible && a.line == b.line && a.added == b.added &&
           a.emptyTaken == b.emptyTaken && a.keepsNote == b.keepsNote &&
           strcmp(a.entry, b.entry) == 0;
}

// The new text in place of the loaded file, after the backup; the reader must read code then.
static bool PutHotkeyText(const wchar_t* path, const LoadedSettings& settings, const char* key,
                          int code, const SettingsRewrite& rewrite, char* message, size_t size) {
    const char* bytes = NULL;
    size_t byteLength = 0;
    if (rewrite.text.cutShort) {
        FormatText(message, size, "its new text does not fit the room made for it");
        return false;
    }
    if (!EncodeSettingsRewrite(settings, rewrite, &bytes, &byteLength)) {
        FormatText(message, size, "its new text cannot be encoded as UTF-16");
        return false;
    }
    if (byteLength > SettingsFileSizeLimit) {
        FormatText(message, size,
                   "its new text would be larger than the %u MiB a settings file may have, so it "
                   "is left as it is",
                   SettingsFileSizeLimitMiB);
        return false;
    }
    if (!WriteBackup(settings, message, size)) {
        return false;
    }
    char reason[MessageCapacity] = "";
    if (PutSettingsText(SettingsTarget(settings, KeysIntent), bytes, byteLength,
                        PassingHoldDeadline(), reason, sizeof reason) != FileWritten) {
        AppendText(message, size, "; the file could not be written: %s", reason);
        return false;
    }
    int readBack = ReadSettingIntAt(path, SettingsSection, key, code + 1);
    if (readBack != code) {
        bool back = PutSettingsText(SettingsTarget(settings, KeysIntent), settings.bytes,
                                    settings.byteLength, PassingHoldDeadline(), reason,
                                    sizeof reason) == FileWritten;
        AppendText(message, size, "; the game would read %d there, not %d: %s%s", readBack, code,
                   back ? "the old file is back" : "the old file could not be put back: ",
                   back ? "" : reason);
        return false;
    }
    return true;
}

bool WriteHotkeyLine(const wchar_t* path, int pair, HotkeyAction action, int code,
                     const HotkeyLinePlan& shown, char* message, size_t size) {
    const char* key = HotkeyKey(action, pair);
    // The file by its name: the keys screen names its folder above.
    char file[PathTextCapacity];
    PathAsUtf8(path + FolderPartLength(path), file, sizeof file);
    HotkeyLinePlan plan;
    StartPlan(&plan);
    LoadedSettings settings;
    if (!LoadForHotkey(path, &settings, plan.reason, sizeof plan.reason)) {
        FormatText(message, size, "%s is not set: %s: %s", key, file, plan.reason);
        return false;
    }
    LineEdit edit;
    if (!PlanForLoaded(settings, pair, action, code, &plan, &edit)) {
        FormatText(message, size, "%s is not set: %s: %s", key, file, plan.reason);
        FreeSettings(&settings);
        return false;
    }
    if (!SamePlan(plan, shown)) {
        FormatText(message, size,
                   "%s is not set: %s was changed since the line was shown, so nothing is "
                   "written: choose the action again",
                   key, file);
        FreeSettings(&settings);
        return false;
    }
    SettingsRewrite rewrite;
    if (!MakeSettingsRewrite(settings, &rewrite)) {
        FormatText(message, size, "%s is not set: %s: no memory to rewrite it", key, file);
        FreeSettings(&settings);
        return false;
    }
    ComposeHotkeyText(settings.text, settings.length, plan, edit, key, code, &rewrite.text);
    char outcome[MessageCapacity] = "";
    bool written = PutHotkeyText(path, settings, key, code, rewrite, outcome, sizeof outcome);
    FreeSettingsRewrite(&rewrite);
    FreeSettings(&settings);
    if (!written) {
        FormatText(message, size, "%s is not set: %s: %s", key, file, outcome);
        return false;
    }
    FormatText(message, size, "%s%s is written at line %d", plan.entry,
               plan.keepsNote ? " (your note stays)" : "", plan.line + 1);
    if (plan.emptyTaken >= 0) {
        AppendText(message, size, ", and the empty line %d gave way for it", plan.emptyTaken + 1);
    }
    AppendText(message, size, "; %s", outcome);
    if (plan.crLineEnds) {
        AppendText(message, size, "; its lines, which ended in a CR alone, now end in CR LF");
    }
    return true;
}
