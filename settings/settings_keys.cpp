// The settings file's name, section and keys, and the lines its pair entries belong on.
#include "settings/settings_file.h"

const char SettingsFileName[] = "Tandrel.ini";
const wchar_t SettingsFileNameW[] = L"Tandrel.ini";
const char SettingsSection[] = "main";

static const char* const CaptureHotkeyKeys[4] = {"pair1", "pair2", "pair3", "pair4"};
static const char* const RecallHotkeyKeys[4] = {"load1", "load2", "load3", "load4"};
static const char* const PairLeftKeys[4] = {"pair1left", "pair2left", "pair3left", "pair4left"};
static const char* const PairRightKeys[4] = {"pair1right", "pair2right", "pair3right",
                                             "pair4right"};
// The 0-based line of a pair's entry, less the pair number.
static const int LeftSlotBase = 220;
static const int RightSlotBase = 225;

const char* HotkeyKey(HotkeyAction action, int pair) {
    return action == HotkeyStores ? CaptureHotkeyKeys[pair - 1] : RecallHotkeyKeys[pair - 1];
}

const char* PairKey(int pair, HandSide side) {
    return side == HandLeft ? PairLeftKeys[pair - 1] : PairRightKeys[pair - 1];
}

int PairSlotLine(int pair, HandSide side) {
    return (side == HandLeft ? LeftSlotBase : RightSlotBase) + pair;
}
