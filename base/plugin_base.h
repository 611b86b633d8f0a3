// What every room of the plugin builds on: its name and version, its folder (found at attach)
// and the paths beside it, bounded text formatting, and the types of the game's script objects.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <windows.h>

// Lets GCC check printf-style calls; other compilers build the same code without it.
#if defined(__GNUC__)
#define PRINTF_STYLE(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))
#else
#define PRINTF_STYLE(formatIndex, firstArg)
#endif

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
// Room for such a path as UTF-8 text: up to three bytes for each UTF-16 unit.
const int Utf8PathCapacity = 3 * PluginFilePathCapacity;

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

// Formats into text, cut short where it does not fit but always ended; returns the length
// written.
size_t FormatTextV(char* text, size_t size, const char* format, va_list args);
// The opening of every printf-style function of ours: its arguments after format, formatted
// into the char array text, cut short where they do not fit.
#define FORMAT_ARGUMENTS(text, format)                                                             \
    do {                                                                                           \
        va_list formatArguments;                                                                   \
        va_start(formatArguments, format);                                                         \
        FormatTextV(text, sizeof text, format, formatArguments);                                   \
        va_end(formatArguments);                                                                   \
    } while (0)
// Formats behind what text already holds, within the same bounds.
size_t AppendText(char* text, size_t size, const char* format, ...) PRINTF_STYLE(3, 4);

// Bytes gathered into a fixed room: once something does not fit, nothing more is added and the
// text counts as cut short.
struct BoundedText {
    char* text;
    size_t room;
    size_t length;
    bool cutShort;
};
// Adds length bytes behind what text holds, or marks it cut short.
void AppendBytes(BoundedText* text, const char* bytes, size_t length);
