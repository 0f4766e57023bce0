// JSON as Kelmot writes it: valid UTF-8 whatever bytes a gateway sent, and no control
// character raw, C1 included, so a terminal or another program takes it as it is.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "model/JsonText.h"

using namespace kelmot;
using Json = nlohmann::json;

namespace {

// Whether `text` holds an unescaped C1 control character (0xC2 0x80 to 0xC2 0x9F) or a
// byte that can only stand for one (0x80 to 0x9F not after a lead byte).
bool holdsRawC1(const std::string& text) {
    for (std::size_t at = 0; at + 1 < text.size(); ++at)
        if (static_cast<unsigned char>(text[at]) == 0xC2 &&
            static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[at + 1]) <= 0x9F)
            return true;
    return false;
}

} // namespace

TEST(JsonTextTest, ControlCharactersAreEscapedAndBytesThatAreNotUtf8Replaced) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string value;   ///< the string as it came from a gateway or a file
        std::string written; ///< the JSON text of that one string
        std::string read;    ///< what a JSON reader makes of it
    } cases[] = {
        {"plain", "eth0", "\"eth0\"", "eth0"},
        {"NEL as UTF-8",
         "a\xC2\x85"
         "b",
         "\"a\\u0085b\"",
         "a\xC2\x85"
         "b"},
        {"first C1", "\xC2\x80", "\"\\u0080\"", "\xC2\x80"},
        {"CSI as UTF-8", "\xC2\x9B[2J", "\"\\u009b[2J\"", "\xC2\x9B[2J"},
        {"last C1", "\xC2\x9F", "\"\\u009f\"", "\xC2\x9F"},
        {"no-break space stays", "\xC2\xA0", "\"\xC2\xA0\"", "\xC2\xA0"},
        {"a character ending in 0x85 stays", "\xE2\x80\x85", "\"\xE2\x80\x85\"", "\xE2\x80\x85"},
        {"C1 right after another character", "\xC3\x82\xC2\x85", "\"\xC3\x82\\u0085\"",
         "\xC3\x82\xC2\x85"},
        {"raw CSI byte", "\x9B[2J", "\"" + replacement + "[2J\"", replacement + "[2J"},
        {"raw NEL byte", "x\x85", "\"x" + replacement + "\"", "x" + replacement},
        {"a lead byte before a raw C1 byte", "\xC2\xC2\x85", "\"" + replacement + "\\u0085\"",
         replacement + "\xC2\x85"},
        {"lead byte cut short", "\xC2", "\"" + replacement + "\"", replacement},
        {"escape", "\x1B]0;t\x07", "\"\\u001b]0;t\\u0007\"", "\x1B]0;t\x07"},
        {"line break", "a\r\nb", "\"a\\r\\nb\"", "a\r\nb"},
        {"DEL is no C1 control", "\x7F", "\"\x7F\"", "\x7F"},
        {"backslash u as text", "\\u0085", "\"\\\\u0085\"", "\\u0085"},
        {"accented", "caf\xC3\xA9", "\"caf\xC3\xA9\"", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string written = jsonText(Json(c.value), -1);
        EXPECT_EQ(c.written, written);
        EXPECT_FALSE(holdsRawC1(written));
        const Json read = Json::parse(written, nullptr, false);
        ASSERT_FALSE(read.is_discarded()) << written;
        EXPECT_EQ(c.read, read.get<std::string>());
    }
}

TEST(JsonTextTest, KeysAndNestedValuesAreEscapedAlike) {
    nlohmann::ordered_json document{{"n\xC2\x85", {{"list", {"\xC2\x9B", 1}}}}};
    EXPECT_EQ("{\n  \"n\\u0085\": {\n    \"list\": [\n      \"\\u009b\",\n      1\n    ]\n  }\n}",
              jsonText(document));
    EXPECT_EQ("[]", escapeC1Controls("[]"));
    EXPECT_EQ("", escapeC1Controls(""));
}
