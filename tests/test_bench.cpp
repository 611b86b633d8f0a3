/*
 * Plays the built plugin in a game folder and gathers what came of it. MakeGameFolder lays the
 * folder out; RunGame then starts host.exe there, hands the scenario over through environment
 * variables and reads the trace, log and error files back into a GameRun. Play writes the settings
 * first and expects exit code 0. The variables belong to the whole test program, so RunGame sets
 * or clears each of them on every run.
 */
#include "test_bench.h"

#include <gtest/gtest.h>

#include "test_files.h"

std::string GameRun::Dump() const {
    std::string text = "exit code " + std::to_string(exitCode) + "\n--- host log\n";
    for (const std::string& line : log) {
        // 15 is the length of the prefix. Load lines are left out of the message only; log keeps
        // them.
        if (line.compare(0, 15, "debugger: load ") != 0) {
            text += line + "\n";
        }
    }
    text += "--- stderr\n" + errors + "--- engine trace\n";
    for (const std::string& line : timedTrace) {
        text += line + "\n";
    }
    return text;
}

static std::vector<std::string> Starting(const std::vector<std::string>& lines,
                                         const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

std::vector<std::string> GameRun::Trace(const std::string& prefix) const {
    return Starting(trace, prefix);
}

std::vector<std::string> GameRun::Log(const std::string& prefix) const {
    return Starting(log, prefix);
}

GameFolder MakeGameFolder(const std::string& name, const std::string& engine,
                          const std::string& pluginSubfolder, const std::string& pluginBuild) {
    GameFolder game;
    game.root = MakeScratchFolder(name);
    game.pluginFolder = game.root;
    // A folder of its own elsewhere ("Z:\\..."), or each level of a subfolder of the root,
    // which may be named in any language.
    bool elsewhere = pluginSubfolder.size() > 1 && pluginSubfolder[1] == ':';
    // A folder elsewhere is not made here: it must exist already, or the copy of the plugin into
    // it fails.
    game.pluginFolder = elsewhere ? pluginSubfolder : game.root;
    for (size_t start = 0; !elsewhere && start < pluginSubfolder.size();) {
        size_t end = pluginSubfolder.find('\\', start);
        // The last level has no backslash after it: for "a\b" the second turn takes end as 3, and
        // start becomes 4, which ends the loop.
        end = end == std::string::npos ? pluginSubfolder.size() : end;
        game.pluginFolder += "\\" + pluginSubfolder.substr(start, end - start);
        if (!FileExists(game.pluginFolder)) {
            MakeFolder(game.pluginFolder);
        }
        start = end + 1;
    }
    game.pluginPath = game.pluginFolder + "\\Tandrel.asi";
    game.settingsPath = game.pluginFolder + "\\Tandrel.ini";
    std::string bin = BinFolder();
    CopyOrFail(bin + "\\host.exe", game.root + "\\host.exe");
    CopyOrFail(bin + "\\" + pluginBuild, game.pluginPath);
    if (!engine.empty()) {
        CopyOrFail(bin + "\\engines\\" + engine + "\\ScriptDragon.dll",
                   game.root + "\\ScriptDragon.dll");
        CopyOrFail(bin + "\\file_holder.exe", game.root + "\\file_holder.exe");
    }
    return game;
}

GameRun RunGame(const GameFolder& game, const RunOptions& options) {
    GameRun run = {};
    std::string tracePath = game.root + "\\trace.txt";
    std::string logPath = game.root + "\\host.log";
    std::string scenarioPath = game.root + "\\scenario.txt";
    // A folder may be played again, and the trace of the run before must not be read as this
    // one's.
    DeleteFileW(Wide(tracePath).c_str());
    if (!options.scenario.empty()) {
        WriteBytes(scenarioPath, options.scenario);
    }
    // The game process inherits these; they tell the stand-in engine what to play and where
    // to write.
    SetEnvironmentVariableA("TANDREL_TRACE", tracePath.c_str());
    // NULL takes the variable away, so the scenario of an earlier run is not inherited.
    SetEnvironmentVariableA("TANDREL_SCENARIO",
                            options.scenario.empty() ? NULL : scenarioPath.c_str());
    SetEnvironmentVariableA("TANDREL_TIMELINE", NULL);

    std::string command = "\"" + game.root + "\\host.exe\" --timeout 60 --log \"" + logPath +
                          "\" --cwd \"" + game.root + "\" " +
                          (options.attachOnly ? "--attach-only " : "") + "\"" + game.pluginPath +
                          "\"";
    std::string errorsPath = game.root + "\\host.err";
    // With no errorPath given, the host's standard output goes to host.err as well.
    run.exitCode = RunProcess(command, game.root, errorsPath);
    run.errors = ReadBytes(errorsPath);

    run.log = SplitLines(ReadBytes(logPath));
    run.timedTrace = SplitLines(ReadBytes(tracePath));
    for (const std::string& line : run.timedTrace) {
        // "t=<ms> p=<pass> event": the event alone.
        size_t second = line.find(' ', line.find(' ') + 1);
        // For "t=120 p=3 holds" second is 9 and "holds" is kept. A line with fewer than two spaces
        // is kept whole.
        run.trace.push_back(second == std::string::npos ? line : line.substr(second + 1));
    }
    return run;
}

GameRun Play(GameFolder& game, const std::string& settings, const std::string& scenario) {
    if (!settings.empty()) {
        WriteBytes(game.settingsPath, settings);
    }
    RunOptions options;
    options.scenario = scenario;
    GameRun run = RunGame(game, options);
    EXPECT_EQ(0u, run.exitCode) << run.Dump();
    return run;
}

std::string WithFunctionKeys(std::string text) {
    for (const char* edit : {"pair1=112", "pair2=113", "load1=116"}) {
        std::string key = std::string(edit).substr(0, 6);
        // The line end before the key and the = inside it keep pair1left from matching. Each key
        // must stand on a line after the first; its line is replaced up to the CR, so pair1=102
        // becomes pair1=112.
        size_t at = text.find("\r\n" + key) + 2;
        text.replace(at, text.find("\r\n", at) - at, edit);
    }
    return text;
}
