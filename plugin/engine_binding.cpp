// Attach handling and the binding of the engine library.
#include "plugin/engine_api.h"
#include "settings/settings_file.h"

#include <stdarg.h>
#include <stdio.h>

HMODULE PluginModule = NULL;
EngineEntryPoints EngineApi = {};
const char EngineLibraryName[] = "ScriptDragon.dll";

static const char MissingEngineFormat[] = "Can't load %s, download latest version from %s";
static const char MissingEntryPointFormat[] =
    "ScriptDragon engine dll `%s` has not all needed functions inside, exiting";
static const char FatalErrorCaption[] = "ScriptDragon plugin critical error";

template <typename Entry> static void LookUp(HMODULE engine, const char* name, Entry* entry) {
    *entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(engine, name)));
}

static bool AllEntryPointsBound() {
    const EngineEntryPoints& api = EngineApi;
    return api.Nativecall && api.Obscriptcall && api.GetPlayerObjectHandle &&
           api.ExecuteConsoleCommand && api.GetConsoleSelectedRef && api.dyn_cast &&
           api.RegisterPlugin && api.WaitMs && api.BSString_Create && api.BSString_Free;
}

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
    LookUp(engine, "Nativecall", &EngineApi.Nativecall);
    LookUp(engine, "Obscriptcall", &EngineApi.Obscriptcall);
    LookUp(engine, "GetPlayerObjectHandle", &EngineApi.GetPlayerObjectHandle);
    LookUp(engine, "ExecuteConsoleCommand", &EngineApi.ExecuteConsoleCommand);
    LookUp(engine, "GetConsoleSelectedRef", &EngineApi.GetConsoleSelectedRef);
    LookUp(engine, "dyn_cast", &EngineApi.dyn_cast);
    LookUp(engine, "RegisterPlugin", &EngineApi.RegisterPlugin);
    LookUp(engine, "WaitMs", &EngineApi.WaitMs);
    LookUp(engine, "BSString_Create", &EngineApi.BSString_Create);
    LookUp(engine, "BSString_Free", &EngineApi.BSString_Free);

    if (!AllEntryPointsBound()) {
        FatalPluginError(MissingEntryPointFormat, EngineLibraryName);
    }
    EngineApi.RegisterPlugin(module);
}

void FatalPluginError(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    MessageBoxA(NULL, text, FatalErrorCaption, MB_ICONERROR);
    ExitProcess(0);
}
