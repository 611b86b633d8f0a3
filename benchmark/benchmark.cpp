// What the plugin costs the game: an idle pass of the hotkey loop and a capture, each beside
// the platform's own floor for the same work on the same file, measured in alternating rounds
// so that a drift of the machine lands on both sides; the heap allocations of an idle pass; and,
// with --soak, whether memory, handles or window objects grow over a long run. Prints figures,
// then one "name value" line per figure for scripts; it judges nothing.
//
//   benchmark.exe [--rounds R] [--passes P] [--captures C]
//   benchmark.exe --soak N
#include <windows.h>

#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/plugin_log.h"
#include "diagnostics/diagnostics.h"
#include "hotkeys/hotkeys.h"
#include "plugin/script_calls.h"
#include "settings/settings_file.h"

// The engine room leaves the download address to the program that links it.
const char EngineDownloadPage[] = ENGINE_DOWNLOAD_PAGE;

// Every allocation of the C runtime's heap by any code linked in (the plugin's own among it),
// through the linker's --wrap; the system's own heap use inside its calls is not counted.
static long Allocations = 0;
extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __real_realloc(void* block, size_t size);
extern "C" void* __wrap_malloc(size_t size) {
    ++Allocations;
    return __real_malloc(size);
}
extern "C" void* __wrap_calloc(size_t count, size_t size) {
    ++Allocations;
    return __real_calloc(count, size);
}
extern "C" void* __wrap_realloc(void* block, size_t size) {
    ++Allocations;
    return __real_realloc(block, size);
}

