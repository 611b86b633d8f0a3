// The writer over generated settings files: any bytes but NUL, any line ends, keys at their
// slots, moved, doubled or missing, extra sections; 8-bit or Unicode, plain or hard-linked. After
// every write the file is exactly the old one (a refused write) or the old lines with only the slot
// line changed, nothing is left beside it, and the write reports success exactly when the reader
// reads the value written.
//
// TANDREL_WRITER_SEED (the test command sets it) and TANDREL_WRITER_CASES choose the run; a
// failure prints the seed that repeats its case alone and saves the file it started from.
#include <stdlib.h>

#include <random>

#include "hotkeys/hotkeys.h"
#include "settings/settings_file.h"
#include "settings_fixture.h"
#include "stand_in_game/quote.h"

namespace {

const uint32_t HandleOffset = 0x00a00000;

unsigned long EnvironmentNumber(const char* name, unsigned long fallback) {
    const char* text = getenv(name);
    return text && *text ? strtoul(text, NULL, 10) : fallback;
}

std::string RandomBytes(std::mt19937& random, size_t length) {
    std::string bytes;
    for (size_t i = 0; i < length; ++i) {
        char c = static_cast<char>(random() % 255 + 1); // no NUL
        bytes += c == '\n' ? 'x' : c;
    }
    return bytes;
}

std::string Pick(std::mt19937& random, const std::vector<std::string>& choices) {
    return choices[random() % choices.size()];
}

// A hotkey, now and then another pair's key.
std::string AnyKey(std::mt19937& random) {
    int pair = static_cast<int>(random() % 4) + 1;
    return random() % 10 == 0
               ? Pick(random, {PairKey(pair, HandLeft), PairKey(pair, HandRight)})
               : Pick(random, {HotkeyKey(HotkeyStores, pair), HotkeyKey(HotkeyEquips, pair)});
}

// One line of a hand-edited file, without its line end: mostly what players write, now and
// then something that moves or hides the slot line.
std::string RandomLine(std::mt19937& random, const std::string& slotKey) {
    unsigned kind = random() % 1000;
    if (kind < 1) {
        return Pick(random, {"[main]", "[other]", " [ MAIN ] ", "[main] ; [x]", "[Main]junk"});
    }
    if (kind < 2) {
        return Pick(random, {"", " ", "\t", "\x1a", "  \x0b\x0c "}) + slotKey +
               Pick(random, {"", "=", " = 5", "\x1a=-1"});
    }
    if (kind < 15) {
        return RandomBytes(random, random() % 8) + "\r" + RandomLine(random, slotKey);
    }
    if (kind < 200) {
        return RandomBytes(random, random() % 300);
    }
    if (kind < 300) {
        return AnyKey(random) + "=" + std::to_string(random() % 256);
    }
    if (kind < 500) {
        return "";
    }
    return "; " + RandomBytes(random, random() % 40);
}

// A settings file: sometimes empty, often laid out as shipped and then edited.
std::string RandomSettingsFile(std::mt19937& random, const std::string& slotKey, int slot) {
    if (random() % 20 == 0) {
        return "";
    }
    int count = random() % 4 == 0 ? static_cast<int>(random() % 701)
                                  : 215 + static_cast<int>(random() % 30);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        lines.push_back(i == 0 && random() % 10 != 0 ? "[main]" : RandomLine(random, slotKey));
    }
    // The key at its slot, a line off it, twice, or not at all.
    int place = random() % 3 == 0 ? slot + static_cast<int>(random() % 5) - 2 : slot;
    if (random() % 4 != 0 && place >= 0 && place < count) {
        lines[place] = slotKey + "=" + std::to_string(static_cast<int>(random()));
    }
    std::string text = random() % 10 == 0 ? "\xEF\xBB\xBF" : "";
    const std::vector<std::string> ends = {"\r\n", "\n", "\r\r\n"};
    for (int i = 0; i < count; ++i) {
        bool last = i + 1 == count;
        text += lines[i] + (last && random() % 3 == 0 ? "" : Pick(random, ends));
    }
    return text;
}

std::string Failure(unsigned long seed, const std::string& before, const std::string& what) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string saved = std::string(temp) + "tandrel-writer-seed-" + std::to_string(seed) + ".ini";
    WriteBytes(saved, before);
    return what + "\nrepeat with TANDREL_WRITER_SEED=" + std::to_string(seed) +
           " TANDREL_WRITER_CASES=1; the file it started from is " + saved;
}

class WriterOverRandomFiles : public SettingsFolder {};

