// What every room of the plugin builds on: its name and version, its folder (found at attach)
// and the paths beside it, the kit of players' words, and the types of the game's script
// objects.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include "base/words.h"

// A handle to an object of the game's scripts; 0 means none.
typedef uint32_t ScriptObject;
// The 32-bit form identifier of a game object.
typedef uint32_t FormId;
// A handle to a string owned by the engine.
typedef uint32_t BSString;

// A stored hand as players read it everywhere: "item ID 000002BC", or "empty" for 0.
void DescribeItem(FormId id, char* text, size_t size);

// Fills the "%s" of the banner and of the capture confirmations.
extern const char PluginTitle[];
// The plugin's version, for the log and the checker.
extern const char PluginVersion[];

// The longest module path GetModuleFileNameW is given room for.
const int ModulePathCapacity = 260;
// Room for the path of a file beside the plugin: its folder and a short name.
const int PluginFilePathCapacity = ModulePathCapacity + 32;

// The plugin's folder, up to and including the last backslash of its module path (empty when
// the path has none or is unknown), found once at attach: a loaded module's path cannot
// change.
extern wchar_t PluginFolder[ModulePathCapacity];

// Finds the folder of the module; true when it is known. It is not known when the module path
// could not be had or filled its whole buffer (cut short, it would name another folder): then
// no file beside the plugin is read or written.
bool LocatePluginFolder(HMODULE module);
// The folder as at load: unknown (tests).
void ForgetPluginFolder();
// The directory part of modulePath followed by fileName; false when it does not fit.
bool PathBesideModule(const wchar_t* modulePath, const char* fileName, wchar_t* path, size_t size);
// The path of fileName in the plugin's folder; false when the folder is unknown.
bool PathBesidePlugin(const char* fileName, wchar_t* path, size_t size);
// The path as UTF-8 text, for messages a person reads: any folder name shows whole, and a final
// path shows without its \\?\ prefix.
void PathAsUtf8(const wchar_t* path, char* text, size_t size);

// The folder part of path, without its last backslash, as UTF-8 text for messages.
void FolderAsUtf8(const wchar_t* path, char* text, size_t size);

// Widens ASCII text (file, section and key names) into wide; false when it does not fit.
bool WidenAscii(const char* text, wchar_t* wide, size_t size);
