// The document framework: event routing, the indenting writer and the Expat reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/DocParserChild.h"
#include "model/Trim.h"
#include "model/XmlReader.h"
#include "model/XmlWriter.h"
#include "platform/Trace.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

using namespace kelmot;

namespace {

// A leaf that claims <leaf> and collects its text.
class Leaf : public DocParserChild {
public:
    // Grows across characters() calls while a <leaf> is open, so "ab" then "c" ends as "abc".
    // Root's copy constructor copies it, and CopiesKeepTheirOwnChildList relies on that.
    std::string text;
    // Names of the elements this leaf has claimed and not yet closed. When it is empty, no <leaf>
    // is open, so text and end tags are refused.
    std::vector<std::string> stack;

    std::ostream& writeStream(std::ostream& out) const override { return out << text; }
    XmlWriter& writeXml(XmlWriter& w) const override {
        w.openElement("leaf");
        w.writeText(text);
        w.closeElement();
        return w;
    }
    void reset() override {
        resetFramework();
        text.clear();
        stack.clear();
    }
    // Text outside an open <leaf> is refused so the framework can offer it elsewhere. Inside one,
    // the text is appended and the claim is renewed under the innermost open name.
    int handleCharacters(const std::string& t) override {
        if (stack.empty()) return notClaimed();
        text += t;
        return accept(stack.back());
    }
    int handleStartElement(const std::string& name, AttributeList&) override {
        // A leaf that is already active does not claim a second <leaf> start. Only the element
        // named "leaf" is claimed.
        if (isActive() || name != "leaf") return notClaimed();
        stack.push_back(name);
        return accept(name);
    }
    int handleEndElement(const std::string& name) override {
        // Only the end tag matching the innermost claimed name is taken. complete() hands control
        // back to Root, so a later <leaf> is offered in child order again.
        if (stack.empty() || stack.back() != name) return notClaimed();
        stack.pop_back();
        return complete();
    }
};

// A root <root> with one Leaf child; counts the leaves that ended.
class Root : public DocParserChild {
public:
    // Registered through its address in both constructors. A copy therefore has to register its
    // own member, never the source's.
    Leaf leaf;
    std::vector<std::string> stack;
    // Filled from the version attribute when reading. writeXml writes a fixed "1.0.0", not this
    // field.
    std::string version;

    Root() { addChild(&leaf); }
    // The base copy never carries the other node's child pointers over.
    Root(const Root& other) : DocParserChild(other), leaf(other.leaf), version(other.version) {
        // Without this, events sent to a copy would reach no leaf of its own. With it, b.leaf
        // collects "two" while a.leaf keeps "one".
        addChild(&leaf);
    }
    std::ostream& writeStream(std::ostream& out) const override { return out << leaf; }
    XmlWriter& writeXml(XmlWriter& w) const override {
        AttributeList a;
        // version is added before timestamp. The expected output still lists timestamp first
        // because AttributeList keeps its entries sorted by name.
        a.add("version", "1.0.0");
        a.add("timestamp", "7");
        w.openElement("root", a);
        leaf.writeXml(w);
        w.closeElement();
        return w;
    }
    void reset() override {
        resetFramework();
        leaf.reset();
        stack.clear();
    }
    // Root takes no text itself. Text inside <leaf> reaches the leaf only through the framework's
    // routing to the active child, as the routing test shows.
    int handleCharacters(const std::string&) override { return notClaimed(); }
    int handleStartElement(const std::string& name, AttributeList& attributes) override {
        if (isActive() || name != "root") return notClaimed();
        stack.push_back(name);
        // first/atEnd/next walks every attribute. Only version is kept, and timestamp and any
        // others are ignored.
        for (auto p = attributes.first(); !attributes.atEnd(); p = attributes.next())
            if (p.first == "version") version = p.second;
        return accept(name);
    }
    int handleEndElement(const std::string& name) override {
        if (stack.empty() || stack.back() != name) return notClaimed();
        stack.pop_back();
        return complete();
    }
};

// Serialises the node through XmlWriter with an indent of 4. lineBreaks picks the indented
// multi-line form or the single-line form; both are shown in FiveLinesWithLineBreaksAndOneWithout.
std::string written(const DocParserChild& node, bool lineBreaks) {
    std::ostringstream out;
    XmlWriter writer(out, lineBreaks, 4);
    writer << node;
    return out.str();
}

} // namespace

// A fresh Root has claimed nothing. End tags and text therefore report NotClaimedInactive, not
// NotClaimedActive.
TEST(DocParserChildTest, InactiveNodeIgnoresEndTagsAndText) {
    Root root;
    EXPECT_EQ(DocParserChild::NotClaimedInactive, root.endElement("root"));
    EXPECT_EQ(DocParserChild::NotClaimedInactive, root.characters("x"));
}

