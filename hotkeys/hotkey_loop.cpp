// The script body of main: the polling loop and the recall of a stored pair.
#include "hotkeys/hotkeys.h"

#include <stdio.h>

#include "base/plugin_log.h"
#include "plugin/script_calls.h"
#include "settings/settings_file.h"

void RunScript() {
    ShowNotification("[%s] :Loaded!", PluginTitle);
    ReportSettingsAtStart();
    HotkeyLoop();
}

void HotkeyLoop() {
    for (;;) {
        RunHotkeyPass();
    }
}

static uint8_t ReadHotkey(const char* key) {
    return static_cast<uint8_t>(ReadSettingInt(SettingsFileName, SettingsSection, key, 0));
}

void RunHotkeyPass() {
    uint8_t captureKeys[4];
    uint8_t recallKeys[4];
    for (int i = 0; i < 4; ++i) {
        captureKeys[i] = ReadHotkey(HotkeyKey(HotkeyStores, i + 1));
    }
    for (int i = 0; i < 4; ++i) {
        recallKeys[i] = ReadHotkey(HotkeyKey(HotkeyEquips, i + 1));
    }

    for (int i = 0; i < 4; ++i) {
        if (IsKeyDown(captureKeys[i])) {
            CapturePair(i + 1);
            break;
        }
    }
    // Each load key is tested when its turn comes, after the waits of what ran before it.
    for (int i = 0; i < 4; ++i) {
        if (IsKeyDown(recallKeys[i])) {
            RecallPair(i + 1);
        }
    }
    WatchSettingsPass();
    EngineApi.WaitMs(0);
}

bool IsKeyDown(uint8_t code) {
    return code != 0 && GetKeyState(code) < 0;
}

static void SendConsoleCommand(const char* format, FormId id) {
    snprintf(ConsoleBuffer, sizeof ConsoleBuffer, format, id);
    ScriptObject player = Game::GetPlayer();
    EngineApi.ExecuteConsoleCommand(ConsoleBuffer, player);
}

void RecallPair(int pair) {
    FormId left = static_cast<FormId>(
        ReadSettingInt(SettingsFileName, SettingsSection, PairKey(pair, HandLeft), 0));
    FormId right = static_cast<FormId>(
        ReadSettingInt(SettingsFileName, SettingsSection, PairKey(pair, HandRight), 0));

    char leftItem[32];
    char rightItem[32];
    DescribeItem(left, leftItem, sizeof leftItem);
    DescribeItem(right, rightItem, sizeof rightItem);
    LogLine("equip pair %d: left %s, right %s", pair, leftItem, rightItem);
    SendConsoleCommand("equipitem %x 1 Left", left);
    SendConsoleCommand(pair == 1 ? "equipspell %x Left" : "equipspell %x left", left);
    EngineApi.WaitMs(1000);
    SendConsoleCommand("equipitem %x 1 Right", right);
    SendConsoleCommand("equipspell %x right", right);
    EngineApi.WaitMs(1000);
}
