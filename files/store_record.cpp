// The record of a write in progress, and what the next start makes of one left behind.
//
// The record's format. It is ASCII text, one field a line, each line ended by CR LF:
//   - "write record 2": what the file is, and the version of its format.
//   - "target NAME": the name of the file written, in the record's own folder.
//   - "kind store N", "kind repair", "kind backup", "kind new" or "kind hotkey": what the write
//     was for, N the slot stored (1 to 99).
//   - "old none", or "old LENGTH SUM": the file before the write: none, or its length in bytes
//     and the FNV-1a-64 checksum of its bytes as 16 hex digits.
//   - "new LENGTH SUM": the same of the text the write puts in place.
//   - "blocks SIZE SUM...": the checksum of each whole block of SIZE bytes of the new text, so
//     that the start of a write cut short can be told from text of anybody else's.
//   The six lines above are the header, written in one write before anything else is touched.
//   Then:
//   - "file NAME", once for each file the write made beside the target, one of its numbered
//     temporary or copy names: written after the file is made and before anything is written
//     into it (a file made but not yet named is still empty).
//   - "done": the write is over; what it names are only files of its own left to remove.
// A write in place makes each line durable before the step it announces; a replace does not
// need to, as the target is whole at every moment and the record only names its own files.
// An empty record is no write in progress: the game keeps its record open between stores and
// empties it after each, as making and deleting a file costs a store more than its own write.
// The last line may be cut short: it is then the start of one of the lines above. Anything
// else (another line, a name that is none of the numbered names, a size or a number of lines
// that no write makes) is a damaged record, and nothing the player has is changed for it.
#include "files/store_record.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static const char RecordMagic[] = "write record 2";
// The most a record can hold: the header with 256 block checksums and a few files.
static const size_t RecordSizeLimit = 16 * 1024;
static const int RecordLineLimit = 16;
static const unsigned BlockCountLimit = 256;
// The length of a name a record may give.
static const size_t RecordNameLimit = 255;

// FNV-1a over 64 bits: tells a torn text from a whole one; nothing else relies on it.
static unsigned long long Checksum(const char* bytes, size_t length) {
    unsigned long long hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i) {
        hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    }
    return hash;
}

// The block size for a new text of this length: at most BlockCountLimit whole blocks.
static size_t BlockSize(size_t newLength) {
    size_t size = 512;
    while (newLength / size > BlockCountLimit) {
        size *= 2;
    }
    return size;
}

// ---- The writer.

// Whether the record is the one kept open for the writer's next write.
static bool IsKept(const StoreRecord* record) {
    return record->kept && record->kept->file == record->file;
}

// Closes the record's file, kept or not.
static void CloseRecordFile(StoreRecord* record) {
    if (IsKept(record)) {
        record->kept->file = NULL;
    }
    CloseHandle(record->file);
    record->file = INVALID_HANDLE_VALUE;
}

// Appends a line to the record, durably where it must be; a record that fails is given up, and
// the write goes on as without one.
static void AppendRecord(StoreRecord* record, const char* line, size_t length, bool durable) {
    DWORD error = 0;
    if (record->file == INVALID_HANDLE_VALUE) {
        return;
    }
    bool flushed = true;
    if (!WriteAll(record->file, line, length, &error) ||
        (durable && !(flushed = FlushFileBuffers(record->file) != FALSE))) {
        record->error = flushed ? error : GetLastError();
        CloseRecordFile(record);
        DeleteOwnFile(record->path);
    }
}

static size_t FormatKind(WriteIntent intent, char* text, size_t size) {
    static const char* const Kinds[] = {"store", "repair", "backup", "new", "hotkey"};
    int written = intent.kind == IntentStore
                      ? snprintf(text, size, "kind store %d\r\n", intent.number)
                      : snprintf(text, size, "kind %s\r\n", Kinds[intent.kind]);
    return written > 0 ? static_cast<size_t>(written) : 0;
}

