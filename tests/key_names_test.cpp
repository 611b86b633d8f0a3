// Names of key codes, and lines cut to a console window, as players read them in the report.
#include <gtest/gtest.h>

#include "diagnostics/diagnostics.h"

#include <string>
#include <vector>

namespace {

TEST(KeyNames, NameTheKeysAsTheKeyboardShowsThem) {
    const struct {
        uint8_t code;
        const char* name;
    } cases[] = {{102, "Numpad 6"}, {116, "F5"},   {65, "A"},
                 {48, "0"},         {135, "F24"},  {0x6B, "Numpad +"},
                 {0x20, "Space"},   {0, "no key"}, {0xFF, "key 0xFF"}};
    for (const auto& c : cases) {
        char name[32];
        VirtualKeyName(c.code, name, sizeof name);
        EXPECT_STREQ(c.name, name) << static_cast<int>(c.code);
    }
}

void KeepLine(void* context, const char* line) {
    static_cast<std::vector<std::string>*>(context)->push_back(line);
}

TEST(ReportLines, AreCutAtBlanksToTheWindowsWidth) {
    std::vector<std::string> lines;
    WrapLine("must fix: line 9: pair1=K is not a key number but a name, so that key is off: "
             "write pair1=75, the number of K",
             40, KeepLine, &lines);
    EXPECT_EQ((std::vector<std::string>{
                  "must fix: line 9: pair1=K is not a key",
                  "  number but a name, so that key is off:", "  write pair1=75, the number of K"}),
              lines);
    // A line that fits, and any line where there is no window, stay whole.
    lines.clear();
    const std::string longLine = "a long line " + std::string(100, 'x');
    WrapLine("a line that fits", 40, KeepLine, &lines);
    WrapLine(longLine.c_str(), 0, KeepLine, &lines);
    EXPECT_EQ((std::vector<std::string>{"a line that fits", longLine}), lines);
    // A word longer than the window is cut, never inside a character.
    lines.clear();
    const std::string path = "C:\\Spiele\\" + std::string(29, 'a') + "\xC3\xA4" + "bc";
    WrapLine(path.c_str(), 40, KeepLine, &lines);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(path, lines[0] + lines[1].substr(2));
    EXPECT_NE(0xA4, static_cast<unsigned char>(lines[1][2]));
}

// The columns a piece takes in the console: one for a Cyrillic letter (two bytes), two for a
// Japanese one (three bytes).
size_t Columns(const std::string& text) {
    size_t columns = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        unsigned char byte = static_cast<unsigned char>(text[at]);
        columns += (byte & 0xC0) == 0x80 ? 0 : byte >= 0xE3 && byte <= 0xE9 ? 2 : 1;
    }
    return columns;
}

// Letters of several bytes are cut by the columns they take: each piece fits the window, and
// the next word would not have.
TEST(ReportLines, AreCutByTheColumnsTheirLettersTake) {
    const std::string cyrillic = "\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0"; // 4 letters, 8 bytes
    const std::string japanese = "\xE3\x83\x97\xE3\x83\xA9";         // 2 letters, 4 columns
    for (const std::string& word : {cyrillic, japanese}) {
        std::string sentence = "note:";
        for (int i = 0; i < 30; ++i) {
            sentence += " " + word;
        }
        std::vector<std::string> lines;
        WrapLine(sentence.c_str(), 40, KeepLine, &lines);
        ASSERT_LT(1u, lines.size());
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_GE(40u, Columns(lines[i])) << lines[i];
            EXPECT_LT(40u, Columns(lines[i]) + 1 + Columns(word)) << "cut early: " << lines[i];
        }
    }
}

} // namespace

namespace {

// Every piece of a wrapped line fits the window, the indent of continuation lines included.
TEST(ReportLines, NoPieceIsWiderThanTheWindow) {
    std::string sentence = "word";
    for (int i = 0; i < 40; ++i) {
        sentence += std::to_string(i) + (i % 3 ? " word" : "ab word");
    }
    for (int width : {40, 57, 79}) {
        std::vector<std::string> lines;
        WrapLine(sentence.c_str(), width, KeepLine, &lines);
        ASSERT_LT(1u, lines.size()) << width;
        std::string joined = lines[0];
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_GE(static_cast<size_t>(width), lines[i].size()) << width << ": " << lines[i];
            if (i > 0) {
                EXPECT_EQ("  ", lines[i].substr(0, 2));
                joined += " " + lines[i].substr(2);
            }
        }
        EXPECT_EQ(sentence, joined) << width;
    }
}

} // namespace

namespace {

// A path is cut behind a backslash or at a blank between words, never inside a folder's name,
// blanks and all.
TEST(ReportLines, APathIsCutBetweenFolderNames) {
    std::vector<std::string> lines;
    WrapLine("TandrelCheck 1.0.0 checks the folder C:\\Program Files (x86)\\Steam\\steamapps\\"
             "common\\Some Game\\plugins",
             40, KeepLine, &lines);
    EXPECT_EQ((std::vector<std::string>{"TandrelCheck 1.0.0 checks the folder C:\\",
                                        "  Program Files (x86)\\Steam\\steamapps\\",
                                        "  common\\Some Game\\plugins"}),
              lines);
    lines.clear();
    WrapLine("file: C:\\Games\\My Very Long Folder Name Here\\plugins\\Tandrel.ini", 40, KeepLine,
             &lines);
    EXPECT_EQ(
        (std::vector<std::string>{"file: C:\\Games\\", "  My Very Long Folder Name Here\\plugins\\",
                                  "  Tandrel.ini"}),
        lines);
}

} // namespace
