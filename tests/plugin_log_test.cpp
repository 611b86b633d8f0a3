// Tandrel.log by itself: each line timed and also on the debugger output, the move of a full
// log to Tandrel.old.log, and a log that cannot be written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "base/plugin_log.h"
#include "fake_engine.h"
#include "test_files.h"

namespace {

// Every line timed, the times never going back; the first (unless the log started afresh
// later) within a second of the start.
void ExpectTimedFromTheStart(const std::vector<std::string>& lines, bool fromTheStart = true) {
    const std::regex timed("^ *([0-9]+)\\.([0-9]{3}) s  .*$");
    long last = -1;
    for (const std::string& line : lines) {
        std::smatch time;
        ASSERT_TRUE(std::regex_match(line, time, timed)) << line;
        long ms = std::stol(time[1]) * 1000 + std::stol(time[2]);
        if (last < 0 && fromTheStart) {
            EXPECT_LT(ms, 1000) << line;
        }
        EXPECT_GE(ms, last) << line;
        last = ms;
    }
}

class PluginLogFile : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallFakeEngine();
        folder = MakeScratchFolder("log");
        path = folder + "\\Tandrel.log";
    }
    void TearDown() override {
        ClosePluginLog();
        RemoveTree(folder);
    }
    std::string folder;
    std::string path;
};

TEST_F(PluginLogFile, StartsAfreshAndMovesToTheOldLogWhenFullEveryLineTimed) {
    // An older game's log, longer than what the new one starts with.
    std::string older;
    for (int i = 0; i < 200; ++i) {
        older += "an older game's line " + std::to_string(i) + "\r\n";
    }
    WriteBytes(path, older);
    WriteBytes(folder + "\\Tandrel.old.log", "a log from long ago\r\n");
    ASSERT_TRUE(OpenPluginLog(Wide(path).c_str()));
    LogLine("first %d", 1);
    EXPECT_EQ(std::vector<std::string>{"Tandrel: first 1"}, DebugOutput);
    std::vector<std::string> started = SplitLines(ReadBytes(path));
    ASSERT_EQ(1u, started.size()) << ReadBytes(path);
    EXPECT_NE(std::string::npos, started[0].find(" s  first 1")) << started[0];

    const std::string filler(200, 'x');
    for (int i = 0; i < 2000; ++i) {
        LogLine("line %d %s", i, filler.c_str());
    }
    EXPECT_TRUE(PluginLogWritten());
    // The full log moved over the older one; the new one says so and holds the latest lines.
    std::string old = ReadBytes(folder + "\\Tandrel.old.log");
    std::string log = ReadBytes(path);
    EXPECT_LE(old.size(), PluginLogSizeLimit);
    EXPECT_GT(old.size(), PluginLogSizeLimit - 300);
    EXPECT_NE(std::string::npos, SplitLines(old).front().find(" s  first 1"));
    std::vector<std::string> lines = SplitLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::string::npos, lines.front().find(" s  the log reached 256 KiB: its earlier "
                                                    "lines are in Tandrel.old.log"))
        << lines.front();
    EXPECT_NE(std::string::npos, lines.back().find(" s  line 1999 x")) << lines.back();
    // It moved at the line that would not have fitted, not one earlier.
    ASSERT_LE(2u, lines.size());
    EXPECT_GT(old.size() + lines[1].size() + 2, PluginLogSizeLimit);
    ExpectTimedFromTheStart(SplitLines(old + log));
    // Every line also reached the debugger output.
    EXPECT_EQ(2001u, DebugOutput.size());
}

// A full log that cannot move, because a viewer holds it or the old log without letting it be
// deleted, starts afresh in place and says why; logging goes on.
TEST_F(PluginLogFile, AFullLogThatCannotMoveStartsAfreshAndLoggingGoesOn) {
    for (const char* held : {"Tandrel.log", "Tandrel.old.log"}) {
        SCOPED_TRACE(held);
        ClosePluginLog();
        DeleteFileW(Wide(folder + "\\Tandrel.old.log").c_str());
        WriteBytes(folder + "\\Tandrel.old.log", "a log from long ago\r\n");
        ASSERT_TRUE(OpenPluginLog(Wide(path).c_str()));
        LogLine("first");
        HANDLE viewer = CreateFileW(Wide(folder + "\\" + held).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, viewer) << GetLastError();
        const std::string filler(200, 'x');
        for (int i = 0; i < 2000; ++i) {
            LogLine("line %d %s", i, filler.c_str());
        }
        CloseHandle(viewer);
        EXPECT_TRUE(PluginLogWritten());
        EXPECT_EQ("a log from long ago\r\n", ReadBytes(folder + "\\Tandrel.old.log"));
        std::vector<std::string> lines = SplitLines(ReadBytes(path));
        ASSERT_FALSE(lines.empty());
        // The error is Windows' own: a sharing violation, or access denied.
        const std::regex restarted(
            " *[0-9.]+ s  the log reached 256 KiB and could not move to "
            "Tandrel.old.log \\((access denied, )?error (32|5): another program holds one "
            "of them\\), so its earlier lines were dropped");
        EXPECT_TRUE(std::regex_match(lines.front(), restarted)) << lines.front();
        EXPECT_NE(std::string::npos, lines.back().find(" s  line 1999 x")) << lines.back();
        // Every line since the one fresh start is there, one after the other: some 1,190 lines
        // fill the log, and the other 810 follow the fresh start.
        ASSERT_LT(700u, lines.size());
        int first = std::atoi(lines[1].substr(lines[1].find("line ") + 5).c_str());
        EXPECT_EQ(2000u - first, lines.size() - 1);
        for (size_t i = 1; i < lines.size(); ++i) {
            EXPECT_NE(std::string::npos,
                      lines[i].find(" s  line " + std::to_string(first + i - 1) + " "))
                << lines[i];
        }
        EXPECT_LE(ReadBytes(path).size(), PluginLogSizeLimit);
        ExpectTimedFromTheStart(lines, false);
    }
}

TEST_F(PluginLogFile, ALogThatCannotBeCreatedLeavesTheDebuggerOutput) {
    MakeFolder(path); // a folder where the log should go
    EXPECT_FALSE(OpenPluginLog(Wide(path).c_str()));
    LogLine("still %s", "said");
    EXPECT_EQ(std::vector<std::string>{"Tandrel: still said"}, DebugOutput);
}

} // namespace
