// Dial schedule: windows and their merging, the "modMgr.cfg" dialer file and the session
// file form.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "model/CGDialTimes.h"
#include "platform/Clock.h"
#include "support/SectionRoot.h"
#include "support/TraceCapture.h"

using namespace kelmot;

namespace {

using Windows = std::vector<DialInterval>;

// Fixes the PC's time zone for every schedule the test creates.
class DialTimesTest : public ::testing::Test {
protected:
    // The clock gets 0 and the offset in minutes, and the scope installs it while the fixture
    // lives. The members are built in declaration order, so the clock exists before the scope
    // refers to it and outlives it.
    explicit DialTimesTest(int offsetMinutes = 0) : clock(0, offsetMinutes), scope(clock) {}

    // Switches to UTC display before any window is added. The display offset decides which windows
    // count as neighbours when they merge, as DisplayOrderDecidesWhichWindowsAreNeighbours shows.
    static CGDialTimes utcSchedule(const Windows& windows) {
        CGDialTimes times;
        times.setDisplayInUTC(true);
        for (const DialInterval& w : windows)
            times.addInterval(w);
        return times;
    }

    // Returns the written dialer text and also fails the test if writing reports failure.
    static std::string dialerFile(const CGDialTimes& times) {
        std::ostringstream out;
        EXPECT_TRUE(times.writeDialerFile(out));
        return out.str();
    }

    FixedClock clock;
    ScopedClock scope;
    TraceCapture quiet; // parseParam traces every option
};

class DialTimesLocalTest : public DialTimesTest {
protected:
    // Sets the PC 60 minutes east of UTC, so each schedule created here has a time-zone offset of
    // 60.
    DialTimesLocalTest() : DialTimesTest(60) {}
};

} // namespace

// set stores the displayed start minus the offset, brought into 0 to 1439. For example, 30 at
// offset 60 gives -30, stored as 1410, and -5000 plus 4 × 1440 gives 760. A duration of 1440 or
// more becomes the whole day starting at 0.
TEST(DialIntervalTest, SetStoresTheDisplayedTimeAsUtc) {
    struct Case {
        std::int32_t start;
        std::uint32_t duration;
        std::int32_t offset;
        DialInterval expected;
    } cases[] = {
        {480, 60, 0, {480, 60}},    {480, 90, 60, {420, 90}}, // 08:00 at UTC+1 is 07:00 UTC
        {30, 30, 60, {1410, 30}},                             // across midnight
        {0, 10, -600, {600, 10}},   // negative offsets are subtracted whole
        {480, 60, 1500, {420, 60}}, // positive offsets reduced to a day first
        {100, 1500, 0, {0, 1440}},  // a day or more is the whole day
        {1439, 1440, 0, {0, 1440}}, {-5000, 10, 0, {760, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.duration) + "@" +
                     std::to_string(c.offset));
        DialInterval w;
        w.set(c.start, c.duration, c.offset);
        EXPECT_EQ(c.expected.start, w.start);
        EXPECT_EQ(c.expected.duration, w.duration);
    }
    // Extreme values stay inside the day instead of overflowing.
    DialInterval extreme(std::numeric_limits<std::int32_t>::max(), 5,
                         std::numeric_limits<std::int32_t>::min());
    // The start 2147483647 leaves 127 within a day, and subtracting -2147483648 adds 128 more,
    // giving 255.
    EXPECT_EQ(255, extreme.start);
}

// startAt and endAt add the offset and wrap into the day. The end is 1380 + 120 = 1500, which
// wraps to 60. With offset -1500, the start is -120, which wraps to 1320.
TEST(DialIntervalTest, StartEndAndContainsAcrossMidnight) {
    DialInterval night(1380, 120); // 23:00 to 01:00
    EXPECT_EQ(1380, night.startAt(0));
    EXPECT_EQ(60, night.endAt(0));
    EXPECT_EQ(0, night.startAt(60));
    EXPECT_EQ(1320, night.startAt(-1500));
    EXPECT_EQ(1380, night.endAt(-120));

    struct Case {
        std::int64_t t;
        bool inside;
    } cases[] = {{1380, true}, {1379, false}, {0, true},    {60, true},
                 {61, false},  {-60, true},   {1500, true}, {2820, true}};
    // contains first wraps t into the day and includes both ends. So 60 is inside while 61 is not,
    // and -60 and 2820 both land on 1380.
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, night.contains(c.t)) << c.t;
}

