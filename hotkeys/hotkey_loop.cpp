// The script body of main: the polling loop and the recall of a stored pair.
#include "hotkeys/hotkeys.h"

#include <stdio.h>

#include "base/plugin_log.h"
#include "plugin/script_calls.h"
#include "settings/settings_file.h"
#include "settings/settings_reader.h"

void RunScript() {
    ShowNotification("[%s] :Loaded!", PluginTitle);
    // A loaded module's folder cannot change: the path holds for the whole game.
    wchar_t path[PluginFilePathCapacity];
    const wchar_t* settings = LocateSettingsFile(path, PluginFilePathCapacity);
    ReportSettingsAtStart(settings);
    HotkeyLoop(settings);
}

void HotkeyLoop(const wchar_t* settings) {
    for (;;) {
        RunHotkeyPass(settings);
    }
}

bool IsKeyDown(uint8_t code) {
    return code != 0 && GetKeyState(code) < 0;
}

static void SendConsoleCommand(const char* format, FormId id) {
    FormatText(ConsoleBuffer, sizeof ConsoleBuffer, format, id);
    ScriptObject player = Game::GetPlayer();
    EngineApi.ExecuteConsoleCommand(ConsoleBuffer, player);
}

// Re-equips both hands of the pair (1 to PairCount) through console commands on the player.
static void RecallPair(int pair, const wchar_t* settings) {
    FormId left = static_cast<FormId>(
        ReadSettingIntAt(settings, SettingsSection, PairKey(pair, HandLeft), 0));
    FormId right = static_cast<FormId>(
        ReadSettingIntAt(settings, SettingsSection, PairKey(pair, HandRight), 0));

    char leftItem[NameCapacity];
    char rightItem[NameCapacity];
    DescribeItem(left, leftItem, sizeof leftItem);
    DescribeItem(right, rightItem, sizeof rightItem);
    LogLine("equip pair %d: left %s, right %s", pair, leftItem, rightItem);
    SendConsoleCommand("equipitem %x 1 Left", left);
    // The five command texts are the ones the game has always been sent, byte for byte: pair 1's
    // left spell command alone writes its hand "Left", as it always did (a test pins all five).
    SendConsoleCommand(pair == 1 ? "equipspell %x Left" : "equipspell %x left", left);
    EngineApi.WaitMs(1000);
    SendConsoleCommand("equipitem %x 1 Right", right);
    SendConsoleCommand("equipspell %x right", right);
    EngineApi.WaitMs(1000);
}

static uint8_t ReadHotkey(const wchar_t* settings, int pair, HotkeyAction action) {
    return static_cast<uint8_t>(
        ReadSettingIntAt(settings, SettingsSection, HotkeyKey(action, pair), 0));
}

void RunHotkeyPass(const wchar_t* settings) {
    uint8_t captureKeys[PairCount];
    uint8_t recallKeys[PairCount];
    for (int pair = 1; pair <= PairCount; ++pair) {
        captureKeys[pair - 1] = ReadHotkey(settings, pair, HotkeyStores);
    }
    for (int pair = 1; pair <= PairCount; ++pair) {
        recallKeys[pair - 1] = ReadHotkey(settings, pair, HotkeyEquips);
    }

    for (int pair = 1; pair <= PairCount; ++pair) {
        if (IsKeyDown(captureKeys[pair - 1])) {
            CapturePair(pair, settings);
            break;
        }
    }
    // Each load key is tested when its turn comes, after the waits of what ran before it.
    for (int pair = 1; pair <= PairCount; ++pair) {
        if (IsKeyDown(recallKeys[pair - 1])) {
            RecallPair(pair, settings);
        }
    }
    WatchSettingsPass(settings);
    EngineApi.WaitMs(0);
}
