// The corpus of expected texts: for each file a player may leave (tests/corpus/NAME.ini, its
// folder set up as tests/corpus/cases.txt says), what the checker prints and what the game
// says, compared whole with tests/corpus/NAME.expected. When a text changes on purpose,
// scripts/corpus.sh writes them anew for review.
#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_bench.h"
#include "test_files.h"

namespace {

// The corpus folder in the source tree, as Wine sees it.
std::string CorpusFolder() {
    std::string folder = "Z:" CORPUS_DIR;
    for (char& c : folder) {
        c = c == '/' ? '\\' : c;
    }
    return folder;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// What players read for one case, with the game's folder written <game>.
std::string WhatPlayersRead(const std::string& name, const std::string& setup) {
    bool gameFolder = setup == "game-folder" || setup == "game-folder-asi-elsewhere";
    std::string subfolder = gameFolder              ? ""
                            : setup == "too-deep"   ? "plugins\\Tandrel-1.0.0"
                            : setup == "downloaded" ? "Downloads\\Tandrel-1.0.0"
                                                    : "plugins";
    // Unpacked in Downloads, far from any engine.
    GameFolder game = MakeGameFolder("corpus", setup == "downloaded" ? "" : "complete", subfolder);
    if (setup == "game-folder-asi-elsewhere") {
        MakeFolder(game.root + "\\scripts");
        WriteBytes(game.root + "\\scripts\\Other.asi", "MZ");
    }
    bool missing = setup == "missing" || setup == "missing-with-backup";
    std::string input = setup == "missing" ? "" : ReadBytes(CorpusFolder() + "\\" + name + ".ini");
    if (setup == "missing-with-backup") {
        WriteBytes(game.settingsPath + ".bak", input);
    }
    if (setup == "only-txt" || setup == "txt-copy") {
        WriteBytes(game.settingsPath + ".txt", input);
    }
    if (!missing && setup != "only-txt") {
        WriteBytes(game.settingsPath, input);
    }
    if (setup == "read-only") {
        SetFileAttributesW(Wide(game.settingsPath).c_str(), FILE_ATTRIBUTE_READONLY);
    }
    CopyOrFail(BinFolder() + "\\TandrelCheck.exe", game.pluginFolder + "\\TandrelCheck.exe");
    const std::string output = game.root + "\\checker.txt";
    DWORD exitCode =
        RunProcess("\"" + game.pluginFolder + "\\TandrelCheck.exe\"", game.pluginFolder, output);
    std::string text = "TandrelCheck.exe, exit code " + std::to_string(exitCode) + ":\n" +
                       Replaced(ReadBytes(output), "\r\n", "\n");
    // The engine loads plugins only from its plugins folder: the game has nothing to say.
    if (!gameFolder && setup != "too-deep" && setup != "downloaded") {
        GameRun run = Play(game, "", "pass 2 end\n");
        text += "The game's notifications:\n";
        for (const std::string& line : run.Trace("notification ")) {
            text += line + "\n";
        }
    }
    SetFileAttributesW(Wide(game.settingsPath).c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveTree(game.root);
    return Replaced(text, game.root, "<game>");
}

// One case of cases.txt: its name and how its folder is set up.
struct CorpusCase {
    std::string name;
    std::string setup;
};

std::vector<CorpusCase> CorpusCases() {
    std::istringstream cases(ReadBytes(CorpusFolder() + "\\cases.txt"));
    std::vector<CorpusCase> all;
    for (std::string line; std::getline(cases, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        all.push_back({line.substr(0, line.find(' ')), line.substr(line.find(' ') + 1)});
    }
    return all;
}

// The case's name as a test's name: its dashes as underscores (tests/CMakeLists.txt makes
// one ctest test of each the same way).
std::string TestName(const ::testing::TestParamInfo<CorpusCase>& info) {
    return Replaced(info.param.name, "-", "_");
}

class Corpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(Corpus, EachFileAPlayerMayLeaveGetsItsExpectedWordsWhole) {
    const CorpusCase& c = GetParam();
    bool update = GetEnvironmentVariableA("TANDREL_CORPUS_UPDATE", NULL, 0) > 0;
    std::string read = WhatPlayersRead(c.name, c.setup);
    const std::string expectedPath = CorpusFolder() + "\\" + c.name + ".expected";
    if (update) {
        WriteBytes(expectedPath, read);
    } else {
        EXPECT_EQ(ReadBytes(expectedPath), read) << "scripts/corpus.sh writes it anew";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Corpus, ::testing::ValuesIn(CorpusCases()), TestName);

TEST(CorpusCases, AreManyAndEachHasItsFileAndItsExpectedText) {
    const std::vector<CorpusCase> all = CorpusCases();
    EXPECT_LT(30u, all.size());
    for (const CorpusCase& c : all) {
        if (c.setup != "missing") {
            EXPECT_TRUE(FileExists(CorpusFolder() + "\\" + c.name + ".ini")) << c.name;
        }
        EXPECT_TRUE(FileExists(CorpusFolder() + "\\" + c.name + ".expected")) << c.name;
    }
    // The shipped case is the file that ships, as it is now.
    EXPECT_EQ(ShippedSettings(), ReadBytes(CorpusFolder() + "\\shipped.ini"))
        << "tests/corpus/shipped.ini differs from settings/Tandrel.ini: copy it over";
}

} // namespace