// The six lines of the header into text; its length.
static size_t FormatHeader(const wchar_t* targetName, WriteIntent intent, const char* oldBytes,
                           size_t oldLength, const char* newText, size_t newLength, char* text,
                           size_t size) {
    size_t at = static_cast<size_t>(snprintf(text, size, "%s\r\ntarget ", RecordMagic));
    int name = WideCharToMultiByte(CP_UTF8, 0, targetName, -1, text + at,
                                   static_cast<int>(size - at), NULL, NULL);
    at += name > 0 ? static_cast<size_t>(name - 1) : 0;
    at += static_cast<size_t>(snprintf(text + at, size - at, "\r\n"));
    at += FormatKind(intent, text + at, size - at);
    if (oldBytes) {
        at += static_cast<size_t>(snprintf(text + at, size - at, "old %lu %016llx\r\n",
                                           static_cast<unsigned long>(oldLength),
                                           Checksum(oldBytes, oldLength)));
    } else {
        at += static_cast<size_t>(snprintf(text + at, size - at, "old none\r\n"));
    }
    size_t block = BlockSize(newLength);
    at += static_cast<size_t>(snprintf(text + at, size - at, "new %lu %016llx\r\nblocks %lu",
                                       static_cast<unsigned long>(newLength),
                                       Checksum(newText, newLength),
                                       static_cast<unsigned long>(block)));
    for (size_t start = 0; start + block <= newLength; start += block) {
        at += static_cast<size_t>(
            snprintf(text + at, size - at, " %016llx", Checksum(newText + start, block)));
    }
    at += static_cast<size_t>(snprintf(text + at, size - at, "\r\n"));
    return at < size ? at : size - 1;
}

// Whether the kept record can serve the write: the record beside its target, still empty, and
// still there (under Wine a player's file manager deletes it though it is open).
static bool KeptServes(const KeptRecord& kept, const wchar_t* path) {
    FILE_STANDARD_INFO standard = {};
    return kept.file && wcscmp(kept.path, path) == 0 &&
           GetFileInformationByHandleEx(kept.file, FileStandardInfo, &standard, sizeof standard) &&
           standard.EndOfFile.QuadPart == 0 && standard.NumberOfLinks > 0 &&
           !standard.DeletePending;
}

bool DeleteIdleRecord(const wchar_t* path, DWORD* error) {
    if (DeleteFileW(path)) {
        return true;
    }
    *error = GetLastError();
    // It holds nothing: a read-only mark on it keeps nothing of anybody's.
    DWORD attributes = GetFileAttributesW(path);
    if (*error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_READONLY) ||
        !SetFileAttributesW(path, FILE_ATTRIBUTE_HIDDEN)) {
        return false;
    }
    if (DeleteFileW(path)) {
        return true;
    }
    *error = GetLastError();
    return false;
}

void ReleaseKeptRecord(KeptRecord* kept) {
    if (!kept->file) {
        return;
    }
    LARGE_INTEGER size = {};
    bool empty = GetFileSizeEx(kept->file, &size) && size.QuadPart == 0;
    CloseHandle(kept->file);
    kept->file = NULL;
    if (empty) {
        DeleteFileW(kept->path);
    }
}

// Opens a record of its own for the write: never over one that is there.
static RecordStart CreateRecordFile(StoreRecord* record, DWORD* error) {
    record->file = CreateFileW(record->path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW,
                               FILE_ATTRIBUTE_HIDDEN, NULL);
    if (record->file != INVALID_HANDLE_VALUE) {
        return RecordBegun;
    }
    *error = GetLastError();
    FileFacts facts = LookAtFile(record->path);
    if (facts.exists) {
        *error = facts.folder ? ERROR_DIRECTORY : ERROR_ALREADY_EXISTS;
        return RecordInTheWay;
    }
    // A folder that takes no new file takes no temporary file or copy either.
    return *error == ERROR_ACCESS_DENIED ? RecordBegun : RecordNotWritten;
}

