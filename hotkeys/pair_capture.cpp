// The capture of a pair: what each hand holds goes to the settings file.
#include "hotkeys/hotkeys.h"

#include "diagnostics/diagnostics.h"
#include "plugin/plugin_log.h"
#include "plugin/script_calls.h"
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

void CapturePair(int pair) {
    // An edit of the player's since the last look is checked before the store's own write
    // hides it.
    CheckSettingsIfEdited();
    ScriptObject player = Game::GetPlayer();

    ScriptObject left = FindLeftHandObject(player);
    bool leftStored = left && WritePairSlot(left, pair, HandLeft);
    ScriptObject right = FindRightHandObject(player);
    bool rightStored = right && WritePairSlot(right, pair, HandRight);
    if (leftStored || rightStored) {
        NoteOwnSettingsWrite();
    }
    LogLine("store pair %d: left hand %s, right hand %s", pair, HandOutcome(left, leftStored),
            HandOutcome(right, rightStored));

    // A write that failed must not be confirmed; a capture that found nothing still is.
    bool saved = (!left || leftStored) && (!right || rightStored);
    ShowNotification(saved ? "[%s] :Pair %d set!" : "[%s] :Pair %d not saved!", PluginTitle, pair);
    EngineApi.WaitMs(500);
}
