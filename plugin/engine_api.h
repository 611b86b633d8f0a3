// The boundary to the script engine library: its entry points, the binding made at attach,
// and the critical-error path.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "base/plugin_base.h"

// Every engine export is cdecl with an undecorated name and 32-bit values.
typedef void(__cdecl* NativecallFn)(const char* className, const char* functionName, uint32_t count,
                                    uint32_t* args, uint32_t* result);
typedef void(__cdecl* ExecuteConsoleCommandFn)(const char* command, uint32_t ref);
typedef void(__cdecl* RegisterPluginFn)(HMODULE module);
typedef void(__cdecl* WaitMsFn)(uint32_t ms);
typedef uint32_t(__cdecl* BSStringCreateFn)(const char* text);
typedef void(__cdecl* BSStringFreeFn)(uint32_t handle);
// Required exports the plugin never calls.
typedef void(__cdecl* UncalledEngineFn)(void);

const int EngineEntryPointCount = 10;
// The engine's export names, in the order they are looked up: the order of the fields of
// EngineEntryPoints. The build reads the stand-in engines' export lists from here.
constexpr const char* EngineExportNames[EngineEntryPointCount] = {"Nativecall",
                                                                  "Obscriptcall",
                                                                  "GetPlayerObjectHandle",
                                                                  "ExecuteConsoleCommand",
                                                                  "GetConsoleSelectedRef",
                                                                  "dyn_cast",
                                                                  "RegisterPlugin",
                                                                  "WaitMs",
                                                                  "BSString_Create",
                                                                  "BSString_Free"};

// The ten engine entry points, in the order of EngineExportNames.
struct EngineEntryPoints {
    NativecallFn Nativecall;
    UncalledEngineFn Obscriptcall;
    UncalledEngineFn GetPlayerObjectHandle;
    ExecuteConsoleCommandFn ExecuteConsoleCommand;
    UncalledEngineFn GetConsoleSelectedRef;
    UncalledEngineFn dyn_cast;
    RegisterPluginFn RegisterPlugin;
    WaitMsFn WaitMs;
    BSStringCreateFn BSString_Create;
    BSStringFreeFn BSString_Free;
};
static_assert(sizeof(EngineEntryPoints) == EngineEntryPointCount * sizeof(FARPROC),
              "one field for each export name");

// The plugin's own module handle, saved at process attach before the engine is bound.
extern HMODULE PluginModule;
// The bound engine entry points; all null until BindEngine has run.
extern EngineEntryPoints EngineApi;
// The engine library's file name, loaded without a directory.
extern const char EngineLibraryName[];
// Where players can download the engine; a build setting, defined by the program that links
// this room (the DLL's download page).
extern const char EngineDownloadPage[];

// The library entry-point handler: saves the module and binds the engine at process attach.
BOOL PluginAttach(HMODULE module, DWORD reason, LPVOID reserved);
// Loads the engine, binds all ten entry points and registers the plugin, or ends the process.
void BindEngine(HMODULE module);
// Logs the formatted text, shows it in the critical-error box and ends the process with exit
// code 0.
[[noreturn]] void FatalPluginError(const char* format, ...) PRINTF_STYLE(1, 2);
