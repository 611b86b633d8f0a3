// Tandrel.log by itself: each line timed and also on the debugger output, a size limit, and a
// log that cannot be written.
#include <gtest/gtest.h>

#include "fake_engine.h"
#include "plugin/plugin_log.h"
#include "test_files.h"

namespace {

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

TEST_F(PluginLogFile, StartsAfreshAndStopsGrowingPastItsLimitSayingSo) {
    // An older game's log, longer than what the new one starts with.
    std::string older;
    for (int i = 0; i < 200; ++i) {
        older += "an older game's line " + std::to_string(i) + "\r\n";
    }
    WriteBytes(path, older);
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
    std::string log = ReadBytes(path);
    EXPECT_LE(log.size(), PluginLogSizeLimit);
    EXPECT_GT(log.size(), PluginLogSizeLimit - 300);
    std::vector<std::string> lines = SplitLines(log);
    EXPECT_NE(std::string::npos, lines.front().find(" s  first 1"));
    EXPECT_EQ("log full: later events go to the debugger output only", lines.back());
    // Every line still reaches the debugger output.
    EXPECT_EQ(2001u, DebugOutput.size());
}

TEST_F(PluginLogFile, ALogThatCannotBeCreatedLeavesTheDebuggerOutput) {
    MakeFolder(path); // a folder where the log should go
    EXPECT_FALSE(OpenPluginLog(Wide(path).c_str()));
    LogLine("still %s", "said");
    EXPECT_EQ(std::vector<std::string>{"Tandrel: still said"}, DebugOutput);
}

} // namespace