// The dialer text writes the start as hours × 100 plus minutes. For example, 485 minutes is 8 h
// 05, written 805, and 5 minutes stays "5".
TEST(DialIntervalTest, DialerText) {
    struct Case {
        DialInterval w;
        const char* text;
    } cases[] = {
        {{5, 30}, "5,30"},    {{485, 60}, "805,60"}, {{870, 90}, "1430,90"},
        {{60, 15}, "100,15"}, {{0, 1440}, "0,1440"}, {{1439, 1}, "2359,1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.w.toDialerText());
}

// Windows merge when they overlap or touch: 480 plus 60 ends at 540, which is exactly where the
// next one starts, giving one window of 120. Merging only compares neighbours in display order,
// including the wrap from the last window to the first. A window between them prevents the wrapped
// 23:00 window from absorbing 00:30. Zero-length windows are dropped.
TEST_F(DialTimesTest, NormalisingMergesOverlappingNeighbours) {
    struct Case {
        const char* name;
        Windows added;
        Windows expected;
    } cases[] = {
        {"overlap", {{480, 60}, {510, 60}}, {{480, 90}}},
        {"touching ends", {{480, 60}, {540, 60}}, {{480, 120}}},
        {"apart", {{541, 60}, {480, 60}}, {{480, 60}, {541, 60}}},
        {"contained", {{480, 120}, {500, 10}}, {{480, 120}}},
        {"duplicate", {{480, 60}, {480, 60}}, {{480, 60}}},
        {"past midnight, neighbours", {{30, 30}, {1380, 120}}, {{1380, 120}}},
        {"past midnight, one between",
         {{30, 30}, {720, 60}, {1380, 120}},
         {{30, 30}, {720, 60}, {1380, 120}}},
        {"empty window", {{480, 0}}, {}},
        {"empty window among others", {{600, 0}, {480, 60}}, {{480, 60}}},
        {"more than a day", {{100, 1500}}, {{0, 1440}}},
        {"union of a day", {{1000, 600}, {60, 1000}}, {{0, 1440}}},
        // The merge that makes the whole day comes last; the day still absorbs the rest.
        {"whole day absorbs earlier", {{100, 10}, {500, 600}, {1000, 1000}}, {{0, 1440}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, utcSchedule(c.added).getIntervals());
    }
}

// The schedule holds at most 24 windows, so the 25th is refused. Indexes -1 and 24 are refused by
// every accessor, and the output window keeps its earlier value.
TEST_F(DialTimesTest, HoldsAtMost24WindowsAndChecksIndexes) {
    CGDialTimes times = utcSchedule({});
    for (int h = 0; h < 24; ++h)
        EXPECT_TRUE(times.addInterval(DialInterval(h * 60, 30)));
    EXPECT_FALSE(times.addInterval(DialInterval(1435, 1)));
    EXPECT_EQ(24u, times.intervalCount());

    DialInterval out(7, 7);
    for (int bad : {-1, 24}) {
        EXPECT_FALSE(times.intervalAt(bad, out));
        EXPECT_FALSE(times.replaceInterval(bad, DialInterval(0, 1)));
        EXPECT_FALSE(times.deleteInterval(bad));
    }
    EXPECT_EQ(DialInterval(7, 7), out);

    EXPECT_TRUE(times.deleteInterval(0));
    EXPECT_EQ(23u, times.intervalCount());
    ASSERT_TRUE(times.intervalAt(0, out));
    EXPECT_EQ(DialInterval(60, 30), out);

    // Stretching a window over its neighbour merges the two.
    EXPECT_TRUE(times.replaceInterval(0, DialInterval(60, 90)));
    EXPECT_EQ(22u, times.intervalCount());
    ASSERT_TRUE(times.intervalAt(0, out));
    EXPECT_EQ(DialInterval(60, 90), out);

    times.clearIntervals();
    EXPECT_EQ(0u, times.intervalCount());
}

// Without setDisplayInUTC, the offset comes from the installed clock. Windows are listed in local
// order: 1410 shows as 1470 − 1440 = 30 local, ahead of 10, which shows as 70. The dialer file is
// still written in UTC order.
TEST_F(DialTimesLocalTest, ListsInLocalOrderAndWritesUtcOrder) {
    CGDialTimes times;
    EXPECT_EQ(60, times.getTzOffset());
    EXPECT_EQ(60, times.displayOffset());
    times.addInterval(DialInterval(1410, 30)); // 23:30 UTC
    times.addInterval(DialInterval(10, 30));   // 00:10 UTC

    const Windows& local = times.getIntervals();
    ASSERT_EQ(2u, local.size());
    EXPECT_EQ(30, local[0].startAt(times.displayOffset())); // 00:30 local
    EXPECT_EQ(70, local[1].startAt(times.displayOffset())); // 01:10 local

    // These are the defaults of an unconfigured schedule: dialling in intervals and 15 for
    // CONNECT_ON_START.
    EXPECT_EQ("#This file was generated by Kelmot\n"
              "CONNECT_TYPE: INTERVAL\n"
              "CONNECT_ON_START: 15\n"
              "INTERVAL: 10,30\n"
              "INTERVAL: 2330,30\n",
              dialerFile(times));

    times.setDisplayInUTC(true);
    EXPECT_EQ(0, times.displayOffset());
    EXPECT_EQ((Windows{{10, 30}, {1410, 30}}), times.getIntervals());
}

TEST_F(DialTimesLocalTest, DisplayOrderDecidesWhichWindowsAreNeighbours) {
    // 23:00 UTC + 90 and 00:10 UTC + 10 overlap. In UTC order 12:00 stands between them;
    // in local order (00:00, 01:10, 13:00) they are neighbours and merge.
    const Windows windows{{10, 10}, {720, 30}, {1380, 90}};
    // In UTC order the 12:00 window separates the two overlapping windows, so nothing merges.
    EXPECT_EQ(windows, utcSchedule(windows).getIntervals());
    CGDialTimes local;
    for (const DialInterval& w : windows)
        local.addInterval(w);
    // The 23:00 window covers 23:00 to 00:30 UTC, so the 00:10 to 00:20 window is absorbed without
    // lengthening it. The result is listed from 00:00 local onwards.
    EXPECT_EQ((Windows{{1380, 90}, {720, 30}}), local.getIntervals());
}

// A dial type of false is written as ALWAYS. Intervals are written in ascending UTC order whatever
// order they were added in. An empty schedule writes only the header and the defaults.
TEST_F(DialTimesTest, WritesTheDialerFile) {
    CGDialTimes times = utcSchedule({{870, 90}, {5, 30}, {485, 60}});
    times.setDialType(false);
    times.setOnBootDial(3);
    EXPECT_EQ("#This file was generated by Kelmot\n"
              "CONNECT_TYPE: ALWAYS\n"
              "CONNECT_ON_START: 3\n"
              "INTERVAL: 5,30\n"
              "INTERVAL: 805,60\n"
              "INTERVAL: 1430,90\n",
              dialerFile(times));
    EXPECT_EQ("#This file was generated by Kelmot\n"
              "CONNECT_TYPE: INTERVAL\n"
              "CONNECT_ON_START: 15\n",
              dialerFile(CGDialTimes()));
}

TEST_F(DialTimesTest, ReadsDialerFileLines) {
    std::string manyIntervals;
    for (int h = 0; h < 24; ++h)
        manyIntervals += "INTERVAL: " + std::to_string(h * 100) + ",30\n";
    // This 25th line comes after the first 24 windows are full, so it must be dropped.
    manyIntervals += "INTERVAL: 2345,5\n";
    Windows first24;
    for (int h = 0; h < 24; ++h)
        first24.push_back(DialInterval(h * 60, 30));
    // A comment line of 100000 characters checks that an over-long line does not hide the option
    // that follows it.
    const std::string longComment = "#" + std::string(100000, 'x') + "\n";
    // At 26 characters, the option name is one over the 25-character limit.
    const std::string longOption = std::string(26, 'C') + ": ALWAYS\n";

    struct Case {
        const char* name;
        std::string text;
        bool dialType;
        std::int32_t onBootDial;
        Windows windows;
    } cases[] = {
        {"interval", "INTERVAL: 2330,90\n", true, 7, {{1410, 90}}},
        {"interval before 1:00", "INTERVAL: 5,30\n", true, 7, {{5, 30}}},
        {"interval with blanks", "INTERVAL:\t100 ,30\n", true, 7, {}},
        {"interval blank after comma", "INTERVAL: 100,  30\n", true, 7, {{60, 30}}},
        {"interval without duration", "INTERVAL: 1200\n", true, 7, {}},
        {"interval minutes past 59", "INTERVAL: 2399,10\n", true, 7, {{39, 10}}},
        {"25th interval dropped", manyIntervals, true, 7, first24},
        {"on start clamped high", "CONNECT_ON_START: 99\n", true, 15, {}},
        {"on start clamped low", "CONNECT_ON_START: -3\n", true, 0, {}},
        {"on start hexadecimal", "CONNECT_ON_START: 0xA\n", true, 10, {}},
        {"on start not a number", "CONNECT_ON_START: soon\n", true, 7, {}},
        {"on start huge", "CONNECT_ON_START: 4294967297\n", true, 15, {}},
        {"always", "CONNECT_TYPE: ALWAYS\n", false, 7, {}},
        {"always without blank, CRLF", "CONNECT_TYPE:ALWAYS\r\n", false, 7, {}},
        {"trailing blank and comment", "CONNECT_TYPE: ALWAYS #always on\n", true, 7, {}},
        {"comment right after value", "CONNECT_TYPE: ALWAYS#x\n", false, 7, {}},
        {"unknown type", "CONNECT_TYPE: always\n", true, 7, {}},
        {"leading blank in option", " CONNECT_TYPE: ALWAYS\n", true, 7, {}},
        {"colon ends the value", "CONNECT_TYPE: ALWAYS:x\n", false, 7, {}},
        {"comments and blank lines",
         "#CONNECT_TYPE: ALWAYS\n\n# INTERVAL: 800,60\n\n",
         true,
         7,
         {}},
        {"no colon", "CONNECT_TYPE ALWAYS\n", true, 7, {}},
        {"last line without line end", "CONNECT_ON_START: 4", true, 4, {}},
        {"option over 25 characters", longOption, true, 7, {}},
        {"value cut at 25 characters",
         "CONNECT_ON_START: " + std::string(25, '0') + "9\n",
         true,
         0,
         {}},
        {"padded value still read",
         "INTERVAL: 100,30" + std::string(40, ' ') + "#c\n",
         true,
         7,
         {{60, 30}}},
        {"long comment line", longComment + "CONNECT_ON_START: 2\n", true, 2, {}},
        {"NUL ends a line", std::string("CONNECT_TYPE: ALWAYS\0x\n", 23), false, 7, {}},
        {"whole file",
         "#This file was generated by Kelmot\nCONNECT_TYPE: ALWAYS\nCONNECT_ON_START: 1\n"
         "INTERVAL: 805,60\nINTERVAL: 830,60\nFOO: BAR\n",
         false,
         1,
         {{485, 85}}},
    };
    // Each case starts from onBootDial 7 in UTC display, so an expected 7 means the line was
    // ignored and listed windows equal stored ones. The cases show the rules. A blank before the
    // comma rejects the interval, but one after it does not. Minutes past 59 carry over: 2399 is
    // 23 × 60 + 99 = 1479, which wraps to 39. CONNECT_ON_START accepts hexadecimal, clamps to
    // 0..15 and ignores text that is not a number. ALWAYS is recognised only in capitals and with
    // nothing but a comment sign, colon or line end after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGDialTimes times;
        times.setDisplayInUTC(true);
        times.setOnBootDial(7);
        std::istringstream in(c.text);
        // The read reports success for every case, so malformed or unknown lines are skipped
        // rather than failing the file.
        EXPECT_TRUE(times.readDialerFile(in));
        EXPECT_EQ(c.dialType, times.getDialType());
        EXPECT_EQ(c.onBootDial, times.getOnBootDial());
        EXPECT_EQ(c.windows, times.getIntervals());
    }
}

// parseParam traces every option to the error stream. It returns true for a known option even with
// an unusable value, and false for an unknown one.
TEST_F(DialTimesTest, ParseParamTracesEveryOption) {
    CGDialTimes times;
    TraceCapture capture;
    EXPECT_TRUE(times.parseParam("CONNECT_TYPE", "ALWAYS"));
    EXPECT_TRUE(times.parseParam("INTERVAL", "rubbish"));
    EXPECT_FALSE(times.parseParam("CONNECT_DELAY", "5"));
    EXPECT_EQ("parseParam option=CONNECT_TYPE param=ALWAYS\n"
              "parseParam option=INTERVAL param=rubbish\n"
              "parseParam option=CONNECT_DELAY param=5\n",
              capture.err());
    EXPECT_EQ("", capture.out());

    capture.clear();
    // A line without a colon is passed whole as the option, with an empty param.
    std::istringstream in("KEY\n");
    times.readDialerFile(in);
    EXPECT_EQ("parseParam option=KEY param=\n", capture.err());
}

// Both sides are local, but the file holds UTC times, so reading it back must restore the same
// windows. The zero-length window is dropped on add and never reaches the file. Clearing first
// leaves only the file's windows in the schedule that is read.
TEST_F(DialTimesLocalTest, DialerFileRoundTrip) {
    CGDialTimes times;
    times.setDialType(false);
    times.setOnBootDial(0);
    for (const DialInterval& w : Windows{{1410, 30}, {10, 30}, {600, 1}, {0, 0}})
        times.addInterval(w);
    std::istringstream in(dialerFile(times));
    CGDialTimes read;
    read.clearIntervals();
    EXPECT_TRUE(read.readDialerFile(in));
    EXPECT_EQ(times, read);
}

// The XML holds stored UTC minutes (1410, not the local 30), listed in display order. The stream
// form puts a blank before the closing ">" of the opening tag and indents nothing.
TEST_F(DialTimesLocalTest, XmlForm) {
    CGDialTimes times;
    times.setOnBootDial(4);
    times.addInterval(DialInterval(1410, 30));
    times.addInterval(DialInterval(10, 45));
    EXPECT_EQ("<cgDevice>\n"
              "    <modemDialTime dialType=\"interval\" displayInUTC=\"false\" onBootDial=\"4\">\n"
              "        <dialInterval>\n"
              "            <dialStart>\n                1410\n            </dialStart>\n"
              "            <dialDuration>\n                30\n            </dialDuration>\n"
              "        </dialInterval>\n"
              "        <dialInterval>\n"
              "            <dialStart>\n                10\n            </dialStart>\n"
              "            <dialDuration>\n                45\n            </dialDuration>\n"
              "        </dialInterval>\n"
              "    </modemDialTime>\n"
              "</cgDevice>\n",
              SectionRoot<CGDialTimes>(times).xml());

    std::ostringstream plain;
    plain << times;
    EXPECT_EQ("<modemDialTime dialType=\"interval\" displayInUTC=\"false\" onBootDial=\"4\" >\n"
              "<dialInterval>\n<dialStart>\n1410\n</dialStart>\n"
              "<dialDuration>\n30\n</dialDuration>\n</dialInterval>\n"
              "<dialInterval>\n<dialStart>\n10\n</dialStart>\n"
              "<dialDuration>\n45\n</dialDuration>\n</dialInterval>\n"
              "</modemDialTime>\n",
              plain.str());
}

// The cases cover an empty schedule, UTC display with a window across midnight, and a whole-day
// window among others.
TEST_F(DialTimesLocalTest, XmlRoundTrip) {
    struct Case {
        bool dialType;
        bool utc;
        std::int32_t onBootDial;
        Windows windows;
    } cases[] = {
        {true, false, 15, {}},
        {false, true, 0, {{1380, 120}, {480, 90}}},
        {true, false, 9, {{1410, 30}, {10, 30}, {0, 1440}}},
    };
    for (const Case& c : cases) {
        CGDialTimes times;
        times.setDialType(c.dialType);
        times.setDisplayInUTC(c.utc);
        times.setOnBootDial(c.onBootDial);
        for (const DialInterval& w : c.windows)
            times.addInterval(w);
        EXPECT_EQ(times, roundTrip(times));
    }
}

// Only the first modemDialTime is read. Its displayInUTC "TRUE" reads as false. A dialStart
// outside any dialInterval is ignored. Windows without a readable duration leave nothing behind,
// including the one with duration "x", and 3000 wraps to 3000 − 2 × 1440 = 120.
TEST_F(DialTimesTest, ReadsXmlAttributesAndChildren) {
    SectionRoot<CGDialTimes> host;
    host.section.setOnBootDial(7);
    EXPECT_TRUE(host.read(
        "<cgDevice><modemDialTime dialType=\"ALWAYS\" onBootDial=\"99\" displayInUTC=\"TRUE\">"
        "<dialInterval><dialStart> 3000\n</dialStart><dialDuration>\t60 </dialDuration>"
        "</dialInterval>"
        "<dialInterval><dialDuration>30</dialDuration></dialInterval>"
        "<dialStart>99</dialStart>"
        "<dialInterval><dialStart>100</dialStart></dialInterval>"
        "<dialInterval><dialStart>-5</dialStart><dialDuration>x</dialDuration></dialInterval>"
        "</modemDialTime>"
        "<modemDialTime dialType=\"always\"><dialInterval><dialStart>700</dialStart>"
        "<dialDuration>5</dialDuration></dialInterval></modemDialTime></cgDevice>"));
    const CGDialTimes& read = host.section;
    EXPECT_TRUE(read.getDialType());     // anything but "always" dials in intervals
    EXPECT_EQ(99, read.getOnBootDial()); // not clamped in the session form
    EXPECT_FALSE(read.getDisplayInUTC());
    // 3000 minutes is 02:00 the day after; a missing start is midnight; the second
    // "modemDialTime" is not read.
    EXPECT_EQ((Windows{{0, 30}, {120, 60}}), read.getIntervals());
}

// The session form keeps any value of the signed field, sign included; text beyond the
// 32-bit range saturates instead of wrapping.
TEST_F(DialTimesTest, OnBootDialAttributeReadsEveryStoredValueBack) {
    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    const std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    struct Case {
        std::string text;
        std::int32_t expected;
    } cases[] = {
        {"-3", -3},
        {" -7", -7},
        {"-2147483648", lowest},
        {"-99999999999", lowest},
        {"2147483647", highest},
        {"4294967296", highest},
        {"+5", 5},
        {"-", 0},
        {"- 5", 0},
        {"-x", 0},
        {"12ab", 12},
        {"", 0},
    };
    // A leading blank and a plus sign are accepted. A minus must be followed directly by a digit,
    // trailing letters are ignored, and an empty value gives 0. The attribute therefore always
    // replaces the preset 9.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SectionRoot<CGDialTimes> host;
        host.section.setOnBootDial(9);
        ASSERT_TRUE(host.read("<cgDevice><modemDialTime onBootDial=\"" + c.text +
                              "\"></modemDialTime></cgDevice>"));
        EXPECT_EQ(c.expected, host.section.getOnBootDial());
    }
    // The session form keeps the extremes and negatives that the dialer file would clamp.
    for (std::int32_t value : {lowest, -1, 0, 15, highest}) {
        CGDialTimes times;
        times.setOnBootDial(value);
        EXPECT_EQ(value, roundTrip(times).getOnBootDial());
    }
}

// The copy constructor takes its offset from the clock installed at that moment (-300). Assignment
// keeps the source's offset (60). Equality ignores the offset but not displayInUTC, and reset
// brings a schedule back to one equal to a newly built default.
TEST(CGDialTimesCopyTest, CopiesReadTheClockAssignmentsKeepTheOffset) {
    FixedClock utcPlusOne(0, 60);
    FixedClock utcMinusFive(0, -300);
    CGDialTimes original = [&] {
        ScopedClock scope(utcPlusOne);
        CGDialTimes times;
        times.setOnBootDial(2);
        times.addInterval(DialInterval(100, 10));
        return times;
    }();
    ScopedClock scope(utcMinusFive);
    CGDialTimes copy(original);
    EXPECT_EQ(-300, copy.getTzOffset());
    EXPECT_EQ(original, copy); // the offset is not part of the schedule

    CGDialTimes assigned;
    assigned = original;
    EXPECT_EQ(60, assigned.getTzOffset());
    EXPECT_EQ(original, assigned);

    assigned.setDisplayInUTC(true);
    EXPECT_NE(original, assigned);
    copy.reset();
    EXPECT_EQ(CGDialTimes(), copy);
}

TEST(CGDialTimesCopyTest, AWindowAddedToACopyFollowsTheCopysOwnOrder) {
    // In UTC, 00:10 comes before 23:30; one hour east, 23:30 UTC shows as 00:30 and comes
    // first. A window added to the copy must land in the copy's order, not the original's.
    FixedClock utc(0, 0);
    FixedClock utcPlusOne(0, 60);
    CGDialTimes original = [&] {
        ScopedClock scope(utc);
        CGDialTimes times;
        times.addInterval(DialInterval(10, 30));
        times.addInterval(DialInterval(1410, 30));
        return times;
    }();
    ASSERT_EQ((Windows{{10, 30}, {1410, 30}}), original.getIntervals());
    ScopedClock scope(utcPlusOne);
    // Built under UTC+1, the copy lists its windows in that local order: 1410 shows as 00:30 and
    // 10 as 01:10. The added 720 falls after them, at 13:00 local.
    CGDialTimes copy(original);
    copy.addInterval(DialInterval(720, 30));
    EXPECT_EQ((Windows{{1410, 30}, {10, 30}, {720, 30}}), copy.getIntervals());
}
