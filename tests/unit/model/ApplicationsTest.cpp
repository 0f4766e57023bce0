// Application package slots: lookup defaults, order, both written forms and the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "model/CGApplications.h"
#include "support/SectionRoot.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// Builds an entry with all three fields set, so the expected values in the tests read as one call.
ApplicationEntry entry(std::uint32_t pkgNum, bool active, const std::string& name) {
    ApplicationEntry e;
    e.pkgNum = pkgNum;
    e.active = active;
    e.name = name;
    return e;
}

// Returns the slot keys in the container's iteration order. It also checks that each key equals
// the pkgNum stored in its entry, so the tests see both the order and the agreement between key
// and entry.
std::vector<std::uint32_t> packageNumbers(const CGApplications& applications) {
    std::vector<std::uint32_t> numbers;
    for (const auto& slot : applications.entries()) {
        EXPECT_EQ(slot.first, slot.second.pkgNum);
        numbers.push_back(slot.first);
    }
    return numbers;
}

} // namespace

// A default entry is pkgNum 1, active, named "unknown". Changing any one field breaks equality.
TEST(ApplicationEntryTest, DefaultsAndEquality) {
    EXPECT_EQ(entry(1, true, "unknown"), ApplicationEntry());
    EXPECT_NE(entry(2, true, "unknown"), ApplicationEntry());
    EXPECT_NE(entry(1, false, "unknown"), ApplicationEntry());
    EXPECT_NE(entry(1, true, "modbus 1.2"), ApplicationEntry());
}

// Only slot 3 holds a stored entry. Every other number, from 0 up to the largest 32-bit value,
// yields the default entry with pkgNum replaced by the number asked for.
TEST(CGApplicationsTest, EntryForAnEmptySlotIsADefaultWithThatNumber) {
    CGApplications applications;
    applications.setEntry(entry(3, false, "logger 2.0"));
    for (std::uint32_t pkgNum : {0u, 1u, 9u, 4294967295u})
        EXPECT_EQ(entry(pkgNum, true, "unknown"), applications.entryFor(pkgNum)) << pkgNum;
    EXPECT_EQ(entry(3, false, "logger 2.0"), applications.entryFor(3));
}

// Added as 7, 0, 9, 3, the slots come out as 0, 3, 7, 9. The second setEntry for 7 replaces the
// slot rather than adding one, and it also returns true.
TEST(CGApplicationsTest, SetEntryReplacesTheSlotAndKeepsAscendingOrder) {
    CGApplications applications;
    for (std::uint32_t pkgNum : {7u, 0u, 9u, 3u})
        EXPECT_TRUE(applications.setEntry(entry(pkgNum, true, "v" + std::to_string(pkgNum))));
    EXPECT_TRUE(applications.setEntry(entry(7, false, "v7b")));
    EXPECT_EQ((std::vector<std::uint32_t>{0, 3, 7, 9}), packageNumbers(applications));
    EXPECT_EQ(entry(7, false, "v7b"), applications.entryFor(7));

    // Finds each pkgNum attribute in the written XML. Rising positions prove that the XML is
    // written in slot order, not in insertion order.
    std::string written = xmlText(applications);
    std::vector<std::size_t> at;
    for (const char* n : {"pkgNum=\"0\"", "pkgNum=\"3\"", "pkgNum=\"7\"", "pkgNum=\"9\""})
        at.push_back(written.find(n));
    for (std::size_t i = 0; i < at.size(); ++i)
        ASSERT_NE(std::string::npos, at[i]);
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << written;
}

// The XML form puts the name on its own line indented by four spaces, while the stream form writes
// it unindented. An empty collection writes nothing in either form.
TEST(CGApplicationsTest, WritesBothFormsOfAnEntry) {
    CGApplications applications;
    applications.setEntry(entry(2, false, "modbus 1.2"));
    EXPECT_EQ("<application active=\"false\" pkgNum=\"2\">\n"
              "    modbus 1.2\n"
              "</application>\n",
              xmlText(applications));
    EXPECT_EQ("<application active=\"false\" pkgNum=\"2\">\n"
              "modbus 1.2\n"
              "</application>\n",
              streamText(applications));
    EXPECT_EQ("", xmlText(CGApplications()));
    EXPECT_EQ("", streamText(CGApplications()));
}

// The round trip covers an empty name, a name full of XML-special characters and the largest
// pkgNum.
TEST(CGApplicationsTest, RoundTripKeepsEveryEntry) {
    CGApplications original;
    original.setEntry(entry(0, true, "gw-core 3.1.4"));
    original.setEntry(entry(5, false, ""));
    original.setEntry(entry(9, true, "a<b & \"c\""));
    original.setEntry(entry(4294967295u, false, "last"));
    bool parsed = false;
    CGApplications read = roundTrip(original, &parsed);
    EXPECT_TRUE(parsed);
    EXPECT_EQ(original, read);
}

