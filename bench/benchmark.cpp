// What the plugin costs the game: one idle pass of the hotkey loop and one capture, each
// beside the platform's own floor for the same work on the same file, and whether memory and
// open handles grow over a long run. Prints figures; it judges nothing.
#include <windows.h>

#include <psapi.h>
#include <stdio.h>

#include <string>

#include "hotkeys/hotkeys.h"
#include "plugin/script_calls.h"
#include "settings/settings_file.h"

namespace {

const uint32_t Player = 0x14;
const uint32_t Sword = 0x100;
const uint32_t Spell = 0x200;
bool RightHandHolds = false;

// An engine that answers at once and keeps nothing, so it adds no cost and no memory.
void __cdecl QuickNativecall(const char* className, const char* functionName, uint32_t,
                             uint32_t* args, uint32_t* result) {
    std::string function = std::string(className) + "." + functionName;
    uint32_t answer = 0;
    if (function == "Game.GetPlayer") {
        answer = Player;
    } else if (function == "Actor.GetEquippedWeapon") {
        answer = args[1] == 1 ? Sword : 0;
    } else if (function == "Actor.GetEquippedSpell") {
        answer = args[1] == 1 && RightHandHolds ? Spell : 0;
    } else if (function == "Form.GetFormID") {
        answer = args[0] + 0x1000;
    }
    *result = answer;
}
void __cdecl QuickConsole(const char*, uint32_t) {}
void __cdecl QuickRegister(HMODULE) {}
void __cdecl QuickWait(uint32_t) {}
uint32_t __cdecl QuickCreate(const char*) {
    return 1;
}
void __cdecl QuickFree(uint32_t) {}
void __cdecl QuickUncalled(void) {}

double Now() {
    static LARGE_INTEGER frequency = {};
    if (!frequency.QuadPart) {
        QueryPerformanceFrequency(&frequency);
    }
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) / frequency.QuadPart;
}

// Microseconds per run of work, over the given number of runs.
template <typename Work> double MicrosecondsEach(int runs, Work work) {
    double start = Now();
    for (int i = 0; i < runs; ++i) {
        work();
    }
    return (Now() - start) * 1e6 / runs;
}

// The platform's floor for a pass: the eight profile reads and the eight key tests.
void FloorPass(const char* path) {
    const char* keys[] = {"pair1", "pair2", "pair3", "pair4", "load1", "load2", "load3", "load4"};
    volatile int sink = 0;
    for (const char* key : keys) {
        sink += GetPrivateProfileIntA("main", key, 0, path);
    }
    for (int code : {102, 103, 104, 105, 97, 98, 99, 100}) {
        sink += GetKeyState(code);
    }
}

// The platform's floor for one stored hand: read the file, write it to a temporary file,
// flush it and put it in place.
void FloorReplace(const char* path) {
    static char buffer[1 << 16];
    DWORD got = 0;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ReadFile(file, buffer, sizeof buffer, &got, NULL);
    CloseHandle(file);
    std::string temp = std::string(path) + ".floor";
    HANDLE out = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    WriteFile(out, buffer, got, &written, NULL);
    FlushFileBuffers(out);
    CloseHandle(out);
    MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void PrintComparison(const char* what, double cost, const char* floorName, double floor) {
    printf("%-20s %9.1f us   floor %9.1f us (%s)   ratio %.2f\n", what, cost, floor, floorName,
           cost / floor);
}

struct Usage {
    SIZE_T heapBytes;  // blocks in use on every heap of the process
    SIZE_T workingSet; // pages the process has in memory
    int handles;       // kernel handles open in the process
};

Usage CurrentUsage() {
    Usage usage = {};
    HANDLE heaps[64];
    DWORD count = GetProcessHeaps(64, heaps);
    for (DWORD i = 0; i < count && i < 64; ++i) {
        PROCESS_HEAP_ENTRY entry = {};
        HeapLock(heaps[i]);
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                usage.heapBytes += entry.cbData;
            }
        }
        HeapUnlock(heaps[i]);
    }
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    usage.workingSet = memory.WorkingSetSize;
    // Handle values are multiples of 4; an open one has handle information.
    for (uintptr_t value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        usage.handles += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
    }
    return usage;
}

void PrintGrowth(const char* what, long long before, long long after, const char* unit) {
    printf("  %-22s %10lld %s -> %10lld %s  (%+lld)\n", what, before, unit, after, unit,
           after - before);
}

} // namespace

int main(int argc, char** argv) {
    int passes = argc > 1 ? atoi(argv[1]) : 2000;
    int captures = argc > 2 ? atoi(argv[2]) : 200;

    // The plugin module and its settings file in a folder of their own: the shipped file.
    char self[MAX_PATH];
    GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string bin = self;
    bin = bin.substr(0, bin.rfind('\\'));
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + "tandrel-benchmark";
    CreateDirectoryA(folder.c_str(), NULL);
    std::string module = folder + "\\Tandrel.asi";
    std::string settings = folder + "\\Tandrel.ini";
    if (!CopyFileA((bin + "\\engines\\complete\\ScriptDragon.dll").c_str(), module.c_str(),
                   FALSE) ||
        !CopyFileA((bin + "\\Tandrel.ini").c_str(), settings.c_str(), FALSE)) {
        fprintf(stderr, "benchmark: cannot set up %s (error %lu)\n", folder.c_str(),
                GetLastError());
        return 1;
    }
    PluginModule = LoadLibraryA(module.c_str());
    EngineApi = {QuickNativecall, QuickUncalled, QuickUncalled, QuickConsole, QuickUncalled,
                 QuickUncalled,   QuickRegister, QuickWait,     QuickCreate,  QuickFree};

    printf("Tandrel benchmark: %d idle passes, %d captures, settings file %s\n\n", passes, captures,
           settings.c_str());
    // Warm both paths before measuring.
    MicrosecondsEach(100, RunHotkeyPass);
    MicrosecondsEach(10, [] { CapturePair(1); });

    double pass = MicrosecondsEach(passes, RunHotkeyPass);
    double floorPass = MicrosecondsEach(passes, [&] { FloorPass(settings.c_str()); });
    PrintComparison("idle pass", pass, "8 profile reads + 8 key tests", floorPass);

    RightHandHolds = false;
    double oneHand = MicrosecondsEach(captures, [] { CapturePair(1); });
    double floorReplace = MicrosecondsEach(captures, [&] { FloorReplace(settings.c_str()); });
    PrintComparison("capture, one hand", oneHand, "1 read + 1 replacement", floorReplace);
    RightHandHolds = true;
    double bothHands = MicrosecondsEach(captures, [] { CapturePair(2); });
    PrintComparison("capture, both hands", bothHands, "2 reads + 2 replacements", 2 * floorReplace);

    Usage before = CurrentUsage();
    MicrosecondsEach(passes * 10, RunHotkeyPass);
    MicrosecondsEach(captures * 5, [] { CapturePair(3); });
    Usage after = CurrentUsage();
    printf("\nover %d more passes and %d more captures:\n", passes * 10, captures * 5);
    PrintGrowth("heap in use", before.heapBytes, after.heapBytes, "bytes");
    PrintGrowth("working set", before.workingSet / 1024, after.workingSet / 1024, "KiB  ");
    PrintGrowth("open handles", before.handles, after.handles, "     ");

    FreeLibrary(PluginModule);
    DeleteFileA(module.c_str());
    DeleteFileA(settings.c_str());
    RemoveDirectoryA(folder.c_str());
    return 0;
}
