// The capture of a pair: what each hand holds goes to the settings file.
#include "hotkeys/hotkeys.h"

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

void CapturePair(int pair) {
    ScriptObject player = Game::GetPlayer();
    bool saved = true;

    ScriptObject left = FindLeftHandObject(player);
    if (left && !WritePairSlot(left, pair, HandLeft)) {
        saved = false;
    }
    ScriptObject right = FindRightHandObject(player);
    if (right && !WritePairSlot(right, pair, HandRight)) {
        saved = false;
    }

    // A write that failed must not be confirmed; a capture that found nothing still is.
    ShowNotification(saved ? "[%s] :Pair %d set!" : "[%s] :Pair %d not saved!", PluginTitle, pair);
    EngineApi.WaitMs(500);
}