RecordStart BeginStoreRecord(const wchar_t* target, const BesideNames& names, WriteIntent intent,
                             const char* oldBytes, size_t oldLength, const char* newText,
                             size_t newLength, bool durable, KeptRecord* kept, StoreRecord* record,
                             DWORD* error) {
    record->file = INVALID_HANDLE_VALUE;
    record->kept = kept;
    record->keepOpen = kept != NULL;
    record->durable = durable;
    record->keep = false;
    record->error = 0;
    *error = 0;
    if (!PathBeside(target, names.record, record->path, BesidePathCapacity)) {
        return RecordBegun;
    }
    if (kept && KeptServes(*kept, record->path)) {
        record->file = kept->file;
    } else {
        if (kept) {
            ReleaseKeptRecord(kept);
        }
        RecordStart start = CreateRecordFile(record, error);
        if (record->file == INVALID_HANDLE_VALUE) {
            return start;
        }
    }
    char header[6144];
    size_t length = FormatHeader(target + FolderPartLength(target), intent, oldBytes, oldLength,
                                 newText, newLength, header, sizeof header);
    AppendRecord(record, header, length, durable);
    if (record->file == INVALID_HANDLE_VALUE) {
        *error = record->error;
        return RecordNotWritten;
    }
    return RecordBegun;
}

bool MakeRecordDurable(StoreRecord* record) {
    record->durable = true;
    if (record->file == INVALID_HANDLE_VALUE) {
        return record->error == 0;
    }
    if (!FlushFileBuffers(record->file)) {
        record->error = GetLastError();
        return false;
    }
    return true;
}

void RecordOwnFile(StoreRecord* record, const wchar_t* path) {
    char line[BesideNameCapacity * 3 + 16] = "file ";
    size_t at = strlen(line);
    const wchar_t* name = path + FolderPartLength(path);
    int written = WideCharToMultiByte(CP_UTF8, 0, name, -1, line + at,
                                      static_cast<int>(sizeof line - at - 3), NULL, NULL);
    if (written > 0) {
        strcat(line, "\r\n");
        AppendRecord(record, line, strlen(line), record->durable);
    }
}

void DeleteRecordedFile(StoreRecord* record, const wchar_t* path) {
    record->keep = !DeleteOwnFile(path) || record->keep;
}

void EndStoreRecord(StoreRecord* record) {
    if (record->file == INVALID_HANDLE_VALUE) {
        return;
    }
    if (!record->keep && record->kept && record->keepOpen) {
        // Emptied, it says no write is in progress, and stays open for the next.
        if (SetFilePointer(record->file, 0, NULL, FILE_BEGIN) == 0 && SetEndOfFile(record->file)) {
            record->kept->file = record->file;
            wcscpy(record->kept->path, record->path);
            record->file = INVALID_HANDLE_VALUE;
            return;
        }
    }
    if (!record->keep) {
        CloseRecordFile(record);
        if (DeleteOwnFile(record->path)) {
            return;
        }
        // A program holds the record itself: it says the write ended, so the next start
        // touches nothing of the player's for it.
        record->file = CreateFileW(record->path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_HIDDEN, NULL);
    }
    AppendRecord(record, "done\r\n", 6, true);
    if (record->file != INVALID_HANDLE_VALUE) {
        CloseRecordFile(record);
    }
}

// ---- The parser.

// What a record says.
struct RecordText {
    bool headerWhole; // all six header lines are there
    bool done;
    WriteIntent intent;
    char target[RecordNameLimit + 1];
    bool oldExists;
    unsigned long oldLength, newLength;
    unsigned long long oldSum, newSum;
    size_t blockSize;
    unsigned blockCount;
    unsigned long long blocks[BlockCountLimit];
    int fileCount;
    wchar_t files[RecordLineLimit][BesideNameCapacity];
    const char* damage; // NULL for a sound record
};

// Whether name is a plain file name: no folder, no drive, no stream, nothing above.
static bool IsPlainName(const char* name) {
    size_t length = strlen(name);
    if (length == 0 || length > RecordNameLimit || strcmp(name, ".") == 0 ||
        strcmp(name, "..") == 0) {
        return false;
    }
    for (const char* at = name; *at; ++at) {
        unsigned char c = static_cast<unsigned char>(*at);
        if (c < 0x20 || strchr("\\/:*?\"<>|", c)) {
            return false;
        }
    }
    return true;
}

static bool ParseKind(const char* value, WriteIntent* intent) {
    int number = 0;
    int used = 0;
    if (strncmp(value, "store ", 6) == 0 && value[6] >= '1' && value[6] <= '9' &&
        sscanf(value, "store %d%n", &number, &used) == 1 && value[used] == '\0' && number <= 99) {
        intent->kind = IntentStore;
        intent->number = number;
        return true;
    }
    static const char* const Kinds[] = {"repair", "backup", "new", "hotkey"};
    static const WriteKind Values[] = {IntentRepair, IntentBackup, IntentNew, IntentHotkey};
    for (int i = 0; i < 4; ++i) {
        if (strcmp(value, Kinds[i]) == 0) {
            intent->kind = Values[i];
            intent->number = 0;
            return true;
        }
    }
    return false;
}

