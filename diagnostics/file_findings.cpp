// Findings about the file itself and its folder: whether it is there and read, near names and
// a folder in its place, what the folder lets the writer do, encodings and attributes that
// keep the writer off it, and whether the reader reaches it at all.
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "diagnostics/check_parts.h"
#include "files/file_write.h"
#include "files/store_record.h"
#include "settings/settings_write.h"

// A Tandrel.ini where the game itself runs is one put in the wrong folder.
static bool SettingsFileInGameFolder(const wchar_t* path, char* found, size_t size) {
    wchar_t current[ModulePathCapacity];
    DWORD length = GetCurrentDirectoryW(ModulePathCapacity, current);
    if (length == 0 || length >= static_cast<DWORD>(ModulePathCapacity)) {
        return false;
    }
    wchar_t besideGame[PluginFilePathCapacity];
    swprintf(besideGame, PluginFilePathCapacity, L"%ls%ls%ls", current,
             current[length - 1] == L'\\' ? L"" : L"\\", SettingsFileNameW);
    PathAsUtf8(besideGame, found, size);
    return _wcsicmp(besideGame, path) != 0 &&
           GetFileAttributesW(besideGame) != INVALID_FILE_ATTRIBUTES;
}

// Whether a file's name is one a player may have given Tandrel.ini by mistake: Windows hides
// known extensions (Tandrel.ini.txt looks like Tandrel.ini), and copies get numbers.
static bool IsNearSettingsName(const wchar_t* name) {
    wchar_t lower[MAX_PATH];
    wcsncpy(lower, name, MAX_PATH - 1);
    lower[MAX_PATH - 1] = L'\0';
    _wcslwr(lower);
    size_t length = wcslen(lower);
    bool iniOrTxt = length > 4 && (wcscmp(lower + length - 4, L".ini") == 0 ||
                                   wcscmp(lower + length - 4, L".txt") == 0);
    return wcsncmp(lower, L"tandrel", 7) == 0 && iniOrTxt && wcscmp(lower, L"tandrel.ini") != 0 &&
           wcscmp(lower, L"tandrel-readme.txt") != 0;
}

// A similar name of Tandrel.ini beside path; false for none.
static bool FindNearName(const wchar_t* path, wchar_t* name, size_t size) {
    wchar_t pattern[PluginFilePathCapacity + 8];
    size_t folderLength = FolderPartLength(path);
    if (folderLength + 10 > PluginFilePathCapacity) {
        return false;
    }
    swprintf(pattern, PluginFilePathCapacity + 8, L"%.*lsTandrel*", static_cast<int>(folderLength),
             path);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    bool similar = false;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            similar = !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                      IsNearSettingsName(found.cFileName);
        } while (!similar && FindNextFileW(search, &found));
        FindClose(search);
    }
    if (similar) {
        wcsncpy(name, found.cFileName, size - 1);
        name[size - 1] = L'\0';
    }
    return similar;
}

