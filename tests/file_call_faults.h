// The file calls a write makes, counted while Counting holds, and what the k-th of them does: ends
// the process right after it (a crash; a write is cut 8 bytes short first), or fails in its place
// (FailInstead); with ShortWrites every write takes half and says nothing. The plugin's clock then
// moves only while the code sleeps, so a wait takes the same retries however busy the machine is.
// The crash and failure sweeps of the files room and of the settings file use it.
#pragma once

#include <windows.h>

extern int CallsMade;
extern int CallToStop; // 0: none
extern bool FailInstead;
extern bool Counting;
extern bool ShortWrites;
extern DWORD Ticks;

// The real calls, while the counted ones stand in for them.
extern decltype(&CreateFileW) RealCreateFile;
extern decltype(&WriteFile) RealWriteFile;
extern decltype(&FlushFileBuffers) RealFlush;
extern decltype(&SetEndOfFile) RealSetEnd;
extern decltype(&MoveFileExW) RealMove;
extern decltype(&DeleteFileW) RealDelete;

// Puts the counted calls (and the clock) in the test program's imports, or the real ones back.
void PatchFileCalls(bool on);