// "LENGTH SUM", exactly as the writer writes it.
static bool ParseLengthAndSum(const char* value, unsigned long* length, unsigned long long* sum) {
    int used = 0;
    return sscanf(value, "%lu %16llx%n", length, sum, &used) == 2 && value[used] == '\0' &&
           value[0] >= '0' && value[0] <= '9' && used >= 18 && value[used - 17] == ' ' &&
           *length <= 0x7fffffffu;
}

static bool ParseBlocks(const char* value, RecordText* record) {
    unsigned long size = 0;
    int used = 0;
    if (sscanf(value, "%lu%n", &size, &used) != 1 || size != BlockSize(record->newLength)) {
        return false;
    }
    record->blockSize = size;
    record->blockCount = 0;
    for (const char* at = value + used; *at;) {
        unsigned long long sum = 0;
        int step = 0;
        if (record->blockCount == BlockCountLimit || sscanf(at, " %16llx%n", &sum, &step) != 1 ||
            step != 17 || at[0] != ' ') {
            return false;
        }
        record->blocks[record->blockCount++] = sum;
        at += step;
    }
    return record->blockCount == record->newLength / record->blockSize;
}

// The header's keys, in their order; the body's lines follow them.
static const char* const HeaderKeys[] = {RecordMagic, "target ", "kind ",
                                         "old ",      "new ",    "blocks "};
const int HeaderLines = 6;

static bool ParseHeaderLine(int index, const char* value, RecordText* record) {
    switch (index) {
    case 0:
        return value[0] == '\0';
    case 1:
        if (!IsPlainName(value)) {
            return false;
        }
        strcpy(record->target, value);
        return true;
    case 2:
        return ParseKind(value, &record->intent);
    case 3:
        record->oldExists = strcmp(value, "none") != 0;
        return !record->oldExists || ParseLengthAndSum(value, &record->oldLength, &record->oldSum);
    case 4:
        return ParseLengthAndSum(value, &record->newLength, &record->newSum);
    default:
        return ParseBlocks(value, record);
    }
}

static bool ParseBodyLine(const char* line, const wchar_t* target, const BesideNames& names,
                          RecordText* record) {
    if (record->done) {
        return false;
    }
    if (strcmp(line, "done") == 0) {
        record->done = true;
        return true;
    }
    if (strncmp(line, "file ", 5) != 0 || record->fileCount == RecordLineLimit) {
        return false;
    }
    wchar_t* name = record->files[record->fileCount];
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line + 5, -1, name,
                                    static_cast<int>(BesideNameCapacity));
    if (units <= 0 || (!IsNumberedName(target, name, names.temporary) &&
                       !IsNumberedName(target, name, names.copy))) {
        return false;
    }
    ++record->fileCount;
    return true;
}

// Whether text is what a field's value is made of: letters, digits, blanks, the marks of a
// numbered name, and the bytes of a name's other letters in UTF-8.
static bool IsFieldText(const char* text) {
    for (; *text; ++text) {
        unsigned char c = static_cast<unsigned char>(*text);
        if (!(c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
              (c >= 'A' && c <= 'Z') || strchr(" .~-_", c))) {
            return false;
        }
    }
    return true;
}

// Whether the text behind the last line end is the start of the line that was being written.
static bool IsCutLine(const char* tail, int index) {
    size_t length = strlen(tail);
    const char* keys[2] = {index < HeaderLines ? HeaderKeys[index] : "file ",
                           index < HeaderLines ? NULL : "done"};
    for (const char* key : keys) {
        size_t keyLength = key ? strlen(key) : 0;
        if (!key) {
            continue;
        }
        if (length <= keyLength && strncmp(tail, key, length) == 0) {
            return true;
        }
        if (strncmp(tail, key, keyLength) == 0 && IsFieldText(tail + keyLength)) {
            return true;
        }
    }
    return false;
}