// Whether the folder part of path names a folder.
static bool FolderExists(const wchar_t* path) {
    wchar_t folder[FinalPathCapacity];
    size_t length = FolderPartLength(path);
    if (length == 0 || length >= FinalPathCapacity) {
        return length == 0;
    }
    wmemcpy(folder, path, length);
    folder[length] = L'\0';
    DWORD attributes = GetFileAttributesW(folder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether the backup a repair keeps, Tandrel.ini.bak, stands beside path.
static bool HasBackupBeside(const wchar_t* path) {
    wchar_t backup[FinalPathCapacity];
    int written = swprintf(backup, FinalPathCapacity, L"%ls.bak", path);
    DWORD attributes = written > 0 && written < FinalPathCapacity ? GetFileAttributesW(backup)
                                                                  : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

static void CheckMissingFile(const wchar_t* path, const char* file, SettingsReport* report) {
    char elsewhere[PathTextCapacity];
    wchar_t similar[MAX_PATH];
    if (!FolderExists(path)) {
        char folder[PathTextCapacity];
        FolderAsUtf8(path, folder, sizeof folder);
        AddFinding(report, FindingMustFix, 0, "The folder of Tandrel.ini does not exist",
                   "no folder %s, so no file %s: check the path, or put Tandrel.ini beside "
                   "Tandrel.asi in the folder the script engine loads plugins from",
                   folder, file);
        return;
    }
    if (FindNearName(path, similar, MAX_PATH)) {
        char similarText[PathTextCapacity];
        PathAsUtf8(similar, similarText, sizeof similarText);
        char summary[MessageCapacity];
        FormatText(summary, sizeof summary, "Rename %s to Tandrel.ini", similarText);
        AddFinding(report, FindingMustFix, 0, summary,
                   "no file %s, but there is %s beside it: Windows hides known file extensions, "
                   "so it may look like Tandrel.ini: rename it to Tandrel.ini (in File Explorer, "
                   "View > Show > File name extensions shows the whole name)",
                   file, similarText);
    } else if (SettingsFileInGameFolder(path, elsewhere, sizeof elsewhere)) {
        AddFinding(report, FindingMustFix, 0, "Move Tandrel.ini beside Tandrel.asi",
                   "no file %s; there is one at %s, but the plugin only reads the one beside "
                   "Tandrel.asi: move it there",
                   file, elsewhere);
    } else if (HasBackupBeside(path)) {
        // The backup of a repair holds the player's keys and pairs; the shipped file does not.
        report->missing = true;
        AddFinding(report, FindingMustFix, 0, "No Tandrel.ini: rename Tandrel.ini.bak to it",
                   "no file %s, but Tandrel.ini.bak, the backup an earlier repair kept, stands "
                   "beside it: rename Tandrel.ini.bak to Tandrel.ini to have your keys and pairs "
                   "back (or double-click TandrelCheck.exe and answer Y for the Tandrel.ini that "
                   "comes with the plugin, without them)",
                   file);
    } else {
        report->missing = true;
        AddFinding(report, FindingMustFix, 0,
                   "No Tandrel.ini: double-click TandrelCheck.exe to write one",
                   "no file %s: double-click TandrelCheck.exe beside Tandrel.asi and answer Y, "
                   "and it writes the Tandrel.ini that comes with the plugin (or copy that one "
                   "from the download)",
                   file);
    }
}

void CheckFileFound(const wchar_t* path, SettingsLoad load, const LoadedSettings& settings,
                    SettingsReport* report) {
    char file[PathTextCapacity];
    PathAsUtf8(path, file, sizeof file);
    char failure[MessageCapacity];
    DescribeLoadFailure(load, settings.error, failure, sizeof failure);
    switch (load) {
    case SettingsLoaded:
        report->found = true;
        break;
    case SettingsMissing:
        CheckMissingFile(path, file, report);
        break;
    case SettingsIsFolder:
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini is a folder: put the file in its place",
                   "%s is %s: remove or rename that folder and copy the Tandrel.ini that came "
                   "with the plugin beside Tandrel.asi",
                   file, failure);
        break;
    case SettingsUnreadable:
        report->held =
            settings.error == ERROR_SHARING_VIOLATION || settings.error == ERROR_LOCK_VIOLATION;
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini cannot be read: close what holds it",
                   "%s %s: is another program holding it open?", file, failure);
        break;
    case SettingsTooLarge: {
        char summary[SummaryCapacity];
        FormatText(summary, sizeof summary,
                   "Tandrel.ini is over %u MiB: start from the one that came with it",
                   SettingsFileSizeLimitMiB);
        AddFinding(report, FindingMustFix, 0, summary,
                   "%s is %s: start again from the Tandrel.ini that came with the plugin", file,
                   failure);
        break;
    }
    case SettingsNoMemory:
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini cannot be read", "%s %s", file, failure);
        break;
    }
}

// Where Windows keeps its own copy of a file that a game under Program Files wrote without the
// right to: %LOCALAPPDATA%\VirtualStore and the path without its drive. False when the path
// has no drive or the place does not fit.
static bool VirtualStorePath(const wchar_t* path, wchar_t* copy, size_t size) {
    if (wcsncmp(path, L"\\\\?\\", 4) == 0) {
        path += 4;
    }
    if (!path[0] || path[1] != L':' || path[2] != L'\\') {
        return false;
    }
    wchar_t local[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    int written = swprintf(copy, size, L"%ls\\VirtualStore%ls", local, path + 2);
    return written > 0 && static_cast<size_t>(written) < size;
}

// Whether a file made beside file lands in the player's VirtualStore: Windows puts a file that
// a game under Program Files may not make there in VirtualStore instead, and reads it from
// there. error is the probe's own when it cannot be made (ERROR_ACCESS_DENIED: the folder
// takes no new file).
static bool NewFilesGoToVirtualStore(const wchar_t* file, DWORD* error) {
    wchar_t probe[BesidePathCapacity];
    HANDLE made = CreateProbeBeside(file, SettingsBesideNames, probe, BesidePathCapacity, error);
    if (made == INVALID_HANDLE_VALUE) {
        return false;
    }
    wchar_t virtualized[FinalPathCapacity];
    bool elsewhere = VirtualStorePath(probe, virtualized, FinalPathCapacity) &&
                     GetFileAttributesW(virtualized) != INVALID_FILE_ATTRIBUTES;
    CloseHandle(made);
    return elsewhere;
}

// A "Save as" in Notepad gives Tandrel.ini.txt, which the game never reads: a player's change
// may stand there.
static void CheckTextCopy(const wchar_t* path, const LoadedSettings& settings,
                          SettingsReport* report) {
    wchar_t copy[PluginFilePathCapacity];
    if (!settings.exists ||
        !PathBesideModule(path, "Tandrel.ini.txt", copy, PluginFilePathCapacity) ||
        GetFileAttributesW(copy) == INVALID_FILE_ATTRIBUTES) {
        return;
    }
    char shown[PathTextCapacity];
    PathAsUtf8(copy, shown, sizeof shown);
    AddFinding(report, FindingMustFix, 0,
               "Tandrel.ini.txt is never read: copy your change into Tandrel.ini",
               "%s stands beside Tandrel.ini, and the game reads only Tandrel.ini (a \"Save as\" "
               "in Notepad adds .txt): copy what you changed there into Tandrel.ini, then delete "
               "Tandrel.ini.txt",
               shown);
}

// What the folder lets the writer do, and what an interrupted store left there.
void CheckFolder(const wchar_t* path, const LoadedSettings& settings, SettingsReport* report) {
    CheckTextCopy(path, settings, report);
    const wchar_t* file = settings.exists ? settings.finalPath : path;
    wchar_t copy[BesidePathCapacity];
    RecordState record = LookAtStoreRecord(file, SettingsBesideNames);
    if (record == RecordLive) {
        AddFinding(report, FindingNote, 0, "",
                   "the last store was cut short when the game ended: the next start of the "
                   "game, or TandrelCheck.exe --repair, sets Tandrel.ini right and removes what "
                   "the store left beside it");
    } else if (record == RecordFolder) {
        char words[MessageCapacity];
        DescribeRecordFolder("Tandrel.ini", words, sizeof words);
        AddFinding(report, FindingMustFix, 0, "Delete the folder Tandrel.store beside Tandrel.ini",
                   "%s", words);
    } else if (record == RecordWriting) {
        // A store is under way (the player runs the check in the middle of it): the copy beside
        // the file is its own, and it removes it.
    } else if (record == RecordDamaged) {
        AddFinding(report, FindingNote, 0, "",
                   "Tandrel.store beside Tandrel.ini is no record the plugin writes: the next "
                   "start of the game, or TandrelCheck.exe --repair, sets it aside and changes "
                   "nothing else");
    } else if (FindSafetyCopy(file, SettingsBesideNames, copy, BesidePathCapacity)) {
        char copyText[PathTextCapacity];
        PathAsUtf8(copy, copyText, sizeof copyText);
        AddFinding(report, FindingNote, 0, "",
                   "a copy of Tandrel.ini from an interrupted store is at %s: if Tandrel.ini has "
                   "lost pairs or lines, take them from the copy; then delete the copy",
                   copyText);
    }
    char folder[PathTextCapacity];
    FolderAsUtf8(file, folder, sizeof folder);
    DWORD error = 0;
    if (NewFilesGoToVirtualStore(file, &error)) {
        AddFinding(report, FindingMustFix, 0, "Move the game out of Program Files",
                   "Windows keeps what the game writes in %s apart, in your VirtualStore folder "
                   "(the game runs under Program Files without the right to write there): pairs "
                   "would be stored in a copy of Tandrel.ini there, and your edits of this file "
                   "would then not act: move the game out of Program Files, or let your user "
                   "write to that folder (its Properties, Security)",
                   folder);
    }
    if (error == ERROR_ACCESS_DENIED) {
        AddFinding(report, FindingNote, 0, "The plugin folder takes no new file: allow it",
                   "no new file can be made in %s: no Tandrel.log can be written there, and pairs "
                   "are stored without a safety copy: allow creating files in that folder if you "
                   "can (its Properties, Security)",
                   folder);
    }
}

// What stands below a line (a second [main] header, which the reader never passes, or none): the
// keys of the table there, and whether the pair lines there stand one line too low for their slots
// (the header was added as a line of its own) or at them (it took the place of a line).
struct BelowSecondMain {
    const char* keys[3];  // the first keys the reader never reaches
    int keyLines[3];      // their lines, from 1
    int keyCount;         // all of them
    int twiceCount;       // of them, keys that also stand in the first [main]
    const char* twiceKey; // the first of those, and its lines in the first [main] and below
    int twiceLines[2];
    int pairOffset; // lines the first pair line below stands off its slot; 0 for none
};

static BelowSecondMain LookBelowSecondMain(const LoadedSettings& settings, const SettingsScan* scan,
                                           int headerLine) {
    BelowSecondMain below = {};
    bool pairSeen = false;
    ProfileCursor cursor = StartProfileWalk(settings.text, settings.length);
    ProfileLine line;
    while (NextProfileLine(&cursor, &line)) {
        if (line.fileLine <= headerLine || line.kind != ProfileEntry) {
            continue;
        }
        for (int i = 0; i < SettingsKeyCount; ++i) {
            const SettingsKey& key = SettingsKeys[i];
            if (!ProfileNameIs(line, key.name)) {
                continue;
            }
            if (below.keyCount < 3) {
                below.keys[below.keyCount] = key.name;
                below.keyLines[below.keyCount] = line.fileLine + 1;
            }
            ++below.keyCount;
            const KeyPlace* place = !scan          ? NULL
                                    : key.isHotkey ? &scan->hotkeys[key.pair - 1][key.action]
                                                   : &scan->pairs.places[key.pair - 1][key.side];
            if (place && place->readLine >= 0 && below.twiceCount++ == 0) {
                below.twiceKey = key.name;
                below.twiceLines[0] = place->readLine + 1;
                below.twiceLines[1] = line.fileLine + 1;
            }
            if (!key.isHotkey && !pairSeen) {
                pairSeen = true;
                below.pairOffset = line.fileLine - key.slotLine;
            }
        }
    }
    return below;
}

bool CheckHasMain(const LoadedSettings& settings, const SettingsScan* scan,
                  SettingsReport* report) {
    bool lineText = IsLineText(settings);
    bool hasMain = scan && lineText && scan->hotkeys[0][0].mainLine >= 0;
    if (settings.length == 0) {
        AddFinding(report, FindingMustFix, 0,
                   "Tandrel.ini is empty: copy the one that came with it",
                   "the file is empty: copy the Tandrel.ini that came with the plugin over it");
    } else if (lineText && !hasMain) {
        // A line of its own moves every line below it down: only where the pair lines stand one
        // line too high does that put them back.
        bool removed = LookBelowSecondMain(settings, NULL, -1).pairOffset == -1;
        AddFinding(report, FindingMustFix, 0, "Put the line [main] near the top of Tandrel.ini",
                   "the file has no [main] section, so the plugin reads nothing from it: %s",
                   removed ? "put the line [main] on a new line 2, below the first comment line "
                             "(the pair lines below it then stand at their lines again)"
                           : "write the line [main] over an empty or comment line near the top, "
                             "below the first comment line (a line more would move the pair "
                             "lines)");
    }
    return hasMain;
}

void CheckRewritable(const LoadedSettings& settings, SettingsReport* report) {
    switch (RefusalToRewrite(settings)) {
    case RewriteAllowed:
        break;
    case RefusedBrokenUtf16:
        AddFinding(report, FindingMustFix, 0,
                   "Tandrel.ini is not text: copy the one that came with it",
                   "the file starts with the UTF-16 mark (FF FE) but is not UTF-16 text (it has "
                   "%s), so pairs cannot be stored in it: copy the Tandrel.ini that came with the "
                   "plugin over it and set your keys again",
                   settings.encodingFault);
        break;
    case RefusedBigEndian:
        AddFinding(report, FindingMustFix, 0, "Save Tandrel.ini as ANSI: it is UTF-16 big-endian",
                   "the file is saved as UTF-16 big-endian: Wine reads it, Windows does not, "
                   "and pairs cannot be stored in it: open it in Notepad and save it with the "
                   "encoding ANSI or UTF-16 LE");
        break;
    case RefusedNotLineText:
        AddFinding(report, FindingMustFix, 0, "Save Tandrel.ini as ANSI in Notepad",
                   "the file is not 8-bit text (it holds NUL bytes: saved as Unicode?), so pairs "
                   "cannot be stored in it: open it in Notepad and save it with the encoding "
                   "ANSI");
        break;
    case RefusedReadOnly:
        AddFinding(report, FindingMustFix, 0, "Tandrel.ini is read-only: clear Read-only",
                   "the file is read-only, so pairs cannot be stored in it: clear Read-only in "
                   "its Properties");
        break;
    }
}

// A copy of the file that Windows keeps in the player's VirtualStore, and the game reads
// instead.
void CheckVirtualStore(const wchar_t* path, SettingsReport* report) {
    wchar_t copy[FinalPathCapacity];
    DWORD attributes = VirtualStorePath(path, copy, FinalPathCapacity) ? GetFileAttributesW(copy)
                                                                       : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return;
    }
    char copyText[PathTextCapacity];
    PathAsUtf8(copy, copyText, sizeof copyText);
    AddFinding(report, FindingMustFix, 0, "Delete the copy of Tandrel.ini in VirtualStore",
               "Windows keeps a copy of this file at %s: a game under Program Files that may "
               "not write there reads and writes that copy instead, so edits of this file do "
               "not act: delete the copy (after taking any pairs you want from it), or move "
               "the game out of Program Files",
               copyText);
}

void CheckLineEnds(const LoadedSettings& settings, SettingsReport* report) {
    if (settings.crLineEnds) {
        bool some = memchr(settings.bytes, '\n', settings.byteLength) != NULL;
        AddFinding(report, FindingNote, 0, "",
                   "%s lines end in a CR alone, as old editors save them: Wine's "
                   "settings reader reads them, and a stored pair makes every line end in CR LF "
                   "as Windows' do; to be sure Windows' reader reads them too, open the file in "
                   "Notepad and save it",
                   some ? "most of the file's" : "the file's");
    }
}

bool CheckMainOnce(const LoadedSettings& settings, const SettingsScan& scan,
                   SettingsReport* report) {
    const KeyPlace& place = scan.hotkeys[0][HotkeyStores];
    // Behind a UTF-8 mark on line 1 Windows' reader sees no header there: the second [main]
    // is its first, which the reader check names.
    bool markedFirst = place.mainLine == 0 && settings.encoding == EncodingEightBit &&
                       settings.length >= 3 && memcmp(settings.text, "\xEF\xBB\xBF", 3) == 0;
    if (place.mainAgainLine < 0 || markedFirst) {
        return true;
    }
    int header = place.mainAgainLine + 1;
    BelowSecondMain below = LookBelowSecondMain(settings, &scan, place.mainAgainLine);
    char summary[SummaryCapacity];
    char text[MessageCapacity];
    FormatText(text, sizeof text,
               "line %d is a second [%s] header: the game reads only the first [%s], %s line %d",
               header, SettingsSection, SettingsSection,
               header - 1 == place.mainLine + 1 ? "at" : "from", place.mainLine + 1);
    if (place.mainEndLine == place.mainAgainLine && header - 1 > place.mainLine + 1) {
        AppendText(text, sizeof text, " to line %d", header - 1);
    }
    AppendText(text, sizeof text, ", and nothing below the second");
    for (int i = 0; i < below.keyCount && i < 3; ++i) {
        AppendText(text, sizeof text, "%s%s (line %d)",
                   i == 0                    ? ", so it never reads "
                   : i + 1 == below.keyCount ? " and "
                                             : ", ",
                   below.keys[i], below.keyLines[i]);
    }
    if (below.keyCount > 3) {
        AppendText(text, sizeof text, " and %d more", below.keyCount - 3);
    }
    // Deleting a line moves every line below it up: only right where the header came in as a
    // line of its own does that put the pair lines back on their lines.
    bool added = below.pairOffset == 1 && header <= PairBlockLastLine();
    if (added) {
        FormatText(summary, sizeof summary, "Line %d is a second [%s] header: delete it", header,
                   SettingsSection);
        AppendText(text, sizeof text,
                   ": delete line %d (the pair lines below it then stand at their lines again)",
                   header);
    } else {
        FormatText(summary, sizeof summary, "Line %d is a second [%s] header: empty it", header,
                   SettingsSection);
        AppendText(text, sizeof text, ": empty line %d %s", header, KeepTheLineWords);
    }
    if (below.twiceCount > 0) {
        AppendText(text, sizeof text,
                   Plural(below.twiceCount,
                          ", then %s stands twice (lines %d and %d): empty the line of the two "
                          "whose value you do not want",
                          ", then %s stands twice (lines %d and %d), and more keys do: of each "
                          "two lines of a key, empty the one whose value you do not want"),
                   below.twiceKey, below.twiceLines[0], below.twiceLines[1]);
    }
    AddFinding(report, FindingMustFix, header, summary, "%s", text);
    return false;
}

// The reader opens files by a path of limited length; a longer one reads as no file.
bool CheckReaderReachesFile(const wchar_t* path, SettingsReport* report) {
    bool anyRead = false;
    for (HotkeyAction action : BothActions) {
        for (int pair = 1; pair <= PairCount; ++pair) {
            anyRead = anyRead || report->hotkeys[pair - 1][action] != 0;
        }
    }
    // Another read of the whole file, only where nothing was read.
    wchar_t sections[8];
    if (anyRead || GetPrivateProfileSectionNamesW(sections, 8, path) > 0) {
        return true;
    }
    char file[PathTextCapacity];
    PathAsUtf8(path, file, sizeof file);
    if (wcslen(path) >= MAX_PATH) {
        AddFinding(report, FindingMustFix, 0, "The path to Tandrel.ini is too long: move the game",
                   "the path %s is too long (%u characters): the game's settings reader reads "
                   "no file by it: move the game or its plugin folder to a shorter path",
                   file, static_cast<unsigned>(wcslen(path)));
    } else {
        AddFinding(report, FindingMustFix, 0, "Save Tandrel.ini again as ANSI in Notepad",
                   "the game's settings reader reads nothing from %s, though the file is there: "
                   "save it again in Notepad with the encoding ANSI",
                   file);
    }
    return false;
}

// The folder's own name, and its parent, as UTF-8 for messages.
static void FolderNames(const wchar_t* path, char* folder, size_t folderSize, char* parent,
                        size_t parentSize, wchar_t* name, size_t nameSize) {
    FolderAsUtf8(path, folder, folderSize);
    wchar_t own[FinalPathCapacity];
    size_t length = FolderPartLength(path);
    length = length < FinalPathCapacity ? length : 0;
    wmemcpy(own, path, length);
    own[length > 0 ? length - 1 : 0] = L'\0';
    const wchar_t* last = own + FolderPartLength(own);
    wcsncpy(name, last, nameSize - 1);
    name[nameSize - 1] = L'\0';
    FolderAsUtf8(own, parent, parentSize);
}

// Whether folder holds a file that matches pattern, other than one named except.
static bool FolderHolds(const wchar_t* folder, const wchar_t* pattern, const wchar_t* except) {
    wchar_t search[FinalPathCapacity];
    int written = swprintf(search, FinalPathCapacity, L"%ls\\%ls", folder, pattern);
    if (written <= 0 || written >= FinalPathCapacity) {
        return false;
    }
    WIN32_FIND_DATAW found;
    HANDLE walk = FindFirstFileW(search, &found);
    bool holds = false;
    if (walk != INVALID_HANDLE_VALUE) {
        do {
            holds = !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(except && _wcsicmp(found.cFileName, except) == 0);
        } while (!holds && FindNextFileW(walk, &found));
        FindClose(walk);
    }
    return holds;
}

// The folder part of folder's own path (without its last backslash), into parent.
static void ParentFolder(const wchar_t* folder, wchar_t* parent, size_t size) {
    size_t length = FolderPartLength(folder);
    length = length > 0 && length - 1 < size ? length - 1 : 0;
    wmemcpy(parent, folder, length);
    parent[length] = L'\0';
}

// Where, in the game's folder, the engine's plugins are: its plugins folder where that exists,
// else the first folder in it that holds .asi files; false for none.
static bool FindPluginsFolder(const wchar_t* game, wchar_t* found, size_t size) {
    int written = swprintf(found, size, L"%ls\\plugins", game);
    DWORD attributes = written > 0 ? GetFileAttributesW(found) : INVALID_FILE_ATTRIBUTES;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return true;
    }
    wchar_t search[FinalPathCapacity];
    swprintf(search, FinalPathCapacity, L"%ls\\*", game);
    WIN32_FIND_DATAW entry;
    HANDLE walk = FindFirstFileW(search, &entry);
    bool holds = false;
    if (walk != INVALID_HANDLE_VALUE) {
        do {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                wcscmp(entry.cFileName, L".") != 0 && wcscmp(entry.cFileName, L"..") != 0) {
                written = swprintf(found, size, L"%ls\\%ls", game, entry.cFileName);
                holds = written > 0 && FolderHolds(found, L"*.asi", NULL);
            }
        } while (!holds && FindNextFileW(walk, &entry));
        FindClose(walk);
    }
    return holds;
}