TEST(DocParserChildTest, RoutesEventsToTheClaimingChildAndBack) {
    Root root;
    AttributeList none;
    EXPECT_EQ(DocParserChild::Claimed, root.startElement("root", none));
    // Nobody claims <other>: the node stays active and reports it.
    EXPECT_EQ(DocParserChild::NotClaimedActive, root.startElement("other", none));
    // The unmatched <other> start gets no end tag here. The leaf is still claimed because Root is
    // active and offers it to its child.
    EXPECT_EQ(DocParserChild::Claimed, root.startElement("leaf", none));
    EXPECT_EQ(DocParserChild::Claimed, root.characters("ab"));
    EXPECT_EQ(DocParserChild::Claimed, root.characters("c"));
    EXPECT_EQ(DocParserChild::Claimed, root.endElement("leaf"));
    EXPECT_EQ("abc", root.leaf.text);
    // After the child completed, the next sibling is offered in child order again.
    EXPECT_EQ(DocParserChild::Claimed, root.startElement("leaf", none));
    EXPECT_EQ(DocParserChild::Claimed, root.endElement("leaf"));
    // The leaf's end tag gives Claimed because Root stays active. Only Root's own end tag gives
    // Completed and leaves it inactive.
    EXPECT_EQ(DocParserChild::Completed, root.endElement("root"));
    EXPECT_FALSE(root.isActive());
}

TEST(DocParserChildTest, CopiesKeepTheirOwnChildList) {
    Root a;
    a.leaf.text = "one";
    Root b(a);
    AttributeList none;
    // b starts from the copied text "one", so appending "two" yields "onetwo" in b alone.
    b.startElement("root", none);
    b.startElement("leaf", none);
    b.characters("two");
    EXPECT_EQ("one", a.leaf.text);
    EXPECT_EQ("onetwo", b.leaf.text);
}

TEST(AttributeListTest, SortsByNameKeepingDuplicatesInInsertionOrder) {
    AttributeList list;
    list.add("version", "1");
    list.add("timestamp", "2");
    list.addLong("b", -5);
    list.addUnsigned("b", 7);
    // Duplicate names are all kept, giving 4 entries. addLong and addUnsigned store decimal text,
    // -5 and 7.
    EXPECT_EQ(4u, list.count());
    std::vector<std::string> seen;
    for (auto p = list.first(); !list.atEnd(); p = list.next())
        seen.push_back(p.first + "=" + p.second);
    EXPECT_EQ((std::vector<std::string>{"b=-5", "b=7", "timestamp=2", "version=1"}), seen);
    // Once iteration has passed the end, current() gives an empty name. After clear(), first()
    // does the same.
    EXPECT_EQ("", list.current().first);
    list.clear();
    EXPECT_TRUE(list.first().first.empty());
}

TEST(XmlWriterTest, FiveLinesWithLineBreaksAndOneWithout) {
    Root root;
    root.leaf.text = "value";
    // Each depth is indented by 4 spaces, so text at depth 2 gets 8. Without line breaks, only one
    // newline follows the closing root tag.
    EXPECT_EQ("<root timestamp=\"7\" version=\"1.0.0\">\n"
              "    <leaf>\n"
              "        value\n"
              "    </leaf>\n"
              "</root>\n",
              written(root, true));
    EXPECT_EQ("<root timestamp=\"7\" version=\"1.0.0\"><leaf>value</leaf></root>\n",
              written(root, false));
}

TEST(XmlWriterTest, EscapesMarkupSoValuesSurviveAReread) {
    std::ostringstream out;
    XmlWriter writer(out, false, 4);
    AttributeList a;
    a.add("v", "a&b<\"c'>\td");
    writer.openElement("e", a);
    writer.writeText("x<&>y");
    writer.closeElement();
    // In the attribute, &, <, ", ' and > become entities and the tab becomes &#9;. In text, <, &
    // and > are escaped.
    EXPECT_EQ("<e v=\"a&amp;b&lt;&quot;c&apos;&gt;&#9;d\">x&lt;&amp;&gt;y</e>\n", out.str());
}