// Reads the record's text (ended by a NUL), line by line, without recursion.
static void ParseRecord(char* text, size_t length, const wchar_t* target, const BesideNames& names,
                        RecordText* record) {
    memset(record, 0, sizeof *record);
    if (length > RecordSizeLimit || memchr(text, '\0', length)) {
        record->damage = "it is larger than any record, or not text";
        return;
    }
    int index = 0;
    char* at = text;
    for (char* end; (end = strstr(at, "\r\n")) != NULL; at = end + 2, ++index) {
        *end = '\0';
        bool sound = false;
        if (index >= RecordLineLimit + HeaderLines) {
            record->damage = "it has more lines than any record";
            return;
        }
        if (index < HeaderLines) {
            size_t keyLength = strlen(HeaderKeys[index]);
            sound = strncmp(at, HeaderKeys[index], keyLength) == 0 &&
                    ParseHeaderLine(index, at + keyLength, record);
        } else {
            sound = ParseBodyLine(at, target, names, record);
        }
        if (!sound) {
            record->damage = index < HeaderLines ? "a line of its head is not one a write makes"
                                                 : "it names a file that is not one of the "
                                                   "plugin's own, or a line no write makes";
            return;
        }
    }
    if (*at && !IsCutLine(at, index)) {
        record->damage = "its last line is not one a write makes";
        return;
    }
    record->headerWhole = index >= HeaderLines;
}

// ---- The recovery.