// Whether a path runs through a folder named Downloads, where browsers put what they fetch.
static bool UnderDownloads(const wchar_t* path) {
    wchar_t lower[FinalPathCapacity];
    wcsncpy(lower, path, FinalPathCapacity - 1);
    lower[FinalPathCapacity - 1] = L'\0';
    _wcslwr(lower);
    return wcsstr(lower, L"\\downloads\\") != NULL;
}

void CheckPluginBeside(const wchar_t* path, FindingSeverity severity, SettingsReport* report) {
    char folder[PathTextCapacity];
    char parent[PathTextCapacity];
    wchar_t name[MAX_PATH];
    FolderNames(path, folder, sizeof folder, parent, sizeof parent, name, MAX_PATH);
    wchar_t own[FinalPathCapacity];
    ParentFolder(path, own, FinalPathCapacity);
    wchar_t above[FinalPathCapacity];
    ParentFolder(own, above, FinalPathCapacity);
    wchar_t aboveThat[FinalPathCapacity];
    ParentFolder(above, aboveThat, FinalPathCapacity);
    if (FolderHolds(own, L"ScriptDragon.dll", NULL)) {
        // Nothing of the plugin acts here, whatever the file says.
        report->missing = false;
        wchar_t plugins[FinalPathCapacity];
        char where[PathTextCapacity + 128];
        if (FindPluginsFolder(own, plugins, FinalPathCapacity)) {
            char shown[PathTextCapacity];
            PathAsUtf8(plugins, shown, sizeof shown);
            const wchar_t* found = plugins + FolderPartLength(plugins);
            FormatText(where, sizeof where, "into %s%s", shown,
                       _wcsicmp(found, L"plugins") == 0 ? ""
                                                        : ", where your other .asi plugins are");
        } else {
            FormatText(where, sizeof where,
                       "into the folder the engine loads .asi plugins from (usually one named "
                       "plugins in this folder: no such folder stands here yet, so make it, or "
                       "see the engine's own instructions)");
        }
        AddFinding(report, severity, 0, "Move the plugin's files into the plugins folder",
                   "ScriptDragon.dll, the script engine itself, stands in this folder (%s), so "
                   "this is the game's own folder: the engine loads .asi plugins from its plugins "
                   "folder, not from beside itself: move Tandrel.asi, Tandrel.ini and "
                   "TandrelCheck.exe %s",
                   folder, where);
        return;
    }
    // A plugins folder holds other plugins, or stands beside the engine; a folder the download
    // unpacked has neither, and stands under Downloads or beside the zip.
    bool tandrelNamed = _wcsnicmp(name, L"Tandrel", 7) == 0;
    const wchar_t* aboveName = above + FolderPartLength(above);
    bool inPlugins = FolderHolds(above, L"*.asi", L"Tandrel.asi") ||
                     FolderHolds(aboveThat, L"ScriptDragon.dll", NULL) ||
                     _wcsicmp(aboveName, L"plugins") == 0;
    if (tandrelNamed && inPlugins) {
        report->missing = false;
        AddFinding(report, severity, 0, "Move the plugin's files up one folder",
                   "this folder (%s) is the one the download unpacked, one level too deep: the "
                   "engine loads .asi plugins from its plugins folder itself, not from folders "
                   "inside it: move Tandrel.asi, Tandrel.ini and TandrelCheck.exe up into %s and "
                   "delete this folder",
                   folder, parent);
        return;
    }
    bool downloaded = tandrelNamed || UnderDownloads(path) ||
                      FolderHolds(above, L"Tandrel*.zip", NULL) ||
                      FolderHolds(own, L"Tandrel*.zip", NULL);
    if (downloaded && !FolderHolds(own, L"*.asi", L"Tandrel.asi") &&
        !FolderHolds(above, L"ScriptDragon.dll", NULL)) {
        report->missing = false;
        AddFinding(report, severity, 0, "Copy the plugin's files into the plugins folder",
                   "this folder (%s) is where the download was unpacked, not the game's plugins "
                   "folder: no script engine and no other .asi plugin stand here or above: copy "
                   "Tandrel.asi, Tandrel.ini and TandrelCheck.exe into the folder the engine "
                   "loads .asi plugins from (usually the folder named plugins in the game's "
                   "folder, where your other .asi plugins are), then double-click "
                   "TandrelCheck.exe there",
                   folder);
        return;
    }
    wchar_t plugin[PluginFilePathCapacity];
    if (!PathBesideModule(path, "Tandrel.asi", plugin, PluginFilePathCapacity) ||
        GetFileAttributesW(plugin) != INVALID_FILE_ATTRIBUTES) {
        return;
    }
    // A new file where the plugin is not would help nobody.
    report->missing = false;
    AddFinding(report, severity, 0, "Put Tandrel.ini beside Tandrel.asi",
               "the plugin is not in this folder (%s): no Tandrel.asi stands there, so the game "
               "does not read this Tandrel.ini: check the folder the script engine loads its "
               ".asi plugins from, and keep Tandrel.asi, Tandrel.ini and TandrelCheck.exe side "
               "by side there",
               folder);
}