// Every byte comes back; the reserved characters are turned back into bytes by the reader's
// users (model/XmlBytes.h).
TEST(XmlWriterTest, BytesOutsideAsciiComeBackExactly) {
    // Each case gives a byte string and its escaped form. Well-formed UTF-8 becomes a reference to
    // its code point, so "caf\xC3\xA9" becomes "caf&#233;". Stray, cut and control bytes get the
    // references the table fixes, and xmlBytes maps them back.
    struct Case {
        const char* name;
        std::string value;
        std::string escaped;
    } cases[] = {
        {"utf-8 from a character reference", "caf\xC3\xA9", "caf&#233;"},
        {"four-byte sequence", "\xF0\x9F\x98\x80", "&#128512;"},
        {"stray high byte",
         "a\xE9"
         "b",
         "a&#57577;b"},
        {"cut sequence", "\xC3", "&#57539;"},
        {"control character",
         "a\x01"
         "b\x7F",
         "a&#57345;b&#127;"},
    };
    // Every case writes doc.xml in the same folder, replacing the previous case's file. Each case
    // also reads into a fresh Root.
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.escaped, xmlEscape(c.value, false));
        Root root;
        root.leaf.text = c.value;
        Root read;
        // ASSERT ends the test if the file cannot be read. The raw text is passed through xmlBytes
        // before comparing.
        ASSERT_TRUE(XmlReader::readFile(dir.write("doc.xml", written(root, false)), read));
        EXPECT_EQ(c.value, xmlBytes(read.leaf.text));
    }
}

TEST(XmlWriterTest, NumericTextIsDecimal) {
    std::ostringstream out;
    // No line breaks and an indent of 0: the three numbers are written one after another with no
    // separator.
    XmlWriter writer(out, false, 0);
    writer.openElement("n");
    writer.writeText(static_cast<short>(-3));
    writer.writeText(4294967295u);
    writer.writeText(-7L);
    // closeElement returns 0 here, after the only open element has been closed.
    EXPECT_EQ(0u, writer.closeElement());
    EXPECT_EQ("<n>-34294967295-7</n>\n", out.str());
}

TEST(XmlReaderTest, ReadsWhatTheWriterWrote) {
    TempDir dir;
    Root original;
    original.leaf.text = "a<b & \"c\"";
    // Written with line breaks, so the leaf text comes back surrounded by indentation. trim
    // removes that before comparing, and the reader has already undone the escapes.
    std::string path = dir.write("doc.xml", written(original, true));
    Root read;
    EXPECT_TRUE(XmlReader::readFile(path, read));
    EXPECT_EQ(original.leaf.text, trim(read.leaf.text));
    EXPECT_EQ("1.0.0", read.version);
}

// A file that cannot be opened traces "Error opening stream". Every parse failure traces
// "XMLParser Error", including raw UTF-8 bytes in the text and a Latin-1 declaration.
TEST(XmlReaderTest, RefusedFilesReportTheirReason) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* content; // nullptr: the file does not exist
        const char* trace;
    } cases[] = {
        {"missing", nullptr, "Error opening stream\n"},
        {"empty", "", "XMLParser Error\n"},
        {"truncated", "<root><leaf>abc", "XMLParser Error\n"},
        {"high byte", "<root><leaf>caf\xC3\xA9</leaf></root>", "XMLParser Error\n"},
        {"latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><root>\xE9</root>",
         "XMLParser Error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The missing case uses a name under the temp folder that is never written.
        std::string path = c.content ? dir.write(c.name, c.content) : dir.path("nothing-here");
        // Made per case and before reading, so err() holds only this read's trace.
        TraceCapture capture;
        Root root;
        EXPECT_FALSE(XmlReader::readFile(path, root));
        EXPECT_EQ(c.trace, capture.err());
    }
}

// A document whose root Root does not claim still reads as success. Its <leaf> is never collected
// because Root never became active.
TEST(XmlReaderTest, DocumentsNobodyClaimsReadWithoutError) {
    TempDir dir;
    Root root;
    EXPECT_TRUE(XmlReader::readFile(dir.write("x.xml", "<other><leaf>t</leaf></other>"), root));
    EXPECT_EQ("", root.leaf.text);
}

// parseFile refuses a null parser handle, a null path and a null node. release resets the handle
// to nullptr.
TEST(XmlReaderTest, ParseFileRefusesMissingArguments) {
    XmlParserHandle handle = nullptr;
    Root root;
    EXPECT_FALSE(XmlReader::parseFile(handle, "x", &root)); // no parser
    XmlReader::create(handle);
    // The cast selects the const char* overload for the null path.
    EXPECT_FALSE(XmlReader::parseFile(handle, static_cast<const char*>(nullptr), &root));
    EXPECT_FALSE(XmlReader::parseFile(handle, "x", nullptr));
    XmlReader::release(handle);
    EXPECT_EQ(nullptr, handle);
}

// The default blank set includes space, \n, \t, \r and \b. Only the ends are stripped, so inner
// spaces stay. A second argument replaces the set.
TEST(TrimTest, StripsTheBlankSet) {
    EXPECT_EQ("", trim(" \n\t\r\b"));
    EXPECT_EQ("a b", trim("\b a b\r\n"));
    EXPECT_EQ("x", trim("--x--", "-"));
    EXPECT_EQ("", trim(""));
}