// A missing pkgNum reads as 1 and a missing active reads as true. Active is true only for the
// exact text "true", so "yes" and "TRUE" read as false. pkgNum takes its leading digits, so "12ab"
// gives 12, and text with no digits gives 0. Blanks around the name are trimmed.
TEST(CGApplicationsTest, ReaderQuirks) {
    struct Case {
        const char* name;
        const char* inner;
        ApplicationEntry expected;
    } cases[] = {
        {"no attributes", "<application>x</application>", entry(1, true, "x")},
        {"active yes", R"(<application active="yes" pkgNum="4">x</application>)",
         entry(4, false, "x")},
        {"active TRUE", R"(<application active="TRUE" pkgNum="4">x</application>)",
         entry(4, false, "x")},
        {"active true", R"(<application active="true" pkgNum="4">x</application>)",
         entry(4, true, "x")},
        {"digits then letters", R"(<application pkgNum="12ab">x</application>)",
         entry(12, true, "x")},
        {"no digits", R"(<application pkgNum="x">x</application>)", entry(0, true, "x")},
        {"blanks around the name", "<application pkgNum=\"3\">\n\t  gw-core 3.1 \r\n</application>",
         entry(3, true, "gw-core 3.1")},
        {"empty content", R"(<application pkgNum="3"></application>)", entry(3, true, "")},
        {"empty element", R"(<application pkgNum="3"/>)", entry(3, true, "")},
        {"unknown attribute", R"(<application pkgNum="3" slot="9">x</application>)",
         entry(3, true, "x")},
        {"later duplicate wins",
         R"(<application pkgNum="3">old</application><application active="false" pkgNum="3">new</application>)",
         entry(3, false, "new")},
        {"nested element not claimed",
         R"(<application pkgNum="3">a<application pkgNum="4">b</application></application>)",
         entry(3, true, "ab")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool parsed = false;
        CGApplications read = readSection<CGApplications>(c.inner, &parsed);
        EXPECT_TRUE(parsed);
        // Each case must yield exactly one slot. For the duplicate and nested cases, that proves
        // the later element replaces the slot and the inner text joins the outer name.
        ASSERT_EQ(1u, read.entries().size());
        EXPECT_EQ(c.expected, read.entries().begin()->second);
    }
}

// A number that is negative or above 4294967295 drops only its own entry. For example, 4294967296
// must not wrap to 0 and overwrite "kept".
TEST(CGApplicationsTest, APackageNumberThatFitsNoSlotRefusesTheEntry) {
    for (const char* number : {"-1", "4294967296", "99999999999999999999999", "-4294967295"}) {
        SCOPED_TRACE(number);
        const std::string inner = std::string(R"(<application pkgNum="0">kept</application>)") +
                                  "<application pkgNum=\"" + number + "\">forged</application>";
        bool parsed = false;
        CGApplications read = readSection<CGApplications>(inner, &parsed);
        EXPECT_TRUE(parsed) << "the rest of the file still reads";
        ASSERT_EQ(1u, read.entries().size()) << "nothing wraps onto another slot";
        EXPECT_EQ(entry(0, true, "kept"), read.entries().begin()->second);
    }
    bool parsed = false;
    const CGApplications top = readSection<CGApplications>(
        R"(<application pkgNum="4294967295">top</application>)", &parsed);
    ASSERT_EQ(1u, top.entries().size());
    EXPECT_EQ(4294967295u, top.entries().begin()->first) << "the largest number still fits";
}

// Drives the parser callbacks directly. Text before startElement is not claimed. Pieces of text
// are joined before trimming: "  web" and "ui 0.9\n\b" give "webui 0.9", so the trailing control
// characters are dropped too. An end tag with another name keeps the element open and answers
// NotClaimedActive.
TEST(CGApplicationsTest, ReadsTextArrivingInPieces) {
    CGApplications applications;
    AttributeList attributes;
    attributes.add("pkgNum", "6");
    EXPECT_EQ(DocParserChild::NotClaimedInactive, applications.characters("stray"));
    EXPECT_EQ(DocParserChild::Claimed, applications.startElement("application", attributes));
    EXPECT_EQ(DocParserChild::Claimed, applications.characters("  web"));
    EXPECT_EQ(DocParserChild::Claimed, applications.characters("ui 0.9\n\b"));
    EXPECT_EQ(DocParserChild::NotClaimedActive, applications.endElement("other"));
    EXPECT_EQ(DocParserChild::Completed, applications.endElement("application"));
    EXPECT_EQ(entry(6, true, "webui 0.9"), applications.entryFor(6));
}

// The copy constructor takes the entries but not the unfinished element, so the copy is inactive
// and leaves further text unclaimed. Assignment carries the half-read element, so that element can
// finish as "half read" in slot 2.
TEST(CGApplicationsTest, CopyStartsFreshWhileAssignmentContinuesAnUnfinishedRead) {
    CGApplications reading;
    reading.setEntry(entry(0, true, "core"));
    AttributeList attributes;
    attributes.add("pkgNum", "2");
    reading.startElement("application", attributes);
    reading.characters("half");

    CGApplications copy(reading);
    CGApplications assigned;
    assigned = reading;
    EXPECT_EQ(reading, copy);
    EXPECT_FALSE(copy.isActive());
    EXPECT_EQ(DocParserChild::NotClaimedInactive, copy.characters(" read"));
    EXPECT_EQ(DocParserChild::Claimed, assigned.characters(" read"));
    EXPECT_EQ(DocParserChild::Completed, assigned.endElement("application"));
    EXPECT_EQ(entry(2, true, "half read"), assigned.entryFor(2));
    // The copy never received the half-read element, so it still holds slot 0 alone.
    EXPECT_EQ((std::vector<std::uint32_t>{0}), packageNumbers(copy));

    // reset both empties the entries and ends any unfinished read.
    assigned.reset();
    EXPECT_TRUE(assigned.entries().empty());
    EXPECT_FALSE(assigned.isActive());
}

// Equality looks at the stored entries. Setting slot 2 to exactly the default entry still makes
// the collections unequal, so a stored default differs from an empty slot.
TEST(CGApplicationsTest, EqualityComparesTheEntries) {
    CGApplications a;
    a.setEntry(entry(1, true, "x"));
    CGApplications b = a;
    EXPECT_TRUE(a == b);
    b.setEntry(entry(1, false, "x"));
    EXPECT_TRUE(a != b);
    CGApplications c = a;
    c.setEntry(entry(2, true, "unknown"));
    EXPECT_TRUE(a != c);
}
