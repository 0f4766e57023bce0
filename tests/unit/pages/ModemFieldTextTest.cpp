// What the modem account fields let through: nothing that would split or corrupt a
// "chat.dial" line.
#include <gtest/gtest.h>

#include <string>

#include "pages/ModemFieldText.h"

using namespace kelmot;

// Only space through '~', minus '|', is kept. Other bytes are dropped, not replaced, so "a|b"
// becomes "ab" and UTF-8 bytes vanish. An embedded NUL is dropped too. A negative char such as -1
// is refused.
TEST(ModemFieldText, KeepsPrintableAsciiOnly) {
    const struct {
        std::string typed;
        std::string kept;
    } cases[] = {
        {"internet.example", "internet.example"},
        {"a|b", "ab"},
        {"line\nbreak\r", "linebreak"},
        {"tab\there", "tabhere"},
        {"caf\xC3\xA9", "caf"},
        {std::string("nul\0x", 5), "nulx"},
        {"~ !\"#", "~ !\"#"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.kept, modemFieldText(c.typed)) << c.typed;
    EXPECT_TRUE(isModemFieldChar(' '));
    EXPECT_TRUE(isModemFieldChar('~'));
    EXPECT_FALSE(isModemFieldChar('|'));
    EXPECT_FALSE(isModemFieldChar(0x7F));
    EXPECT_FALSE(isModemFieldChar(0xE9));
    EXPECT_FALSE(isModemFieldChar(-1));
}
