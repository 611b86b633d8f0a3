// Puts every room that keeps state back as it was at load around each test case, so no case
// sees what another left behind, whatever order they run in.
#include <gtest/gtest.h>

#include "base/plugin_log.h"
#include "base/words.h"
#include "hotkeys/hotkeys.h"
#include "plugin/script_calls.h"

namespace {

void ResetEveryRoom() {
    ResetBase();
    ResetPlugin();
    ResetHotkeys();
}

class StateReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { ResetEveryRoom(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        // A text a player reads cut short anywhere in a case is a fault of its own.
        EXPECT_EQ(0u, TextsCutShort()) << "texts cut short";
        ResetEveryRoom();
    }
};

// Listeners may be added before RUN_ALL_TESTS; gtest_main's main does not drop them.
const bool Installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StateReset);
    return true;
}();

} // namespace
