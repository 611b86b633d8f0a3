// Attach handling and the binding of the engine library.
#include <string.h>

#include "base/plugin_log.h"
#include "plugin/engine_api.h"

HMODULE PluginModule = NULL;
EngineEntryPoints EngineApi = {};
const char EngineLibraryName[] = "ScriptDragon.dll";

static const char MissingEngineFormat[] = "Can't load %s, download latest version from %s";
static const char MissingEntryPointFormat[] =
    "ScriptDragon engine dll `%s` has not all needed functions inside, exiting";
static const char FatalErrorCaption[] = "ScriptDragon plugin critical error";

BOOL PluginAttach(HMODULE module, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        PluginModule = module;
        LocatePluginFolder(module);
        BindEngine(module);
    }
    return TRUE;
}

void BindEngine(HMODULE module) {
    HMODULE engine = LoadLibraryA(EngineLibraryName);
    if (!engine) {
        // The address goes in as an argument: a '%' in it (%20 and the like) must stay text.
        FatalPluginError(MissingEngineFormat, EngineLibraryName, EngineDownloadPage);
    }

    // Every lookup is made before any is tested, in the order of the table.
    FARPROC found[EngineEntryPointCount];
    bool complete = true;
    for (int i = 0; i < EngineEntryPointCount; ++i) {
        found[i] = GetProcAddress(engine, EngineExportNames[i]);
    }
    for (FARPROC entry : found) {
        complete = complete && entry != NULL;
    }
    memcpy(&EngineApi, found, sizeof EngineApi);

    if (!complete) {
        FatalPluginError(MissingEntryPointFormat, EngineLibraryName);
    }
    EngineApi.RegisterPlugin(module);
}

void FatalPluginError(const char* format, ...) {
    char text[MessageCapacity];
    FORMAT_ARGUMENTS(text, format);
    // The box goes when the game does: the log keeps the reason.
    wchar_t logPath[PluginFilePathCapacity];
    if (!PluginLogWritten() && PathBesidePlugin(PluginLogName, logPath, PluginFilePathCapacity)) {
        OpenPluginLog(logPath);
    }
    LogLine("%s: %s", FatalErrorCaption, text);
    MessageBoxA(NULL, text, FatalErrorCaption, MB_ICONERROR);
    ExitProcess(0);
}
