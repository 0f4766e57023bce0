// How a value of any bytes is written into a session file and read back: the written form
// of each kind of byte, the exact return of every byte string through the real reader, in
// attribute values and in element text, and files of the older writer read as before.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/DocParserChild.h"
#include "model/XmlBytes.h"
#include "model/XmlReader.h"
#include "model/XmlWriter.h"
#include "support/SectionRoot.h"

using namespace kelmot;

namespace {

// A list of values, each written as <v a="VALUE">VALUE</v> and read back the way the
// sections read theirs: attributes as the reader hands them over, text through
// elementBytes once the element has ended.
class Values : public DocParserChild {
public:
    std::vector<std::string> written;
    std::vector<std::string> attributes;
    std::vector<std::string> texts;

    std::ostream& writeStream(std::ostream& out) const override { return out; }
    XmlWriter& writeXml(XmlWriter& w) const override {
        w.openElement("values");
        for (const std::string& value : written) {
            AttributeList a;
            a.add("a", value);
            w.openElement("v", a);
            w.writeText(value);
            w.closeElement();
        }
        w.closeElement();
        return w;
    }
    void reset() override { resetFramework(); }
    int handleCharacters(const std::string& t) override {
        if (!inValue) return notClaimed();
        buffer += t;
        return accept("v");
    }
    int handleStartElement(const std::string& name, AttributeList& list) override {
        if (name == "values" && !isActive()) return accept(name);
        if (name != "v" || !isActive()) return notClaimed();
        inValue = true;
        buffer.clear();
        for (auto p = list.first(); !list.atEnd(); p = list.next())
            if (p.first == "a") attributes.push_back(p.second);
        return accept(name);
    }
    int handleEndElement(const std::string& name) override {
        if (name == "values") return complete();
        inValue = false;
        texts.push_back(elementBytes(buffer));
        return accept(name);
    }

private:
    bool inValue = false;
    std::string buffer;
};

std::string document(const DocParserChild& root) {
    std::ostringstream out;
    XmlWriter writer(out, true, 4);
    writer << root;
    return out.str();
}

// Writes every value, reads the file back and expects each value in both forms.
void expectEachComesBack(const std::vector<std::string>& values) {
    Values original;
    original.written = values;
    const std::string text = document(original);
    for (unsigned char c : text)
        ASSERT_TRUE(c < 0x80 && (c >= 0x20 || c == '\n' || c == '\t')) << "byte " << int(c);
    Values read;
    ASSERT_TRUE(test::parseInto(text, read));
    ASSERT_EQ(values.size(), read.attributes.size());
    ASSERT_EQ(values.size(), read.texts.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (read.attributes[i] != values[i] || read.texts[i] != values[i])
            FAIL() << "value " << i << " (" << ::testing::PrintToString(values[i])
                   << ") came back as attribute " << ::testing::PrintToString(read.attributes[i])
                   << " and text " << ::testing::PrintToString(read.texts[i]);
    }
}

std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list)
        out += static_cast<char>(b);
    return out;
}

} // namespace

