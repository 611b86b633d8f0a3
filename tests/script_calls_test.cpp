/*
 * Checks how the typed script operations and the notification turn into native calls, against a
 * fake engine that records instead of acting. SetUp installs the fake before a test; the code
 * under test then runs, and the test compares the recorded calls, engine events and debug output
 * with what it expects. FakeAnswer decides what a native call returns, and FakeNextStringHandle
 * the handle of the next string, so both are set before the call they are meant for. The records
 * are global state shared by the tests.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "fake_engine.h"
#include "plugin/script_calls.h"

namespace {

class ScriptCalls : public ::testing::Test {
  protected:
    void SetUp() override { InstallFakeEngine(); }
};

struct TypedCase {
    const char* name;
    std::function<uint32_t()> call;
    const char* function;
    uint32_t count;
    uint32_t slot0;
    // Compared only when count is 2: a call with one argument leaves this slot as it was, so the 0
    // in such rows is a filler.
    uint32_t slot1;
};

TEST_F(ScriptCalls, TypedOperationsPassTheSlotsTheEngineExpects) {
    // A const integer with a constant initialiser can be read in the lambdas below without being
    // captured, as long as it is passed by value.
    const uint32_t actor = 0x1400;
    const TypedCase cases[] = {
        {"player", [] { return Game::GetPlayer(); }, "Game.GetPlayer", 1, 0, 0},
        {"left weapon", [] { return Actor::GetEquippedWeapon(actor, true); },
         "Actor.GetEquippedWeapon", 2, actor, 1},
        {"right weapon", [] { return Actor::GetEquippedWeapon(actor, false); },
         "Actor.GetEquippedWeapon", 2, actor, 0},
        {"left spell", [] { return Actor::GetEquippedSpell(actor, 0); }, "Actor.GetEquippedSpell",
         2, actor, 0},
        {"right spell", [] { return Actor::GetEquippedSpell(actor, 1); }, "Actor.GetEquippedSpell",
         2, actor, 1},
        {"shield", [] { return Actor::GetEquippedShield(actor); }, "Actor.GetEquippedShield", 1,
         actor, 0},
        {"form id", [] { return Form::GetFormID(0xa0010); }, "Form.GetFormID", 1, 0xa0010, 0},
    };
    for (const TypedCase& c : cases) {
        // Starts the records afresh for this row, so that exactly one call is found below and
        // FakeNativeCalls[0] is the one just made.
        InstallFakeEngine();
        FakeAnswer = [](const FakeNativeCall&) { return 0x5eed; };
        EXPECT_EQ(0x5eedu, c.call()) << c.name;
        ASSERT_EQ(1u, FakeNativeCalls.size()) << c.name;
        const FakeNativeCall& made = FakeNativeCalls[0];
        EXPECT_EQ(c.function, made.function) << c.name;
        EXPECT_EQ(c.count, made.count) << c.name;
        EXPECT_EQ(c.slot0, made.slots[0]) << c.name;
        if (c.count == 2) {
            EXPECT_EQ(c.slot1, made.slots[1]) << c.name;
        }
    }
}

// The one-argument call writes slot 0 only: 7 gives way to 8, while 0x99 from the call before it
// still stands in slot 1. The count tells the engine how many slots to take.
TEST_F(ScriptCalls, OneArgumentCallLeavesSlotOneOfAnEarlierCall) {
    CallNative2("Actor", "GetEquippedSpell", 7u, 0x99u);
    CallNative1("Form", "GetFormID", 8u);
    ASSERT_EQ(2u, FakeNativeCalls.size());
    EXPECT_EQ(1u, FakeNativeCalls[1].count);
    EXPECT_EQ(8u, FakeNativeCalls[1].slots[0]);
    EXPECT_EQ(0x99u, FakeNativeCalls[1].slots[1]);
}

TEST_F(ScriptCalls, ResultIsTheOneStoredDuringThisCallAndIsNotClearedBefore) {
    // The second answer is 0 on purpose: the result place still holds 0x1234 when the second call
    // starts, so getting 0 back shows that the value comes from this call and is no leftover.
    // There are two answers, so a third call would read past the array.
    uint32_t answers[] = {0x1234, 0};
    int next = 0;
    FakeAnswer = [&](const FakeNativeCall&) { return answers[next++]; };
    EXPECT_EQ(0x1234u, Game::GetPlayer());
    EXPECT_EQ(0u, Game::GetPlayer());
    ASSERT_EQ(2u, FakeNativeCalls.size());
    EXPECT_EQ(0x1234u, FakeNativeCalls[1].resultOnEntry);
}

TEST_F(ScriptCalls, NotificationMakesShowsAndFreesOneStringPerCall) {
    ShowNotification("[%s] :Pair %d set!", "Vexa]Tandrel", 3);
    // The order matters: the string has to exist before the call that shows it, and may be freed
    // only after that call returns.
    const std::vector<std::string> expected = {"create 1 [Vexa]Tandrel] :Pair 3 set!",
                                               "call Debug.Notification", "free 1"};
    EXPECT_EQ(expected, FakeEngineEvents);
    ASSERT_EQ(1u, FakeNativeCalls.size());
    EXPECT_EQ(2u, FakeNativeCalls[0].count);
    EXPECT_EQ(0u, FakeNativeCalls[0].slots[0]);
    EXPECT_NE(1u, FakeNativeCalls[0].slots[1])
        << "slot 1 holds the handle's address, not the handle";
    EXPECT_EQ("[Vexa]Tandrel] :Pair 3 set!", FakeNativeCalls[0].notificationText);
    EXPECT_EQ(std::vector<std::string>{"[Vexa]Tandrel] :Pair 3 set!"}, DebugOutput);
}

// No special case for handle 0: the create, call and free run in the same order as for any other
// handle.
TEST_F(ScriptCalls, NotificationFreesAZeroHandleToo) {
    FakeNextStringHandle = 0;
    ShowNotification("x");
    const std::vector<std::string> expected = {"create 0 x", "call Debug.Notification", "free 0"};
    EXPECT_EQ(expected, FakeEngineEvents);
}

TEST_F(ScriptCalls, NotificationOf1023CharactersArrivesWholeAndLongerIsCut) {
    const std::string longest(1023, 'n');
    ShowNotification("%s", longest.c_str());
    // 1023 + 4 characters: the tail is dropped and the first 1023 arrive, so both calls show the
    // same text.
    ShowNotification("%s%s", longest.c_str(), "tail");
    ASSERT_EQ(2u, FakeNativeCalls.size());
    EXPECT_EQ(longest, FakeNativeCalls[0].notificationText);
    EXPECT_EQ(longest, FakeNativeCalls[1].notificationText);
    EXPECT_EQ((std::vector<std::string>{longest, longest}), DebugOutput);
    // The one cut this case makes on purpose is counted; no other case may make one.
    EXPECT_EQ(1u, TextsCutShort());
    ResetWords();
}

} // namespace
