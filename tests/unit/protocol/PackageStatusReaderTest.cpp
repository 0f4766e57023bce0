// The package status reader on its own: record boundaries, the flag byte, long names and
// data that ends inside a record.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "protocol/PackageStatusReader.h"
#include "support/TraceCapture.h"

using namespace kelmot;

namespace {

// A record is the number byte, the flag byte, the name and a '|' terminator. The braced
// initializer keeps a zero number or flag, which a C string would cut off.
std::string record(char number, char flag, const std::string& name) {
    return std::string{number, flag} + name + "|";
}

struct Result {
    int stored;
    CGApplications applications;
};

// stored is the number of records read, which can be more than the distinct entries stored.
Result read(const std::string& data) {
    std::istringstream in(data);
    Result result{0, {}};
    result.stored = readPackageStatus(in, result.applications);
    return result;
}

} // namespace

TEST(PackageStatusReader, ReadsEachCompleteRecord) {
    struct Case {
        const char* what;
        std::string data;
        std::vector<ApplicationEntry> entries;
        // The default -1 means the expected return equals the entry count.
        int records = -1; // records read when they are more than the entries left
    };
    // A name of exactly MaxPackageNameLength is kept whole. Longer names are cut to it and the
    // rest up to '|' is skipped, so the next record still parses.
    const std::string longest(MaxPackageNameLength, 'n');
    // Any nonzero flag byte reads as true, and a later record for the same number replaces the
    // earlier one while both are counted. A record cut off before its '|' is dropped and the
    // earlier ones are kept.
    const Case cases[] = {
        {"no data", "", {}},
        {"two records",
         record(0, 1, "monitor 1.0") + record(3, 0, "relay 2.1"),
         {{0, true, "monitor 1.0"}, {3, false, "relay 2.1"}}},
        {"flag bytes",
         record(1, 2, "a") + record(2, '\x80', "b") + record(4, '\xFF', "c"),
         {{1, true, "a"}, {2, true, "b"}, {4, true, "c"}}},
        {"empty name", record(5, 0, ""), {{5, false, ""}}},
        {"bytes of any value in a name",
         record('\xFE', 1, std::string("a\0\n\xC3", 4)),
         {{254, true, std::string("a\0\n\xC3", 4)}}},
        {"longest name", record(6, 1, longest), {{6, true, longest}}},
        {"longer name cut, next record intact",
         record(6, 1, longest + "overflow") + record(7, 0, "next"),
         {{6, true, longest}, {7, false, "next"}}},
        {"same slot twice",
         record(2, 1, "first") + record(2, 0, "second"),
         {{2, false, "second"}},
         2},
        {"ends after the number",
         record(1, 1, "kept") + std::string(1, '\x02'),
         {{1, true, "kept"}}},
        {"ends after the flag",
         record(1, 1, "kept") + std::string("\x02\x01", 2),
         {{1, true, "kept"}}},
        {"ends inside the name",
         record(1, 1, "kept") + std::string("\x02\x01partial", 9),
         {{1, true, "kept"}}},
        {"ends inside a long name", std::string("\x02\x01", 2) + std::string(1000, 'x'), {}},
    };
    // Captures the reader's trace so it stays out of the test output.
    TraceCapture trace;
    for (const Case& c : cases) {
        Result result = read(c.data);
        EXPECT_EQ(result.stored, c.records < 0 ? static_cast<int>(c.entries.size()) : c.records)
            << c.what;
        ASSERT_EQ(result.applications.entries().size(), c.entries.size()) << c.what;
        for (const ApplicationEntry& expected : c.entries)
            EXPECT_EQ(result.applications.entryFor(expected.pkgNum), expected) << c.what;
    }
}

TEST(PackageStatusReader, TracesEachPassWithItsOffsets) {
    TraceCapture trace;
    // The first pass traces offsets after the number (1), the flag (2) and the name with its '|'
    // (12 = 2 + 9 + 1). The second pass reads the lone byte to reach 13 and then stops, so all
    // three offsets stay 13.
    read(record(3, 2, "relay 2.1") + std::string("\x04", 1));
    EXPECT_EQ(trace.err(), "Pass\nOffset 1\nOffset 2\nOffset 12\n"
                           "Package number 3\nAP Name relay 2.1\nStart on boot 1\n"
                           "Pass\nOffset 13\nOffset 13\nOffset 13\n");
    // All tracing goes to the error stream.
    EXPECT_EQ(trace.out(), "");
}