TEST(XmlBytesTest, WritesEachKindOfByteInItsOwnForm) {
    struct Case {
        const char* what;
        std::string value;
        std::string attribute;
        std::string text;
    } cases[] = {
        // As the writer always wrote them.
        {"plain", "eth0", "eth0", "eth0"},
        {"markup", "a<&>\"'b", "a&lt;&amp;&gt;&quot;&apos;b", "a&lt;&amp;&gt;&quot;&apos;b"},
        {"blanks inside", "a b\tc\nd", "a b&#9;c&#10;d", "a b\tc\nd"},
        {"carriage return inside", "a\rb", "a&#13;b", "a&#13;b"},
        {"delete", "a\x7F", "a&#127;", "a&#127;"},
        {"two-byte UTF-8", "caf\xC3\xA9", "caf&#233;", "caf&#233;"},
        {"three-byte UTF-8", "\xE2\x82\xAC", "&#8364;", "&#8364;"},
        {"four-byte UTF-8", "\xF0\x9F\x98\x80", "&#128512;", "&#128512;"},
        {"just after the reserved range", "\xEE\x84\x80", "&#57600;", "&#57600;"},
        {"blanks around an attribute", " x ", " x ", "&#57376;x&#57376;"},
        {"empty", "", "", ""},
        // Bytes XML cannot carry: U+E000 + byte.
        {"zero byte", bytes({0}), "&#57344;", "&#57344;"},
        {"control byte", "a\x01z", "a&#57345;z", "a&#57345;z"},
        {"escape", "\x1B[0m", "&#57371;[0m", "&#57371;[0m"},
        {"backspace", "a\bz", "a&#57352;z", "a&#57352;z"},
        {"Latin-1 byte", "caf\xE9", "caf&#57577;", "caf&#57577;"},
        {"byte FF", "\xFF", "&#57599;", "&#57599;"},
        {"lone continuation byte", "\x80", "&#57472;", "&#57472;"},
        {"overlong slash", "\xC0\xAF", "&#57536;&#57519;", "&#57536;&#57519;"},
        {"overlong three bytes", "\xE0\x80\xAF", "&#57568;&#57472;&#57519;",
         "&#57568;&#57472;&#57519;"},
        {"encoded surrogate", "\xED\xA0\x80", "&#57581;&#57504;&#57472;",
         "&#57581;&#57504;&#57472;"},
        {"cut sequence", "\xE2\x82z", "&#57570;&#57474;z", "&#57570;&#57474;z"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "&#57588;&#57488;&#57472;&#57472;",
         "&#57588;&#57488;&#57472;&#57472;"},
        {"non-character U+FFFE", "\xEF\xBF\xBE", "&#57583;&#57535;&#57534;",
         "&#57583;&#57535;&#57534;"},
        // A character of the reserved range: each of its bytes.
        {"U+E000 itself", "\xEE\x80\x80", "&#57582;&#57472;&#57472;", "&#57582;&#57472;&#57472;"},
        {"U+E0FF itself", "\xEE\x83\xBF", "&#57582;&#57475;&#57535;", "&#57582;&#57475;&#57535;"},
        // Blanks the readers strip around element text.
        {"blanks around text", " \t\r\nx\n\r\t ", " &#9;&#13;&#10;x&#10;&#13;&#9; ",
         "&#57376;&#57353;&#57357;&#57354;x&#57354;&#57357;&#57353;&#57376;"},
        {"only blanks", "  ", "  ", "&#57376;&#57376;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.attribute, xmlEscape(c.value, true));
        EXPECT_EQ(c.text, xmlEscape(c.value, false));
    }
}

TEST(XmlBytesTest, EveryByteAloneAndEveryPairComesBack) {
    std::vector<std::string> values;
    for (int first = 0; first < 256; ++first) {
        values.push_back(bytes({first}));
        for (int second = 0; second < 256; ++second)
            values.push_back(bytes({first, second}));
    }
    expectEachComesBack(values);
}

// Every three-byte string that starts like a reserved character, inside the range and
// around it, alone and between other bytes.
TEST(XmlBytesTest, ReservedCharactersAndTheirNeighboursComeBack) {
    std::vector<std::string> values;
    for (int second = 0; second < 256; ++second)
        for (int third = 0; third < 256; ++third)
            values.push_back(bytes({0xEE, second, third}));
    for (int byte = 0; byte < 256; ++byte) {
        values.push_back(bytes({0xEE, 0x80 + (byte >> 6), 0x80 + (byte & 0x3F), byte}));
        values.push_back(bytes({byte, 0xEE, 0x83}));
        values.push_back(bytes({' ', 0xEE, 0x80, 0x80 + (byte & 0x3F), ' '}));
    }
    expectEachComesBack(values);
}

TEST(XmlBytesTest, MixturesComeBack) {
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    std::string everyByteBackwards(everyByte.rbegin(), everyByte.rend());
    expectEachComesBack({
        everyByte,
        everyByteBackwards,
        "caf\xC3\xA9 caf\xE9 \xEE\x80\x80 " + bytes({0}) + " \xF0\x9F\x98\x80 \xF0\x9F\x98",
        "\b\b x \b\b",
        "\xC3",
        "\xC3\xC3\xA9",
        "\xE2\x82\xE2\x82\xAC",
        "\xF0\x9F\x98\xF0\x9F\x98\x80",
        "\xF8\x88\x80\x80\x80",
        "\xED\xBF\xBF\xEE\x80\x80",
        "&#57344;",
        "]]>",
        "\r\n",
        "\n\nx\n\n",
        "\t",
    });
}

// What the writer before the reserved range could put in a file: "?" for control bytes,
// a reference to the character of the same number for a byte of no UTF-8, references for
// UTF-8. Such files read as they always did, and a save writes them unchanged.
TEST(XmlBytesTest, FilesOfTheOlderWriterReadAsBefore) {
    struct Case {
        const char* what;
        std::string file;
        std::string value;
    } cases[] = {
        {"control byte written as ?", "a?b", "a?b"},
        {"Latin-1 byte as its character", "caf&#233;", "caf\xC3\xA9"},
        {"cut sequence as its character", "&#195;", "\xC3\x83"},
        {"non-character as three characters", "&#239;&#191;&#190;", "\xC3\xAF\xC2\xBF\xC2\xBE"},
        {"delete", "a&#127;", "a\x7F"},
        {"four-byte character", "&#128512;", "\xF0\x9F\x98\x80"},
        {"entities", "a&lt;&amp;&gt;&quot;&apos;b", "a<&>\"'b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Values read;
        ASSERT_TRUE(test::parseInto("<values>\n    <v a=\"" + c.file + "\">\n        " + c.file +
                                        "\n    </v>\n</values>\n",
                                    read));
        ASSERT_EQ(1u, read.texts.size());
        EXPECT_EQ(c.value, read.attributes[0]);
        EXPECT_EQ(c.value, read.texts[0]);
        EXPECT_EQ(c.file, xmlEscape(c.value, true));
        EXPECT_EQ(c.file, xmlEscape(c.value, false));
    }
}

TEST(XmlBytesTest, ReadingTurnsOnlyReservedCharactersIntoBytes) {
    EXPECT_EQ("plain", xmlBytes("plain"));
    EXPECT_EQ(bytes({'a', 0, 0xFF, 'b'}), xmlBytes("a\xEE\x80\x80\xEE\x83\xBF"
                                                   "b"));
    EXPECT_EQ("\xEE\x84\x80", xmlBytes("\xEE\x84\x80")) << "U+E100 is no reserved character";
    EXPECT_EQ("\xEE\x80", xmlBytes("\xEE\x80")) << "a cut character stays as it is";
    EXPECT_EQ(" ", elementBytes("\n    \xEE\x80\xA0\n    "));
    EXPECT_EQ("x", elementBytes("\n    x \n"));
}
