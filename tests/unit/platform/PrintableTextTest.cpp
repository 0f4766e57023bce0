// Gateway and network text made safe for a terminal: what stays, what is escaped, and which
// line breaks a multi-line text keeps.
#include <gtest/gtest.h>

#include <string>

#include "platform/PrintableText.h"

using namespace kelmot;
using namespace std::string_literals;

// Each row feeds one input to both functions. printableText writes every byte outside printable
// US-ASCII, and the backslash itself, as \xHH with upper-case hex. printableLines escapes the same
// bytes but turns each line break into one line feed, a CR LF pair counting as one break and a
// lone CR or LF as one each.
TEST(PrintableTextTest, EscapesEveryByteATerminalWouldAct) {
    struct Case {
        const char* name;
        std::string text;
        const char* single;   // printableText
        const char* multiple; // printableLines
    } cases[] = {
        {"printable US-ASCII stays", " az~|\"", " az~|\"", " az~|\""},
        {"window title", "\x1b]0;owned\x07", "\\x1B]0;owned\\x07", "\\x1B]0;owned\\x07"},
        {"clipboard write", "\x1b]52;c;eA==\x1b\\", "\\x1B]52;c;eA==\\x1B\\x5C",
         "\\x1B]52;c;eA==\\x1B\\x5C"},
        {"screen clearing", "\x1b[2J\x1b[H", "\\x1B[2J\\x1B[H", "\\x1B[2J\\x1B[H"},
        {"8-bit CSI, DEL and 0xFF",
         "\x9b"
         "2J\x7f\xff",
         "\\x9B2J\\x7F\\xFF", "\\x9B2J\\x7F\\xFF"},
        {"zero byte", "a\0b"s, "a\\x00b", "a\\x00b"},
        {"backslash, so an escape is never ambiguous", "C:\\x1B", "C:\\x5Cx1B", "C:\\x5Cx1B"},
        {"line feed", "a\nb", "a\\x0Ab", "a\nb"},
        {"CR LF is one break", "a\r\nb\r\n", "a\\x0D\\x0Ab\\x0D\\x0A", "a\nb\n"},
        {"a lone CR cannot overwrite a line", "ok\rforged", "ok\\x0Dforged", "ok\nforged"},
        {"LF CR is two breaks", "a\n\rb", "a\\x0A\\x0Db", "a\n\nb"},
        {"tab", "a\tb", "a\\x09b", "a\\x09b"},
        {"nothing", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.single, printableText(c.text)) << c.name;
        EXPECT_EQ(c.multiple, printableLines(c.text)) << c.name;
    }
}

// A round trip over all 256 byte values, then an escape written with lower-case hex digits, which
// reading accepts; the x itself must be lower-case, as the refused \X41 shows.
TEST(PrintableTextTest, ReadingTheEscapedFormGivesBackEveryByte) {
    std::string every;
    for (int b = 0; b < 256; ++b)
        every += static_cast<char>(b);
    std::string back;
    // ASSERT stops the test here, since comparing back after a failed read would show nothing.
    ASSERT_TRUE(kelmot::readPrintableText(kelmot::printableText(every), back));
    EXPECT_EQ(every, back);
    ASSERT_TRUE(kelmot::readPrintableText("a\\x5cb\\x1b", back));
    EXPECT_EQ("a\\b\x1B", back);
    // A backslash that printableText would not have written is no escape at all.
    for (const char* broken : {"\\", "a\\", "\\x", "\\x4", "\\xG0", "\\n", "\\X41"})
        EXPECT_FALSE(kelmot::readPrintableText(broken, back)) << broken;
}