// The record's own time: when its last line was written, just before the step that line
// announced. A torn write is written within moments of it; a file written much later, or long
// before, is somebody's save.
static bool WrittenAroundTheRecord(const FILETIME& written, const FILETIME& record) {
    const long long Second = 10000000;
    long long at = (static_cast<long long>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    long long recorded =
        (static_cast<long long>(record.dwHighDateTime) << 32) | record.dwLowDateTime;
    // FAT keeps write times to 2 s; a large write on a slow disk takes a few.
    return at >= recorded - 2 * Second && at <= recorded + 10 * Second;
}

static bool Holds(const char* bytes, size_t length, unsigned long expectedLength,
                  unsigned long long sum) {
    return bytes && length == expectedLength && Checksum(bytes, length) == sum;
}

// Whether the file's bytes are what a write of the new text, cut short, can leave: over the
// old text in place (old), or into a new file (old NULL). In place, each byte is the old text's
// or the new one's at its offset, and the length lies between theirs: every block of the file
// is the old text's there or one of the new text's whole blocks, but for the blocks where a
// write stopped (the write, and the put-back of the old text after a failed one). A new file
// is the new text's start, whole blocks and all.
static bool LooksCutShort(const char* now, size_t length, const char* old, size_t oldLength,
                          const RecordText& record) {
    size_t newLength = record.newLength;
    size_t low = old ? (oldLength < newLength ? oldLength : newLength) : 0;
    size_t high = old && oldLength > newLength ? oldLength : newLength;
    if (length < low || length > high) {
        return false;
    }
    int unexplained = 0;
    for (size_t at = 0; at < length; at += record.blockSize) {
        size_t end = at + record.blockSize < length ? at + record.blockSize : length;
        bool asOld = old && end <= oldLength && memcmp(now + at, old + at, end - at) == 0;
        size_t block = at / record.blockSize;
        bool asNew = end - at == record.blockSize && block < record.blockCount &&
                     Checksum(now + at, record.blockSize) == record.blocks[block];
        unexplained += !asOld && !asNew;
    }
    return unexplained <= (old ? 2 : 1);
}

// The file read whole, waiting out a passing hold; NULL with the error where it cannot be.
static char* ReadTarget(const wchar_t* path, size_t limit, size_t* length, DWORD* error) {
    DWORD deadline = PassingHoldDeadline();
    char* bytes = NULL;
    while (!(bytes = ReadWholeFile(path, limit, length, error)) && *error != ERROR_FILE_TOO_LARGE &&
           WaitOutPassingHold(*error, deadline)) {
    }
    return bytes;
}

// Whether the file beside target of that name is there and empty.
static bool IsEmptyFile(const wchar_t* path) {
    FileFacts facts = LookAtFile(path);
    return facts.exists && !facts.folder && facts.size == 0;
}

// A copy the record names whose bytes are the old text, read whole into *bytes; false when none
// is.
static bool FindWholeCopy(const RecordText& record, const wchar_t* target, const BesideNames& names,
                          wchar_t* copy, char** bytes, bool* held) {
    *held = false;
    for (int i = 0; i < record.fileCount; ++i) {
        size_t length = 0;
        DWORD error = 0;
        if (!IsNumberedName(target, record.files[i], names.copy) ||
            !PathBeside(target, record.files[i], copy, BesidePathCapacity)) {
            continue;
        }
        char* read = ReadTarget(copy, record.oldLength, &length, &error);
        *held =
            *held || (!read && (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION));
        if (Holds(read, length, record.oldLength, record.oldSum)) {
            *bytes = read;
            return true;
        }
        free(read);
    }
    copy[0] = L'\0';
    return false;
}

// Removes the files the write made that are still as it left them: its temporary files (no
// larger than what it wrote into them), its copies where they hold the old text or the start of
// it (old, where it is known), and, made in the moment before they could be named, empty files
// of its numbered names. A copy that may hold more stays, its path in kept.
static void RemoveOwnFiles(const RecordText& record, const wchar_t* target,
                           const BesideNames& names, const char* old, bool keepWholeCopy,
                           wchar_t* kept) {
    wchar_t own[BesidePathCapacity];
    size_t largest = record.oldLength > record.newLength ? record.oldLength : record.newLength;
    for (int i = 0; i < record.fileCount; ++i) {
        if (!PathBeside(target, record.files[i], own, BesidePathCapacity)) {
            continue;
        }
        FileFacts facts = LookAtFile(own);
        if (!facts.exists || facts.folder) {
            continue;
        }
        bool isCopy = IsNumberedName(target, record.files[i], names.copy);
        size_t length = 0;
        DWORD error = 0;
        char* bytes = isCopy ? ReadWholeFile(own, record.oldLength, &length, &error) : NULL;
        bool whole = Holds(bytes, length, record.oldLength, record.oldSum);
        bool asLeft = isCopy ? (whole && !keepWholeCopy) ||
                                   (bytes && old && memcmp(bytes, old, length) == 0 && !whole)
                             : facts.size <= largest;
        free(bytes);
        if (asLeft) {
            DeleteOwnFile(own);
        } else if (isCopy && kept && !kept[0]) {
            wcscpy(kept, own);
        }
    }
    const NumberedNames* kinds[] = {&names.temporary, &names.copy};
    for (const NumberedNames* kind : kinds) {
        for (unsigned number = 0; number < kind->count; ++number) {
            if (NumberedPathBeside(target, *kind, number, own, BesidePathCapacity) &&
                IsEmptyFile(own)) {
                DeleteOwnFile(own);
            }
        }
    }
}

// Writes the old text over the torn file through its own handle: its other names and
// attributes stay.
static bool PutBack(const wchar_t* target, const char* old, size_t length, DWORD* error) {
    HANDLE file = CreateFileW(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    bool written = Overwrite(file, old, length, error);
    CloseHandle(file);
    return written;
}

// The file is neither the old text nor the new one, and a copy of the old text is at hand: a
// torn write in place is put back; a file written since stays. Torn by its bytes but written
// long after the record, it may hold a save of somebody's: it stays too, and so does the copy.
static void ResolveTornInPlace(const RecordText& record, const wchar_t* target, const char* now,
                               size_t length, bool aroundTheRecord, const char* old,
                               StoreRecoveryResult* result) {
    if (!aroundTheRecord || !LooksCutShort(now, length, old, record.oldLength, record)) {
        result->recovery = CutShortChangedSince;
        return;
    }
    result->recovery = PutBack(target, old, record.oldLength, &result->error)
                           ? CutShortCopyPutBack
                           : CutShortCopyNotPutBack;
}

// A new file that the write was making and that is neither missing nor whole: removed only where
// it is the new text's start, written around the record's time.
static void ResolveTornNew(const RecordText& record, const wchar_t* target, const char* now,
                           size_t length, bool aroundTheRecord, StoreRecoveryResult* result) {
    result->recovery = CutShortChangedSince;
    if (!aroundTheRecord || !LooksCutShort(now, length, NULL, 0, record)) {
        return;
    }
    if (DeleteOwnFile(target)) {
        result->recovery = CutShortNewFileRemoved;
    }
}

// A live record of this target: the file as it is now decides.
static void ResolveLive(const RecordText& record, const wchar_t* target, const BesideNames& names,
                        const FILETIME& recordTime, StoreRecoveryResult* result) {
    size_t largest = record.oldLength > record.newLength ? record.oldLength : record.newLength;
    size_t length = 0;
    DWORD error = 0;
    char* now = ReadTarget(target, largest, &length, &error);
    FileFacts facts = LookAtFile(target);
    char* old = NULL;
    if (!now && facts.exists && !facts.folder && error != ERROR_FILE_TOO_LARGE) {
        result->recovery = CutShortFileHeld;
        return;
    }
    bool copyHeld = false;
    bool haveCopy =
        record.oldExists && FindWholeCopy(record, target, names, result->copy, &old, &copyHeld);
    if (!facts.exists) {
        // A replace never leaves the name without a file: whoever deleted it meant to.
        result->recovery = record.oldExists ? CutShortFileGone : CutShortBeforeTheFile;
    } else if (Holds(now, length, record.newLength, record.newSum)) {
        result->recovery = CutShortAfterTheFile;
    } else if (record.oldExists && Holds(now, length, record.oldLength, record.oldSum)) {
        result->recovery = CutShortBeforeTheFile;
        old = old ? old : now;
    } else if (!now) {
        result->recovery = CutShortChangedSince;
    } else if (!haveCopy && copyHeld) {
        // The copy that may hold the old text is another program's for now: the next start looks.
        result->recovery = CutShortFileHeld;
    } else if (!record.oldExists) {
        ResolveTornNew(record, target, now, length,
                       WrittenAroundTheRecord(facts.lastWrite, recordTime), result);
    } else if (haveCopy) {
        ResolveTornInPlace(record, target, now, length,
                           WrittenAroundTheRecord(facts.lastWrite, recordTime), old, result);
    } else {
        // Only a write in place, which makes its copy first, can tear the file.
        bool inPlace = false;
        for (int i = 0; i < record.fileCount; ++i) {
            inPlace = inPlace || IsNumberedName(target, record.files[i], names.copy);
        }
        result->recovery = inPlace ? CutShortNoCopy : CutShortChangedSince;
    }
    if (result->recovery == CutShortFileHeld) {
        free(old);
        free(now);
        return;
    }
    // A copy that holds the old text stays wherever the file does not hold it now.
    bool keepCopy = result->recovery == CutShortChangedSince ||
                    result->recovery == CutShortFileGone ||
                    result->recovery == CutShortCopyNotPutBack;
    if (!keepCopy || !haveCopy) {
        result->copy[0] = L'\0';
    }
    wchar_t* keptCopy = keepCopy && haveCopy ? NULL : result->copy;
    RemoveOwnFiles(record, target, names, old, keepCopy, keptCopy);
    if (old != now) {
        free(old);
    }
    free(now);
}

// The record beside target read and parsed; false when there is none to read.
static bool ReadRecord(const wchar_t* recordPath, const wchar_t* target, const BesideNames& names,
                       RecordText* record, FILETIME* recordTime) {
    FileFacts facts = LookAtFile(recordPath);
    if (!facts.exists || facts.folder) {
        return false;
    }
    *recordTime = facts.lastWrite;
    size_t length = 0;
    DWORD error = 0;
    char* text = ReadWholeFile(recordPath, RecordSizeLimit, &length, &error);
    if (!text) {
        memset(record, 0, sizeof *record);
        record->damage =
            error == ERROR_FILE_TOO_LARGE ? "it is larger than any record" : "it cannot be read";
        return error == ERROR_FILE_TOO_LARGE;
    }
    text[length] = '\0';
    ParseRecord(text, length, target, names, record);
    free(text);
    return true;
}

// Whether the record is of writes to target; one cut short before it named its target touched
// nothing, and counts as anybody's.
static bool IsRecordOf(const RecordText& record, const wchar_t* target) {
    wchar_t name[RecordNameLimit + 1];
    int units = MultiByteToWideChar(CP_UTF8, 0, record.target, -1, name, RecordNameLimit + 1);
    // Names that differ in case alone name one file.
    return !record.headerWhole ||
           (units > 0 && CompareStringOrdinal(name, -1, target + FolderPartLength(target), -1,
                                              TRUE) == CSTR_EQUAL);
}

// Whether a writer has the record open now: the game in the middle of a store, or the checker.
// Its write is under way, not cut short. A program that only reads the record (a scanner)
// writes nothing.
static bool BeingWritten(const wchar_t* path) {
    HANDLE reader =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (reader == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(reader);
    HANDLE alone = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
    if (alone != INVALID_HANDLE_VALUE) {
        CloseHandle(alone);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

RecordState LookAtStoreRecord(const wchar_t* target, const BesideNames& names) {
    wchar_t path[BesidePathCapacity];
    if (!PathBeside(target, names.record, path, BesidePathCapacity)) {
        return NoRecord;
    }
    FileFacts facts = LookAtFile(path);
    RecordText* record = static_cast<RecordText*>(malloc(sizeof(RecordText)));
    FILETIME time = {};
    RecordState state = NoRecord;
    if (facts.folder) {
        state = RecordFolder;
    } else if (facts.exists && facts.size == 0) {
        state = RecordIdle;
    } else if (facts.exists && BeingWritten(path)) {
        state = RecordWriting;
    } else if (!record || !ReadRecord(path, target, names, record, &time)) {
        state = facts.exists ? RecordLive : NoRecord;
    } else if (record->damage) {
        state = RecordDamaged;
    } else if (!IsRecordOf(*record, target)) {
        state = RecordOther;
    } else {
        state = record->done ? RecordDone : RecordLive;
    }
    free(record);
    return state;
}

StoreRecoveryResult RecoverCutShortWrite(const wchar_t* target, const BesideNames& names) {
    StoreRecoveryResult result = {};
    result.recovery = NoWriteCutShort;
    wchar_t recordPath[BesidePathCapacity];
    if (!PathBeside(target, names.record, recordPath, BesidePathCapacity)) {
        return result;
    }
    FileFacts facts = LookAtFile(recordPath);
    if (facts.folder) {
        result.recovery = RecordIsAFolder;
        return result;
    }
    if (facts.exists && facts.size == 0) {
        // No write was in progress. Once, without a wait: a game that runs keeps it open.
        DWORD error = 0;
        DeleteIdleRecord(recordPath, &error);
        return result;
    }
    if (facts.exists && BeingWritten(recordPath)) {
        result.recovery = WriteUnderWay;
        return result;
    }
    RecordText* record = static_cast<RecordText*>(malloc(sizeof(RecordText)));
    FILETIME recordTime = {};
    if (!record || !ReadRecord(recordPath, target, names, record, &recordTime)) {
        free(record);
        return result;
    }
    result.intent = record->intent;
    if (record->damage) {
        result.damage = record->damage;
        result.recovery = MoveToNumberedName(recordPath, target, names.setAside, result.setAside,
                                             BesidePathCapacity, &result.error)
                              ? RecordSetAside
                              : RecordNotSetAside;
        free(record);
        return result;
    }
    // Another file's record (TandrelCheck.exe --repair MyPairs.ini cut short) is resolved for
    // that file, as its own recovery would: only what its write can have left is touched.
    wchar_t ownTarget[BesidePathCapacity];
    wchar_t recordName[RecordNameLimit + 1];
    if (!IsRecordOf(*record, target) &&
        MultiByteToWideChar(CP_UTF8, 0, record->target, -1, recordName, RecordNameLimit + 1) > 0 &&
        PathBeside(target, recordName, ownTarget, BesidePathCapacity)) {
        target = ownTarget;
    }
    wcscpy(result.target, target);
    if (!record->headerWhole) {
        // Cut short while the record itself was begun: nothing else was touched yet, but for a
        // file it made in that moment, still empty.
        result.recovery = CutShortBeforeTheFile;
        RemoveOwnFiles(*record, target, names, NULL, false, result.copy);
    } else if (record->done) {
        result.recovery = WriteDoneFilesCleared;
        RemoveOwnFiles(*record, target, names, NULL, false, result.copy);
    } else {
        ResolveLive(*record, target, names, recordTime, &result);
    }
    if (result.recovery != CutShortFileHeld) {
        DeleteOwnFile(recordPath);
    }
    free(record);
    return result;
}
