#include "diagnostics/diagnostics.h"
#include "settings/settings_file.h"
#include "settings_fixture.h"

namespace {

class SettingsReader : public SettingsFolder {};

int Read(const char* key, int defaultValue = 0) {
    return ReadSettingInt(SettingsFileName, SettingsSection, key, defaultValue);
}

TEST_F(SettingsReader, MissingFileReadsTheDefault) {
    EXPECT_EQ(0, Read("pair1"));
    EXPECT_EQ(0, Read("pair1left"));
    EXPECT_EQ(-7, Read("load1", -7));
}

TEST_F(SettingsReader, ValuesComeBackAsTheir32Bits) {
    WriteBytes(settingsPath, "[main]\r\npair1=368\r\npair2left=-1\r\npair3left=-2147483648\r\n"
                             "pair4left=700\r\n");
    EXPECT_EQ(368, Read("pair1"));
    EXPECT_EQ(0xFFFFFFFFu, static_cast<uint32_t>(Read("pair2left")));
    EXPECT_EQ(0x80000000u, static_cast<uint32_t>(Read("pair3left")));
    EXPECT_EQ(700, Read("pair4left"));
    EXPECT_EQ(0, Read("load1"));
}

TEST_F(SettingsReader, ReadsTheFileBesideTheModuleNotInTheCurrentDirectory) {
    WriteBytes(settingsPath, "[main]\r\npair1=112\r\n");
    WriteBytes(workingFolder + "\\Tandrel.ini", "[main]\r\npair1=113\r\n");
    EXPECT_EQ(112, Read("pair1"));
}

TEST_F(SettingsReader, SeesAnEditBetweenTwoCalls) {
    WriteBytes(settingsPath, "[main]\r\nload2=97\r\n");
    EXPECT_EQ(97, Read("load2"));
    WriteBytes(settingsPath, "[main]\r\nload2=98\r\n");
    EXPECT_EQ(98, Read("load2"));
}

TEST_F(SettingsReader, WithoutAModuleFileNameThereIsNoFolderAndTheDefaultComesBack) {
    WriteBytes(workingFolder + "\\Tandrel.ini", "[main]\r\npair1=112\r\n");
    WithoutAModuleFile([] { EXPECT_EQ(0, Read("pair1")); });
}

TEST(SettingsPathBesideModule, TakesTheDirectoryUpToTheLastBackslash) {
    const struct {
        const wchar_t* module;
        const wchar_t* path;
    } cases[] = {
        {L"C:\\Games\\Host\\plugins\\Tandrel.asi", L"C:\\Games\\Host\\plugins\\Tandrel.ini"},
        {L"C:\\Games\\Host\\plugins\\Renamed.dll", L"C:\\Games\\Host\\plugins\\Tandrel.ini"},
        {L"Tandrel.asi", L"Tandrel.ini"},
        {L"C:\\Tandrel.asi", L"C:\\Tandrel.ini"},
        {L"D:\\\u0418\u0433\u0440\u044b\\Tandrel.asi",
         L"D:\\\u0418\u0433\u0440\u044b\\Tandrel.ini"},
    };
    for (const auto& c : cases) {
        wchar_t path[300];
        ASSERT_TRUE(PathBesideModule(c.module, "Tandrel.ini", path, 300));
        EXPECT_STREQ(c.path, path);
    }
    wchar_t small[16];
    EXPECT_FALSE(PathBesideModule(L"C:\\Games\\Tandrel.asi", "Tandrel.ini", small, 16));
    EXPECT_FALSE(PathBesideModule(L"C:\\Games\\Tandrel.asi", "Tandrel.ini", small, 10));
}

} // namespace

