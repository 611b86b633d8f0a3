// Names of key codes, as players read them in the report.
#include <gtest/gtest.h>

#include "diagnostics/diagnostics.h"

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

} // namespace
