// The file calls of a write counted, and what the k-th does: end the process right after it, or
// fail in its place; or every write short.
#include "file_call_faults.h"

#include "import_patch.h"

// The file calls counted, and what the k-th does: end the process after it, or fail.
int CallsMade = 0;
int CallToStop = 0; // 0: none
bool FailInstead = false;
bool Counting = false;
bool ShortWrites = false;

// True when this call is the one to stop at: a crash ends the process after the real call, a
// failure stands in for it.
static bool ThisCallFails() {
    if (!Counting) {
        return false;
    }
    ++CallsMade;
    return CallsMade == CallToStop && FailInstead;
}
static void AfterCall() {
    if (Counting && CallsMade == CallToStop && !FailInstead) {
        // The game's end: no handle is closed, nothing flushed, no code of ours runs.
        TerminateProcess(GetCurrentProcess(), 99);
    }
}

decltype(&CreateFileW) RealCreateFile;
decltype(&WriteFile) RealWriteFile;
decltype(&FlushFileBuffers) RealFlush;
decltype(&SetEndOfFile) RealSetEnd;
decltype(&MoveFileExW) RealMove;
decltype(&DeleteFileW) RealDelete;

static HANDLE WINAPI CountedCreateFile(LPCWSTR path, DWORD access, DWORD share,
                                       LPSECURITY_ATTRIBUTES sa, DWORD disposition, DWORD flags,
                                       HANDLE templateFile) {
    if (ThisCallFails()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = RealCreateFile(path, access, share, sa, disposition, flags, templateFile);
    AfterCall();
    return file;
}
static BOOL WINAPI CountedWriteFile(HANDLE file, LPCVOID bytes, DWORD length, LPDWORD done,
                                    LPOVERLAPPED overlapped) {
    if (Counting && ShortWrites && length > 1) {
        // A disk that takes half and says nothing of the rest.
        return RealWriteFile(file, bytes, length / 2, done, overlapped);
    }
    if (ThisCallFails()) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    if (Counting && CallsMade == CallToStop && length > 1) {
        // The game ends before the write's last bytes are in: the file is torn.
        RealWriteFile(file, bytes, length > 16 ? length - 8 : length / 2, done, overlapped);
        TerminateProcess(GetCurrentProcess(), 99);
    }
    BOOL written = RealWriteFile(file, bytes, length, done, overlapped);
    AfterCall();
    return written;
}
static BOOL WINAPI CountedFlush(HANDLE file) {
    if (ThisCallFails()) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    BOOL flushed = RealFlush(file);
    AfterCall();
    return flushed;
}
static BOOL WINAPI CountedSetEnd(HANDLE file) {
    if (ThisCallFails()) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    BOOL set = RealSetEnd(file);
    AfterCall();
    return set;
}
static BOOL WINAPI CountedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (ThisCallFails()) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    BOOL moved = RealMove(from, to, flags);
    AfterCall();
    return moved;
}
static BOOL WINAPI CountedDelete(LPCWSTR path) {
    if (ThisCallFails()) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    BOOL deleted = RealDelete(path);
    AfterCall();
    return deleted;
}

// The plugin's clock while file calls are counted: it moves only while the code sleeps, so a
// failure it waits out takes the same retries however busy the machine is.
DWORD Ticks = 0;
static decltype(&GetTickCount) RealGetTickCount;
static decltype(&Sleep) RealSleepOfTheSweep;
static DWORD WINAPI SweepGetTickCount() {
    return Ticks;
}
static void WINAPI SweepSleep(DWORD ms) {
    Ticks += ms;
}

void PatchFileCalls(bool on) {
    if (on) {
        RealGetTickCount = PatchImport("GetTickCount", SweepGetTickCount);
        RealSleepOfTheSweep = PatchImport("Sleep", SweepSleep);
        RealCreateFile = PatchImport("CreateFileW", CountedCreateFile);
        RealWriteFile = PatchImport("WriteFile", CountedWriteFile);
        RealFlush = PatchImport("FlushFileBuffers", CountedFlush);
        RealSetEnd = PatchImport("SetEndOfFile", CountedSetEnd);
        RealMove = PatchImport("MoveFileExW", CountedMove);
        RealDelete = PatchImport("DeleteFileW", CountedDelete);
    } else {
        PatchImport("GetTickCount", RealGetTickCount);
        PatchImport("Sleep", RealSleepOfTheSweep);
        PatchImport("CreateFileW", RealCreateFile);
        PatchImport("WriteFile", RealWriteFile);
        PatchImport("FlushFileBuffers", RealFlush);
        PatchImport("SetEndOfFile", RealSetEnd);
        PatchImport("MoveFileExW", RealMove);
        PatchImport("DeleteFileW", RealDelete);
    }
}
