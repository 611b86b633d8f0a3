// Runs the built plugin in the stand-in host: a game folder with host.exe and a stand-in
// engine, a scenario in, and the engine's trace and the host's debugger log out.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct GameFolder {
    std::string root;         // holds host.exe and, unless there is none, ScriptDragon.dll
    std::string pluginFolder; // holds Tandrel.asi
    std::string pluginPath;
    std::string settingsPath; // Tandrel.ini beside the plugin
};

struct GameRun {
    DWORD exitCode;
    std::vector<std::string> trace; // the stand-in engine's events, without time and pass
    std::vector<std::string> timedTrace;
    std::vector<std::string> log; // the host's lines: debugger events and its own
    std::string errors;           // what the host and the game process wrote to stderr
    // Everything, for a failure message.
    std::string Dump() const;
    // The trace lines that begin with the given words.
    std::vector<std::string> Trace(const std::string& prefix) const;
    // The log lines that begin with the given words.
    std::vector<std::string> Log(const std::string& prefix) const;
};

// A game folder with the given stand-in engine ("complete", "no_dyn_cast", ... or "" for
// none) and the plugin from build\bin\<pluginBuild> in pluginSubfolder ("" for the root; it
// may have several levels, named in UTF-8; a path with a drive names a folder elsewhere).
GameFolder MakeGameFolder(const std::string& name, const std::string& engine,
                          const std::string& pluginSubfolder = "",
                          const std::string& pluginBuild = "Tandrel.asi");

struct RunOptions {
    std::string scenario; // scenario text; empty for none
    bool attachOnly = false;
};

// Runs host.exe on the game folder's plugin and collects what happened.
GameRun RunGame(const GameFolder& game, const RunOptions& options);

// Writes settings (unless empty) into the game's settings file and plays the scenario,
// expecting the game to end well.
GameRun Play(GameFolder& game, const std::string& settings, const std::string& scenario);

// The shipped file with F1 and F2 storing pairs 1 and 2 and F5 equipping pair 1.
std::string WithFunctionKeys(std::string text);