namespace {

// The settings file players get: every key present, each pair line where the writer writes.
class ShippedSettingsFile : public SettingsFolder {};

TEST_F(ShippedSettingsFile, HoldsEveryKeyAndPutsEachPairLineWhereTheWriterWrites) {
    const std::string shipped = ReadBytes(BinFolder() + "\\Tandrel.ini");
    WriteBytes(settingsPath, shipped);
    const int absent = -12345;
    for (int i = 0; i < 4; ++i) {
        for (const char* key : {HotkeyKey(HotkeyStores, i + 1), HotkeyKey(HotkeyEquips, i + 1)}) {
            int code = ReadSettingInt(SettingsFileName, SettingsSection, key, absent);
            EXPECT_GT(code, 0) << key;
            EXPECT_LT(code, 256) << key;
        }
        for (const char* key : {PairKey(i + 1, HandLeft), PairKey(i + 1, HandRight)}) {
            EXPECT_EQ(0, ReadSettingInt(SettingsFileName, SettingsSection, key, absent)) << key;
        }
    }
    std::vector<std::string> lines = SplitLines(shipped);
    ASSERT_GE(lines.size(), 230u);
    // A comment first: a mark an editor puts before line 1 then hides no header from Windows.
    EXPECT_EQ(';', lines[0][0]);
    EXPECT_EQ("[main]", lines[1]);
    for (int pair = 1; pair <= 4; ++pair) {
        EXPECT_EQ("pair" + std::to_string(pair) + "left=0", lines[PairSlotLine(pair, HandLeft)]);
        EXPECT_EQ("pair" + std::to_string(pair) + "right=0", lines[PairSlotLine(pair, HandRight)]);
    }
    for (int border : {220, 225}) {
        EXPECT_EQ(';', lines[border][0]) << "line " << border + 1 << " is a comment";
    }
    EXPECT_EQ(JoinLines(lines), shipped) << "every line ends in CR LF";
    // Its words: key numbers, each letter with its own, the mouse buttons with their warning,
    // what the game says when the pair lines moved, and how to find a line.
    EXPECT_EQ(std::string::npos, shipped.find("key code")) << "key number throughout";
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        EXPECT_NE(std::string::npos,
                  shipped.find(std::string(1, letter) + " " + std::to_string(letter)))
            << letter;
    }
    for (const char* words : {"1 left button, 2 right button", "Do not use 1 or 2",
                              "\"[Vexa]Tandrel] :The pair lines moved: double-click "
                              "TandrelCheck.exe\"",
                              "\"[Vexa]Tandrel] :Pair 1 not saved!\"", "Ctrl+G"}) {
        EXPECT_NE(std::string::npos, shipped.find(words)) << words;
    }
}

} // namespace

// A long value is asked of the reader alone, on every kind of key: the reader cuts it, and one
// of 64 bytes or more does not fit the one read's own conversion, which must not read past it.
TEST_F(SettingsReader, LongValuesInTheOneReadOfMainAreReadAsTheReaderReadsThem) {
    const std::string zeros(35, '0');
    const std::string tail(40, 'x');
    // Wine's reader converts the first 29 characters of a value only.
    const std::string values[] = {zeros + "75" + tail, "75" + tail + tail,
                                  std::string(28, '0') + "75", "0x4B" + tail, "-5" + tail};
    for (const std::string& value : values) {
        std::string text = "[main]\r\n";
        for (int i = 0; i < SettingsKeyCount; ++i) {
            text += std::string(SettingsKeys[i].name) + "=" + value + "\r\n";
        }
        WriteBytes(settingsPath, text);
        const char* keys[SettingsKeyCount];
        SettingsKeyNames(0, SettingsKeyCount, keys);
        int values[SettingsKeyCount];
        ReadSettingIntsAt(ScriptSettingsPath(), keys, SettingsKeyCount, values);
        for (int i = 0; i < SettingsKeyCount; ++i) {
            EXPECT_EQ(ReadSettingIntAt(ScriptSettingsPath(), SettingsSection, keys[i], 0),
                      values[i])
                << keys[i] << "=" << value;
        }
    }
}

namespace {

// The players' readme and the shipped Tandrel.ini state the same facts in the same words, and
// the checker names the mouse buttons as they do.
TEST(ShippedTexts, TheReadmeAndTheSettingsFileSayTheSame) {
    const std::string ini = ReadBytes(BinFolder() + "\\Tandrel.ini");
    const std::string readme = ReadBytes(BinFolder() + "\\Tandrel-readme.txt");
    for (const char* fact : {"a held key repeats its action", "lines 222 to 230",
                             "\"[Vexa]Tandrel] :The pair lines moved: double-click",
                             "\"[Vexa]Tandrel] :Pair 1 not saved!\""}) {
        EXPECT_NE(std::string::npos, ini.find(fact)) << "Tandrel.ini: " << fact;
        EXPECT_NE(std::string::npos, readme.find(fact)) << "readme: " << fact;
    }
    const struct {
        uint8_t code;
        const char* ini;
        const char* readme;
        const char* checker;
    } buttons[] = {
        {1, "1 left button", "Left button 1", "Left mouse button"},
        {2, "2 right button", "Right button 2", "Right mouse button"},
        {4, "4 middle button", "Middle button 4", "Middle mouse button"},
        {5, "5 back button", "Back button 5", "Back mouse button"},
        {6, "6 forward button", "Forward button 6", "Forward mouse button"},
    };
    for (const auto& button : buttons) {
        EXPECT_NE(std::string::npos, ini.find(button.ini)) << button.ini;
        EXPECT_NE(std::string::npos, readme.find(button.readme)) << button.readme;
        char name[32];
        VirtualKeyName(button.code, name, sizeof name);
        EXPECT_STREQ(button.checker, name);
    }
    // Lines above line 222 count, not those above some comment.
    EXPECT_NE(std::string::npos, ini.find("above line 222"));
    EXPECT_NE(std::string::npos, readme.find("above line 222"));
}

} // namespace