TEST_F(WriterOverRandomFiles, KeepsEveryOtherLineAndReportsSuccessExactlyWhenTheReaderAgrees) {
    unsigned long seed = EnvironmentNumber("TANDREL_WRITER_SEED", 1);
    unsigned long cases = EnvironmentNumber("TANDREL_WRITER_CASES", 800);
    uint32_t nextId = 0;
    FakeAnswer = [&nextId](const FakeNativeCall& call) {
        return call.function == "Form.GetFormID" ? nextId : 0;
    };
    int stored = 0;
    MakeFolder(root + "\\elsewhere");
    const std::string linkedPath = root + "\\elsewhere\\Tandrel.ini";
    for (unsigned long n = 0; n < cases; ++n) {
        unsigned long caseSeed = seed + n;
        std::mt19937 random(caseSeed);
        int pair = static_cast<int>(random() % 4) + 1;
        HandSide side = random() % 2 ? HandLeft : HandRight;
        const char* key = PairKey(pair, side);
        std::string text = RandomSettingsFile(random, key, PairSlotLine(pair, side));
        bool exists = random() % 20 != 0 || !text.empty();
        // Now and then saved as Unicode, or a hard link to a file elsewhere.
        bool unicode = exists && random() % 6 == 0;
        bool linked = exists && random() % 6 == 0;
        if (unicode) {
            text = Utf8(Wide(text)); // what a Unicode file can hold of the bytes
        }
        const std::string before = unicode ? Utf16File(text) : text;
        DeleteFileA(settingsPath.c_str());
        DeleteFileA(linkedPath.c_str());
        if (exists) {
            WriteBytes(linked ? linkedPath : settingsPath, before);
        }
        if (linked) {
            ASSERT_TRUE(
                CreateHardLinkW(Wide(settingsPath).c_str(), Wide(linkedPath).c_str(), NULL));
        }
        const uint32_t special[] = {0, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu};
        uint32_t id = random() % 3 == 0 ? special[random() % 4] : static_cast<uint32_t>(random());
        // A value the reader gives already would pass for stored whatever the writer did.
        while (ReadSettingInt(SettingsFileName, SettingsSection, key, static_cast<int>(id + 1)) ==
               static_cast<int>(id)) {
            ++id;
        }
        nextId = id;

        DebugOutput.clear();
        bool reported = WritePairSlot(ScriptSettingsPath(), 0x1234 + HandleOffset, pair, side);
        std::string after = ReadBytes(settingsPath);
        int readBack =
            ReadSettingInt(SettingsFileName, SettingsSection, key, static_cast<int>(id + 1));
        std::string context = std::string(key) + "=" + std::to_string(static_cast<int32_t>(id)) +
                              (reported ? " reported stored" : " reported not stored") +
                              ::testing::PrintToString(DebugOutput);
        ASSERT_EQ(reported, readBack == static_cast<int>(id)) << Failure(
            caseSeed, before, context + ", the reader reads " + std::to_string(readBack));
        std::vector<std::string> left = FilesLeftIn(pluginFolder);
        std::vector<std::string> expectedFiles = {"Tandrel.asi"};
        if (exists || reported) {
            expectedFiles.push_back("Tandrel.ini");
        }
        ASSERT_EQ(expectedFiles, left) << Failure(caseSeed, before, context);
        if (!reported) {
            ASSERT_EQ(exists, FileExists(settingsPath)) << Failure(caseSeed, before, context);
            ASSERT_EQ(before, after) << Failure(caseSeed, before, context + ": the file changed");
            continue;
        }
        ++stored;
        std::vector<std::string> lines =
            text.empty() ? std::vector<std::string>{"[main]"} : SplitLines(text);
        lines.resize(lines.size() < 299 ? 299 : lines.size());
        lines[PairSlotLine(pair, side)] =
            std::string(key) + "=" + std::to_string(static_cast<int32_t>(id));
        std::string expected = unicode ? Utf16File(JoinLines(lines)) : JoinLines(lines);
        ASSERT_EQ(Quote(expected), Quote(after)) << Failure(caseSeed, before, context);
        if (linked) {
            ASSERT_EQ(after, ReadBytes(linkedPath)) << Failure(caseSeed, before, context);
            ASSERT_EQ(2u, LinkCount(settingsPath)) << Failure(caseSeed, before, context);
        }
    }
    // A run that refused everything would show nothing of the rewrite.
    EXPECT_GT(stored, static_cast<int>(cases / 10)) << "seed " << seed;
    printf("seed %lu: %lu cases, %d stored\n", seed, cases, stored);
}

} // namespace