namespace {

const uint32_t Player = 0x14;
const uint32_t Sword = 0x100;
const uint32_t Spell = 0x200;
bool RightHandHolds = false;

// An engine that answers at once and keeps nothing, so it adds no cost and no memory.
void __cdecl QuickNativecall(const char* className, const char* functionName, uint32_t,
                             uint32_t* args, uint32_t* result) {
    uint32_t answer = 0;
    if (strcmp(className, "Game") == 0) {
        answer = Player;
    } else if (strcmp(functionName, "GetEquippedWeapon") == 0) {
        answer = args[1] == 1 ? Sword : 0;
    } else if (strcmp(functionName, "GetEquippedSpell") == 0) {
        answer = args[1] == 1 && RightHandHolds ? Spell : 0;
    } else if (strcmp(functionName, "GetFormID") == 0) {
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

std::wstring Bin;
std::wstring SettingsPath;
std::wstring LogPath;

// The platform's floor for a pass: the eight profile reads and the eight key tests.
void FloorPass() {
    const wchar_t* keys[] = {L"pair1", L"pair2", L"pair3", L"pair4",
                             L"load1", L"load2", L"load3", L"load4"};
    volatile int sink = 0;
    for (const wchar_t* key : keys) {
        sink += GetPrivateProfileIntW(L"main", key, 0, SettingsPath.c_str());
    }
    for (int code : {102, 103, 104, 105, 97, 98, 99, 100}) {
        sink += GetKeyState(code);
    }
}

// The platform's floor for one stored hand: read the file, write it to a temporary file,
// flush it, put it in place, and read the stored value back.
void FloorStore() {
    static char buffer[1 << 16];
    DWORD got = 0;
    HANDLE file =
        CreateFileW(SettingsPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ReadFile(file, buffer, sizeof buffer, &got, NULL);
    CloseHandle(file);
    std::wstring temp = SettingsPath + L".floor";
    HANDLE out = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    WriteFile(out, buffer, got, &written, NULL);
    FlushFileBuffers(out);
    CloseHandle(out);
    MoveFileExW(temp.c_str(), SettingsPath.c_str(),
                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    volatile int sink = GetPrivateProfileIntW(L"main", L"pair1left", 0, SettingsPath.c_str());
    (void)sink;
}

struct Figure {
    const char* name;
    std::vector<double> cost;  // microseconds, one a round
    std::vector<double> floor; // the floor's, one a round
    std::vector<double> ratio;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string ReadWholeFile(const std::wstring& path) {
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    char buffer[65536];
    DWORD got = 0;
    while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, sizeof buffer, &got, NULL) &&
           got > 0) {
        text.append(buffer, got);
    }
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return text;
}

void WriteWholeFile(const std::wstring& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, NULL);
    CloseHandle(file);
}

// The shipped file with 15 MiB of a player's notes behind its pair lines.
std::string LargeSettingsText() {
    std::string text = ReadWholeFile(Bin + L"\\Tandrel.ini");
    const std::string note = "; a note of the player's, one of very many, kept as it is\r\n";
    while (text.size() < 15u * 1024 * 1024) {
        text += note;
    }
    return text;
}

struct StartFigure {
    double megabytes;
    double start;     // the start of the script, median microseconds
    double firstRead; // the reader's first read of the same file
};

// The file written afresh before each run, so neither the reader's cache nor the system's
// knows it yet.
StartFigure MeasureStart(const std::string& text, int rounds) {
    std::vector<double> start;
    std::vector<double> firstRead;
    for (int round = 0; round < rounds; ++round) {
        WriteWholeFile(SettingsPath, text);
        firstRead.push_back(MicrosecondsEach(1, [] {
            volatile int sink = GetPrivateProfileIntW(L"main", L"pair1", 0, SettingsPath.c_str());
            (void)sink;
        }));
        WriteWholeFile(SettingsPath, text);
        start.push_back(MicrosecondsEach(1, [] { ReportSettingsAtStart(SettingsPath.c_str()); }));
    }
    return {text.size() / 1048576.0, Median(start), Median(firstRead)};
}

// Plugin and floor in alternating rounds; the ratio of each round goes into the figure.
template <typename Work, typename FloorWork>
void MeasureRounds(Figure& figure, int rounds, int runs, double floorFactor, Work work,
                   FloorWork floorWork) {
    for (int round = 0; round < rounds; ++round) {
        // Started afresh as at a game start, so the log never reaches its limit mid-run.
        OpenPluginLog(LogPath.c_str());
        double cost = MicrosecondsEach(runs, work);
        double floor = floorFactor * MicrosecondsEach(runs, floorWork);
        figure.cost.push_back(cost);
        figure.floor.push_back(floor);
        figure.ratio.push_back(cost / floor);
    }
}

void PrintFigure(const Figure& figure, const char* floorName) {
    printf("%-20s %9.1f us   floor %9.1f us (%s)   ratio %.3f  [%.3f .. %.3f]\n", figure.name,
           Median(figure.cost), Median(figure.floor), floorName, Median(figure.ratio),
           *std::min_element(figure.ratio.begin(), figure.ratio.end()),
           *std::max_element(figure.ratio.begin(), figure.ratio.end()));
}

void PrintValues(const Figure& figure, const char* key) {
    printf("%s_us_median %.1f\n", key, Median(figure.cost));
    printf("%s_floor_us_median %.1f\n", key, Median(figure.floor));
    printf("%s_ratio_median %.3f\n", key, Median(figure.ratio));
    printf("%s_ratio_low %.3f\n", key, *std::min_element(figure.ratio.begin(), figure.ratio.end()));
    printf("%s_ratio_high %.3f\n", key,
           *std::max_element(figure.ratio.begin(), figure.ratio.end()));
}

struct Usage {
    SIZE_T heapBytes;  // blocks in use on every heap of the process
    SIZE_T workingSet; // bytes the process has in memory
    int handles;       // kernel handles open in the process
    DWORD userObjects;
    DWORD gdiObjects;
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
    usage.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    usage.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    return usage;
}

void PrintUsage(const char* when, const Usage& usage) {
    printf("%-12s heap %9lu bytes   working set %7lu KiB   handles %4d   USER %3lu   GDI %3lu\n",
           when, static_cast<unsigned long>(usage.heapBytes),
           static_cast<unsigned long>(usage.workingSet / 1024), usage.handles, usage.userObjects,
           usage.gdiObjects);
    fflush(stdout);
}

// One pass, and every so often a capture of one hand or both, of each pair in turn.
void SoakStep(long done, long captureEvery) {
    RunHotkeyPass(SettingsPath.c_str());
    if (done % captureEvery == 0) {
        RightHandHolds = done % (2 * captureEvery) == 0;
        CapturePair(static_cast<int>(done / captureEvery % 4) + 1, SettingsPath.c_str());
    }
}

// N passes with a capture every few hundred, and the process's usage at each tenth.
int Soak(long passes) {
    const long captureEvery = 250;
    const long warmUp = 4 * captureEvery;
    printf("soak: %ld passes, a capture every %ld, after a warm-up of %ld passes\n\n", passes,
           captureEvery, warmUp);
    // The first passes and captures fill the system's caches (the profile reader's among
    // them) once: the soak looks for growth after that.
    for (long done = 1; done <= warmUp; ++done) {
        SoakStep(done, captureEvery);
    }
    Usage start = CurrentUsage();
    PrintUsage("start", start);
    Usage last = start;
    for (long done = 1; done <= passes; ++done) {
        SoakStep(done, captureEvery);
        if (done % (passes / 10 > 0 ? passes / 10 : 1) == 0 || done == passes) {
            char when[32];
            snprintf(when, sizeof when, "%ld", done);
            last = CurrentUsage();
            PrintUsage(when, last);
        }
    }
    printf("\nsoak_heap_growth_bytes %ld\n",
           static_cast<long>(last.heapBytes) - static_cast<long>(start.heapBytes));
    printf("soak_working_set_growth_kib %ld\n",
           static_cast<long>(last.workingSet / 1024) - static_cast<long>(start.workingSet / 1024));
    printf("soak_handle_growth %d\n", last.handles - start.handles);
    printf("soak_user_object_growth %ld\n",
           static_cast<long>(last.userObjects) - static_cast<long>(start.userObjects));
    printf("soak_gdi_object_growth %ld\n",
           static_cast<long>(last.gdiObjects) - static_cast<long>(start.gdiObjects));
    return 0;
}

int Measure(int rounds, int passes, int captures) {
    printf("Tandrel benchmark: %d alternating rounds of %d idle passes and %d captures\n"
           "settings file %ls\n\n",
           rounds, passes, captures, SettingsPath.c_str());
    // Warm both paths before measuring.
    MicrosecondsEach(50, [] { RunHotkeyPass(SettingsPath.c_str()); });
    MicrosecondsEach(50, FloorPass);
    MicrosecondsEach(10, [] { CapturePair(1, SettingsPath.c_str()); });
    MicrosecondsEach(10, FloorStore);

    Figure pass = {"idle pass", {}, {}, {}};
    MeasureRounds(
        pass, rounds, passes, 1, [] { RunHotkeyPass(SettingsPath.c_str()); }, FloorPass);
    Figure oneHand = {"capture, one hand", {}, {}, {}};
    RightHandHolds = false;
    MeasureRounds(
        oneHand, rounds, captures, 1, [] { CapturePair(1, SettingsPath.c_str()); }, FloorStore);
    Figure bothHands = {"capture, both hands", {}, {}, {}};
    RightHandHolds = true;
    MeasureRounds(
        bothHands, rounds, captures, 2, [] { CapturePair(2, SettingsPath.c_str()); }, FloorStore);

    // What the start of the script adds before the first pass (the log begun and the check),
    // beside the reader's own first read of the same file, for the shipped file and for a
    // large one.
    StartFigure shipped = MeasureStart(ReadWholeFile(SettingsPath), rounds);
    StartFigure large = MeasureStart(LargeSettingsText(), 5);
    CopyFileW((Bin + L"\\Tandrel.ini").c_str(), SettingsPath.c_str(), FALSE);
    // The benchmark's own change of the file, which the watch would otherwise check again.
    WatchSettingsOwnWrite(SettingsPath.c_str());

    long before = Allocations;
    const int countedPasses = 2000;
    for (int i = 0; i < countedPasses; ++i) {
        RunHotkeyPass(SettingsPath.c_str());
    }
    double passAllocations = static_cast<double>(Allocations - before) / countedPasses;
    before = Allocations;
    RightHandHolds = false;
    CapturePair(3, SettingsPath.c_str());
    long captureAllocations = Allocations - before;

    // A capture of both hands while another program holds the file and never lets go: how
    // long the game waits before the store gives up.
    RightHandHolds = true;
    HANDLE held = CreateFileW(SettingsPath.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    double heldStart = Now();
    CapturePair(4, SettingsPath.c_str());
    double heldMs = (Now() - heldStart) * 1000;
    CloseHandle(held);

    printf("medians of the rounds, with the lowest and highest round ratio:\n");
    PrintFigure(pass, "8 profile reads + 8 key tests");
    PrintFigure(oneHand, "1 read, 1 replacement with flush, 1 read-back");
    PrintFigure(bothHands, "twice that");
    printf("start of the script (log begun, settings checked), beside the reader's first read:\n"
           "  shipped file        %9.1f us   first read %9.1f us   ratio %.2f\n"
           "  %4.1f MiB file       %9.1f us   first read %9.1f us   ratio %.2f\n",
           shipped.start, shipped.firstRead, shipped.start / shipped.firstRead, large.megabytes,
           large.start, large.firstRead, large.start / large.firstRead);
    printf("heap allocations: %.3f per idle pass (over %d), %ld per one-hand capture\n",
           passAllocations, countedPasses, captureAllocations);
    printf("capture of both hands with the file held by another program: %.0f ms\n\n", heldMs);

    PrintValues(pass, "idle_pass");
    PrintValues(oneHand, "capture_one_hand");
    PrintValues(bothHands, "capture_both_hands");
    printf("start_check_us_median %.1f\n", shipped.start);
    printf("start_first_read_us_median %.1f\n", shipped.firstRead);
    printf("start_large_file_us_median %.1f\n", large.start);
    printf("start_large_file_first_read_us_median %.1f\n", large.firstRead);
    printf("start_large_file_ratio %.3f\n", large.start / large.firstRead);
    printf("idle_pass_allocations %.3f\n", passAllocations);
    printf("capture_one_hand_allocations %ld\n", captureAllocations);
    printf("capture_held_file_ms %.0f\n", heldMs);
    return 0;
}

// The value after flag in the arguments, or fallback.
long Option(int argc, char** argv, const char* flag, long fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (strcmp(argv[i], flag) == 0) {
            return atol(argv[i + 1]);
        }
    }
    return fallback;
}

} // namespace

int main(int argc, char** argv) {
    // The plugin module and its settings file in a folder of their own: the shipped file.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(NULL, self, MAX_PATH);
    std::wstring bin = self;
    bin = bin.substr(0, bin.rfind(L'\\'));
    Bin = bin;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp) + L"tandrel-benchmark";
    CreateDirectoryW(folder.c_str(), NULL);
    std::wstring module = folder + L"\\Tandrel.asi";
    SettingsPath = folder + L"\\Tandrel.ini";
    if (!CopyFileW((bin + L"\\engines\\complete\\ScriptDragon.dll").c_str(), module.c_str(),
                   FALSE) ||
        !CopyFileW((bin + L"\\Tandrel.ini").c_str(), SettingsPath.c_str(), FALSE)) {
        fprintf(stderr, "benchmark: cannot set up %ls (error %lu)\n", folder.c_str(),
                GetLastError());
        return 1;
    }
    PluginModule = LoadLibraryW(module.c_str());
    LocatePluginFolder(PluginModule);
    EngineApi = {QuickNativecall, QuickUncalled, QuickUncalled, QuickConsole, QuickUncalled,
                 QuickUncalled,   QuickRegister, QuickWait,     QuickCreate,  QuickFree};
    // The log as in the game; what a capture writes to it is part of its cost.
    LogPath = folder + L"\\Tandrel.log";
    OpenPluginLog(LogPath.c_str());

    long soak = Option(argc, argv, "--soak", 0);
    int status = soak > 0 ? Soak(soak)
                          : Measure(static_cast<int>(Option(argc, argv, "--rounds", 31)),
                                    static_cast<int>(Option(argc, argv, "--passes", 300)),
                                    static_cast<int>(Option(argc, argv, "--captures", 50)));

    ClosePluginLog();
    FreeLibrary(PluginModule);
    DeleteFileW(module.c_str());
    DeleteFileW(SettingsPath.c_str());
    DeleteFileW(LogPath.c_str());
    RemoveDirectoryW(folder.c_str());
    return status;
}
