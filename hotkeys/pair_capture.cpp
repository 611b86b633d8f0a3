// The capture of a pair: what each hand holds goes to the settings file.
#include "hotkeys/hotkeys.h"
#include "hotkeys/settings_watch.h"

#include "base/plugin_log.h"
#include "files/file_io.h"
#include "plugin/script_calls.h"
#include "settings/pair_slot_writer.h"
#include "settings/settings_file.h"

// The left hand: a weapon, else a shield, else a spell.
static ScriptObject FindLeftHandObject(ScriptObject player) {
    ScriptObject found = Actor::GetEquippedWeapon(player, true);
    if (!found) {
        found = Actor::GetEquippedShield(player);
    }
    if (!found) {
        found = Actor::GetEquippedSpell(player, 0);
    }
    return found;
}

// The right hand: a weapon, else a spell.
static ScriptObject FindRightHandObject(ScriptObject player) {
    ScriptObject found = Actor::GetEquippedWeapon(player, false);
    if (!found) {
        found = Actor::GetEquippedSpell(player, 1);
    }
    return found;
}

// What became of one hand, for the log.
static const char* HandOutcome(ScriptObject held, bool stored) {
    return !held ? "empty (its stored item stays)" : stored ? "stored" : "not saved";
}

bool WritePairSlot(const wchar_t* settings, ScriptObject item, int pair, HandSide side) {
    return StorePairSlot(settings, item, pair, side, Form::GetFormID, PassingHoldDeadline(), NULL,
                         GameStoreRecord()) == PairStored;
}

// One hand's store; a record of an earlier write that stands in its way is resolved first (as
// the game's start would), and the store made again.
static PairStore StoreHand(const wchar_t* settings, ScriptObject item, int pair, HandSide side,
                           DWORD deadline, StoreTimes* times) {
    PairStore store = StorePairSlot(settings, item, pair, side, Form::GetFormID, deadline, times,
                                    GameStoreRecord());
    if (times->recordInTheWay) {
        RecoverCutShortStore(settings, RecoveryDuringPlay);
        store = StorePairSlot(settings, item, pair, side, Form::GetFormID, deadline, times,
                              GameStoreRecord());
    }
    return store;
}

void CapturePair(int pair, const wchar_t* settings) {
    // An edit of the player's since the last look is checked before the store's own write
    // hides it.
    WatchSettingsLook(settings);
    ScriptObject player = Game::GetPlayer();
    // Both hands wait out a hold on the file together.
    DWORD deadline = PassingHoldDeadline();

    StoreTimes times[2] = {};
    ScriptObject left = FindLeftHandObject(player);
    PairStore leftStore =
        left ? StoreHand(settings, left, pair, HandLeft, deadline, &times[0]) : PairRefused;
    ScriptObject right = FindRightHandObject(player);
    PairStore rightStore =
        right ? StoreHand(settings, right, pair, HandRight, deadline, &times[1]) : PairRefused;
    if (leftStore != PairRefused || rightStore != PairRefused || times[0].changedWhileStoring ||
        times[1].changedWhileStoring) {
        // A save of the player's that came after the watch's look is in the file now: it is
        // checked as any edit is, not hidden by the store's own write time.
        bool missed = WatchSettingsMissedEdit(times, 2);
        WatchSettingsOwnWrites(settings, times, 2);
        if (missed) {
            WatchSettingsCheckAgain(settings);
        }
    }
    bool leftStored = leftStore == PairStored;
    bool rightStored = rightStore == PairStored;
    LogLine("store pair %d: left hand %s, right hand %s", pair, HandOutcome(left, leftStored),
            HandOutcome(right, rightStored));

    // A write that failed must not be confirmed; a capture that found nothing still is. Where
    // one hand was stored and the other not, the player is told which.
    bool leftFailed = left && !leftStored;
    bool rightFailed = right && !rightStored;
    if (!leftFailed && !rightFailed) {
        ShowNotification("[%s] :Pair %d set!", PluginTitle, pair);
    } else if (leftFailed && rightStored) {
        ShowNotification("[%s] :Pair %d: right hand set, left hand not saved!", PluginTitle, pair);
    } else if (rightFailed && leftStored) {
        ShowNotification("[%s] :Pair %d: left hand set, right hand not saved!", PluginTitle, pair);
    } else {
        // A hold that outlasted the wait is the one reason a player can end at once.
        bool held = times[0].heldByAnother || times[1].heldByAnother;
        if (held) {
            ShowNotification("[%s] :Pair %d not saved: another program holds Tandrel.ini",
                             PluginTitle, pair);
        } else {
            ShowNotification("[%s] :Pair %d not saved!", PluginTitle, pair);
        }
    }
    EngineApi.WaitMs(500);
}
