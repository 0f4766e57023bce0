// The console steps of the firmware update against a scripted gateway console: what is
// typed, what is read and paused, what the log says, and how answers are recognised.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/CancelToken.h"
#include "platform/Clock.h"
#include "support/ScriptedConsole.h"
#include "support/UpdateFakes.h"
#include "update/UpdateConsole.h"

using namespace kelmot;
using kelmot::test::ifconfigAnswer;
using kelmot::test::later;
using kelmot::test::Output;
using kelmot::test::text;
using Strings = std::vector<std::string>;

namespace {

// 5 March 2024 14:07:09 UTC, one hour ahead locally.
constexpr std::int64_t marchAfternoon = 1709647629;

// Concatenates `times` copies of `block`, so repeated({a, b}, 3) gives six entries. A zero or
// negative count gives an empty list.
Strings repeated(const Strings& block, int times) {
    Strings all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), block.begin(), block.end());
    return all;
}

// Gives each test one fake gateway, log and clock, with the wall clock fixed at marchAfternoon.
class ConsoleTest : public ::testing::Test {
protected:
    test::FakeTime time;
    test::ScriptedXVR xvr{time};
    test::RecordingLog log;
    // The 60 is the local offset in minutes, the hour ahead that turns 14:07 UTC into the "1507"
    // of the expected time stamp.
    FixedClock wall{marchAfternoon, 60};
    // The same FakeTime fills both time parameters, so any pause the console takes shows up in
    // time.milliseconds().
    UpdateConsole console{&xvr, log, time, time, wall};

    // Counts exact matches only. The recorded commands have no carriage return, as the "kversion"
    // entries below show.
    int count(const std::string& command) const {
        return static_cast<int>(std::count(xvr.commands.begin(), xvr.commands.end(), command));
    }
};

TEST_F(ConsoleTest, TypesEachByteWithItsPauseThenALineEnd) {
    const std::int64_t start = time.milliseconds();
    EXPECT_TRUE(console.sendConsoleCommand("ls -l"));
    EXPECT_EQ(xvr.written, "ls -l\r");
    EXPECT_EQ(xvr.typingFaults, 0);
    // Five characters at 10 ms each plus 3 ms more, 53 ms in all.
    EXPECT_EQ(time.milliseconds() - start, 5 * 10 + 3);

    // An empty command fails and types nothing, not even the carriage return, so the journal keeps
    // its one entry.
    EXPECT_FALSE(console.sendConsoleCommand(""));
    EXPECT_EQ(xvr.written, "ls -l\r");
    EXPECT_TRUE(xvr.journal == Strings{"> ls -l"});
}

TEST_F(ConsoleTest, ReadConsoleClearsTheBufferAndKeepsItTerminated) {
    xvr.print(0, "abcdefghij");
    char buffer[8];
    // Filling with 'X' first means a missing terminator would show in the string checks.
    std::memset(buffer, 'X', sizeof buffer);
    // With 8 bytes of room at most 7 are read, leaving space for the terminating zero. "hij" stays
    // queued for the next call, which still asks for 7.
    EXPECT_EQ(console.readConsole(buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(console.readConsole(buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "hij");
    EXPECT_TRUE((xvr.journal == Strings{"read 7", "read 7"}));
}

TEST(ConsoleWithoutTransceiver, EveryStepGivesUp) {
    test::FakeTime time;
    test::RecordingLog log;
    const FixedClock wall(marchAfternoon, 0);
    UpdateConsole console(nullptr, log, time, time, wall);
    VersionNumbers version;
    Ipv4Address address;
    EXPECT_FALSE(console.sendConsoleCommand("kversion"));
    EXPECT_FALSE(console.checkKernelVersion(version));
    EXPECT_FALSE(console.checkRootVersion(version));
    EXPECT_FALSE(console.checkUserVersion());
    EXPECT_FALSE(console.setNetworkDhcp(address));
    EXPECT_FALSE(console.prepareForUpdate(version, address));
    std::string expected;
    for (int i = 0; i < 5; ++i) // prepareForUpdate stops at its kernel check
        expected += "    Internal Error: Giving up\n";
    EXPECT_EQ(log.text, expected);
    // Without a transceiver, readConsole returns -1 and still leaves the buffer an empty string.
    char buffer[4] = "abc";
    EXPECT_EQ(console.readConsole(buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "");
}

TEST(CancelledConsole, StepsTypeReadAndPauseNothingAndReportNoFailure) {
    struct Case {
        const char* name;
        std::function<bool(UpdateConsole&)> step;
        std::string log; ///< only the heading: a cut-short step is no failure
    };
    VersionNumbers version;
    Ipv4Address address;
    const Case cases[] = {
        {"kernel version", [&](UpdateConsole& c) { return c.checkKernelVersion(version); },
         "Checking Kernel Version:\n"},
        {"root version", [&](UpdateConsole& c) { return c.checkRootVersion(version); },
         "Checking Root File System Version:\n"},
        {"user version", [](UpdateConsole& c) { return c.checkUserVersion(); },
         "Checking User File System Version:\n"},
        {"address", [&](UpdateConsole& c) { return c.setNetworkDhcp(address); },
         "Setting Network to DHCP:\n"},
        {"file service",
         [](UpdateConsole& c) {
             // startFileService returns nothing, so the lambda returns false to fit the shared
             // check. Its expected log is empty.
             c.startFileService();
             return false;
         },
         ""},
        {"boot wait",
         [](UpdateConsole& c) {
             // waitForBoot returns nothing either. Its heading is still logged, but it must
             // neither pause nor read.
             c.waitForBoot(30);
             return false;
         },
         "    Waiting for gateway to boot...\n"},
        {"a command", [](UpdateConsole& c) { return c.sendConsoleCommand("ls"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeTime time;
        test::ScriptedXVR xvr{time};
        test::RecordingLog log;
        // Output is queued at time 0, so an empty journal shows that no step read it, not that
        // there was nothing to read.
        xvr.print(0, "Linux version 2.6.21\r\n# ");
        CancelToken token;
        // The token is cancelled before the step starts, so every step must return at once.
        token.cancel();
        const FixedClock wall(marchAfternoon, 0);
        UpdateConsole console{&xvr, log, time, time, wall};
        console.setCancelToken(&token);
        EXPECT_FALSE(c.step(console));
        // gtest streams the message only when the check fails, so front() is read only when the
        // journal is non-empty.
        EXPECT_TRUE(xvr.journal.empty()) << xvr.journal.front();
        EXPECT_TRUE(time.pauses.empty());
        EXPECT_EQ(log.text, c.log);
    }
}

TEST(ScanVersion, ReadsLikeTheClassicScanFormat) {
    struct Case {
        const char* answer;
        int numbers;
        VersionNumbers expected;
    };
    // The last case overflows the major: it is clamped to LONG_MAX, still counts, and the scan
    // goes on to the ".1". In "fs -4.+2.-3", signs after a dot are taken, giving +2 and -3.
    const Case cases[] = {
        {"\r\nLinux version 2.6.21-kelmot\r\n# ", 3, {2, 6, 21}},
        {"Kernel 3.10\r\n# ", 2, {3, 10, 0}},
        {"2.6.21", 0, {0, 0, 0}}, // nothing to skip before the number
        {".5.1", 0, {0, 0, 0}},   // a dot counts as part of the number
        {"v.5.1", 0, {0, 0, 0}},  // the number may not start with its dot
        {"no number here", 0, {0, 0, 0}},
        {"build 7", 1, {7, 0, 0}},      // the major alone is kept but not enough
        {"v 2. 6", 2, {2, 6, 0}},       // blanks after a dot are skipped
        {"v 2 .6", 1, {2, 0, 0}},       // but not before it
        {"fs -4.+2.-3", 3, {4, 2, -3}}, // a sign before the first number is skipped text
        {"v 99999999999999999999999.1", 2, {LONG_MAX, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A fresh VersionNumbers is zero in every field, so a field the scan did not reach stays 0
        // in the expected values.
        VersionNumbers version;
        EXPECT_EQ(UpdateConsole::scanVersion(c.answer, version), c.numbers);
        EXPECT_EQ(version.major, c.expected.major);
        EXPECT_EQ(version.minor, c.expected.minor);
        EXPECT_EQ(version.patch, c.expected.patch);
    }
    // Console bytes are scanned as they came, a stray zero byte included.
    VersionNumbers version;
    // The length of 7 keeps the zero byte in the view, which a C string would end at. The zero is
    // skipped like any other text before the number, so the major is 3.
    EXPECT_EQ(UpdateConsole::scanVersion(std::string_view("x\0y 3.1", 7), version), 2);
    EXPECT_EQ(version.major, 3);
}

TEST_F(ConsoleTest, KernelVersionReadsEchoWaitsAndScans) {
    xvr.on("kversion", {text("\r\nLinux version 2.6.21-kelmot\r\n# ")});
    VersionNumbers version;
    ASSERT_TRUE(console.checkKernelVersion(version));
    EXPECT_EQ(version.major, 2);
    EXPECT_EQ(version.minor, 6);
    EXPECT_EQ(version.patch, 21);
    // The 8-byte read takes the echo of the 8-character command. The 50 ms pause lets the answer
    // arrive, and the 255-byte read holds the text that is scanned.
    EXPECT_TRUE((xvr.journal == Strings{"> kversion", "read 8", "pause 50", "read 255"}));
    EXPECT_EQ(log.text, "Checking Kernel Version:\n    Kernel Version is: 2.6.21\n");
    // The heading is repainted as soon as it is appended, before the console is asked anything.
    EXPECT_TRUE(log.shownAtOnce("Checking Kernel Version:\n"));
}

TEST_F(ConsoleTest, KernelVersionAttempts) {
    struct Case {
        const char* name;
        std::vector<std::vector<Output>> replies;
        std::string echoLineEnd;
        bool found;
        int attempts;
        std::string result;
    };
    const std::string failure = "    Error retrieving kernel version. Please try again\n";
    // Each queued reply answers one typing of "kversion" in order, and two numbers are enough to
    // succeed. With no echoed line end, the text left after the 8-byte echo read starts with a
    // digit, so the scan finds nothing to skip and fails.
    const Case cases[] = {
        {"major and minor only",
         {{text("\r\nKernel 3.1\r\n# ")}},
         "\r\n",
         true,
         1,
         "    Kernel Version is: 3.1.0\n"},
        {"third time lucky",
         {{text("\r\nkversion: not found\r\n# ")}, {text("\r\n# ")}, {text("\r\nv2.4.31\r\n# ")}},
         "\r\n",
         true,
         3,
         "    Kernel Version is: 2.4.31\n"},
        {"answer starts with a digit", {{text("2.6.21\r\n# ")}}, "", false, 3, failure},
        {"never a number", {{text("\r\nkversion: not found\r\n# ")}}, "\r\n", false, 3, failure},
        {"silent console", {}, "\r\n", false, 3, failure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeTime caseTime;
        test::ScriptedXVR gateway{caseTime};
        test::RecordingLog caseLog;
        gateway.echoLineEnd = c.echoLineEnd;
        for (const auto& reply : c.replies)
            gateway.on("kversion", reply);
        UpdateConsole steps(&gateway, caseLog, caseTime, caseTime, wall);
        VersionNumbers version;
        EXPECT_EQ(steps.checkKernelVersion(version), c.found);
        // The command is typed exactly as many times as attempts were needed: never again after a
        // success, and three times at most.
        EXPECT_EQ(gateway.commands, Strings(c.attempts, "kversion"));
        EXPECT_EQ(caseLog.text, "Checking Kernel Version:\n" + c.result);
        if (!c.found) {
            // A failed attempt reads 255 bytes twice after its pause.
            const Strings attempt{"> kversion", "read 8", "pause 50", "read 255", "read 255"};
            EXPECT_EQ(gateway.journal, repeated(attempt, 3));
            // On failure the major is still the 0 it started with.
            EXPECT_EQ(version.major, 0);
        }
    }
}

TEST_F(ConsoleTest, RootVersionUsesItsOwnCommandAndTimingIntoTheSameNumbers) {
    xvr.on("fsversion", {text("\r\nrootfs 1.4\r\n# ")});
    // Starting from {3, 10, 2} shows which fields the scan overwrites: only the major and minor
    // come from "1.4".
    VersionNumbers version{3, 10, 2};
    ASSERT_TRUE(console.checkRootVersion(version));
    // The echo read is 9 bytes, the length of "fsversion", and the pause is 10 ms rather than the
    // kernel check's 50.
    EXPECT_TRUE((xvr.journal == Strings{"> fsversion", "read 9", "pause 10", "read 255"}));
    // The patch number was not in the answer: the one already there stays.
    EXPECT_EQ(log.text, "Checking Root File System Version:\n    Root Version is: 1.4.2\n");
    // Unlike the kernel check, this heading is never repainted.
    EXPECT_TRUE(log.repaints.empty());
}

// With no scripted answer, all three attempts fail before the error line is logged.
TEST_F(ConsoleTest, RootVersionFailureText) {
    VersionNumbers version;
    EXPECT_FALSE(console.checkRootVersion(version));
    EXPECT_EQ(count("fsversion"), 3);
    EXPECT_TRUE(log.has("    Error retrieving root version. Please try again\n"));
}

TEST_F(ConsoleTest, UserVersionBlanksBytesAbove127) {
    // The bytes \xA9, \x80 and \xFF each become a blank. With the space already there, "2.3" is
    // followed by four blanks and then "(c)".
    xvr.on("cat /etc/version", {text("KLM user 2.3\xA9\x80\xFF (c)\r\n# ")});
    ASSERT_TRUE(console.checkUserVersion());
    // A 3 ms pause comes before the 18-byte echo read, two bytes more than the command's 16
    // characters. The answer is read after a 3000 ms wait.
    EXPECT_TRUE((xvr.journal ==
                 Strings{"> cat /etc/version", "pause 3", "read 18", "pause 3000", "read 255"}));
    // The whole answer is logged as it came, prompt and line end included, followed by a newline.
    EXPECT_EQ(log.text, "Checking User File System Version:\n"
                        "    User Version is: KLM user 2.3    (c)\r\n# \n");
}

TEST_F(ConsoleTest, UserVersionGivesUpAfterThreeSilentAnswers) {
    EXPECT_FALSE(console.checkUserVersion());
    EXPECT_EQ(count("cat /etc/version"), 3);
    EXPECT_EQ(log.text, "Checking User File System Version:\n"
                        "    Error retrieving user version. Please try again\n");
}

TEST_F(ConsoleTest, DhcpAddressFromIfconfig) {
    xvr.on("dhcpcd eth0 &", {text("\r\n# ")});
    xvr.on("ifconfig eth0", {text(ifconfigAnswer("192.168.1.57"))});
    Ipv4Address address;
    ASSERT_TRUE(console.setNetworkDhcp(address));
    EXPECT_EQ(address.toString(), "192.168.1.57");
    // The echo of "dhcpcd eth0 &" (13 bytes) is read after a 5000 ms pause. The ifconfig echo is
    // not read on its own: after 50 ms one 511-byte read takes echo and answer together.
    EXPECT_TRUE((xvr.journal == Strings{"> dhcpcd eth0 &", "pause 5000", "read 13",
                                        "> ifconfig eth0", "pause 50", "read 511"}));
    EXPECT_EQ(log.text, "Setting Network to DHCP:\n    IPAddress is: 192.168.1.57\n");
    EXPECT_TRUE(log.shownAtOnce("    IPAddress is: 192.168.1.57\n"));
}

TEST_F(ConsoleTest, DhcpAddressReadsOnUntilTheConsoleFallsSilent) {
    // The inet addr line arrives only in the second chunk, 1000 ms later.
    xvr.on("ifconfig eth0", {text("eth0      Link encap:Ethernet  HWaddr 00:11:22:33:44:55\r\n"),
                             later(1000, "          inet addr:10.1.2.3  Bcast:10.1.2.255\r\n# ")});
    Ipv4Address address;
    ASSERT_TRUE(console.setNetworkDhcp(address));
    EXPECT_EQ(address.toString(), "10.1.2.3");
    // The first 511-byte read lacks the address, so the console pauses 10 ms and reads again, and
    // the address comes from that second read.
    EXPECT_TRUE(
        (xvr.journal == Strings{"> dhcpcd eth0 &", "pause 5000", "read 13", "> ifconfig eth0",
                                "pause 50", "read 511", "pause 10", "read 511"}));
}

TEST_F(ConsoleTest, DhcpAddressAttempts) {
    struct Case {
        const char* name;
        std::vector<std::string> answers; // one per run of ifconfig
        bool found;
        int attempts;
        std::string address;
    };
    const std::string noAddress = "eth0      Link encap:Ethernet\r\n          UP\r\n# ";
    // A blank right after "inet addr:" is not accepted, and neither is text that is no address.
    // Each attempt retypes both dhcpcd and ifconfig, as the expected commands show.
    const Case cases[] = {
        {"third answer has it",
         {noAddress, noAddress, ifconfigAnswer("10.0.0.9")},
         true,
         3,
         "10.0.0.9"},
        {"no inet addr", {noAddress}, false, 3, ""},
        {"blank after the marker", {"          inet addr: 10.0.0.9\r\n# "}, false, 3, ""},
        {"not an address", {"          inet addr:unknown  Bcast\r\n# "}, false, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeTime caseTime;
        test::ScriptedXVR gateway{caseTime};
        test::RecordingLog caseLog;
        for (const std::string& answer : c.answers)
            gateway.on("ifconfig eth0", {text(answer)});
        UpdateConsole steps(&gateway, caseLog, caseTime, caseTime, wall);
        Ipv4Address address;
        EXPECT_EQ(steps.setNetworkDhcp(address), c.found);
        Strings expected;
        for (int i = 0; i < c.attempts; ++i) {
            expected.push_back("dhcpcd eth0 &");
            expected.push_back("ifconfig eth0");
        }
        EXPECT_EQ(gateway.commands, expected);
        if (c.found) {
            EXPECT_EQ(address.toString(), c.address);
        } else {
            // The failure line must also be repainted as soon as it is appended.
            EXPECT_TRUE(caseLog.shownAtOnce("    Failed to get an IP Address. Please try again\n"));
        }
    }
}

TEST_F(ConsoleTest, PrepareForUpdateStartsRamDiskAndFtpService) {
    xvr.on("kversion", {text("\r\nLinux 2.6.21\r\n# ")});
    xvr.on("ifconfig eth0", {text(ifconfigAnswer("10.0.0.5"))});
    VersionNumbers version;
    Ipv4Address address;
    ASSERT_TRUE(console.prepareForUpdate(version, address));
    EXPECT_EQ(version.major, 2);
    EXPECT_EQ(address.toString(), "10.0.0.5");
    EXPECT_TRUE(
        (xvr.commands == Strings{"kversion", "dhcpcd eth0 &", "ifconfig eth0", "downramdisk",
                                 "mount -t ramfs none /ramdisk -o maxsize=4600 &", "inetd &"}));
    // The sequence ends with a 5000 ms pause after starting inetd.
    EXPECT_EQ(xvr.journal.back(), "pause 5000");
}

TEST_F(ConsoleTest, PrepareForUpdateStopsAtTheFirstFailedStep) {
    VersionNumbers version;
    Ipv4Address address;
    EXPECT_FALSE(console.prepareForUpdate(version, address));
    // Without a kernel answer, all three kversion tries happen and nothing after them is typed.
    EXPECT_EQ(xvr.commands, Strings(3, "kversion"));

    // Only the command record is cleared. The scripted kversion answer added next lets the kernel
    // check pass on its first try.
    xvr.commands.clear();
    xvr.on("kversion", {text("\r\nLinux 2.6.21\r\n# ")});
    EXPECT_FALSE(console.prepareForUpdate(version, address));
    EXPECT_EQ(count("kversion"), 1);
    // DHCP now fails all three tries, and the RAM disk and inetd commands are never reached.
    EXPECT_EQ(count("ifconfig eth0"), 3);
    EXPECT_EQ(count("downramdisk"), 0);
    EXPECT_EQ(count("inetd &"), 0);
}

TEST_F(ConsoleTest, WaitForBootOnASilentConsole) {
    console.waitForBoot(30);
    // The wait starts with a fixed 20 s pause. A console that stays silent then ends it after two
    // 255-byte reads, and nothing is logged as info.
    EXPECT_TRUE((xvr.journal == Strings{"pause 20000", "read 255", "read 255"}));
    EXPECT_TRUE(log.shownAtOnce("    Waiting for gateway to boot...\n"));
    EXPECT_TRUE(log.infos.empty());
}

TEST_F(ConsoleTest, WaitForBootEndsWhenTheBootMessagesStop) {
    for (int i = 0; i < 20; ++i)
        xvr.print(20000 + i * 500, "Starting service " + std::to_string(i) + "\r\n");
    console.waitForBoot(30);
    EXPECT_TRUE(log.infos.empty());
    ASSERT_GE(xvr.journal.size(), 3u);
    EXPECT_EQ(xvr.journal[xvr.journal.size() - 2], "read 255");
    // Once the messages stop, the wait ends on two 255-byte reads in a row, as on the silent
    // console.
    EXPECT_EQ(xvr.journal.back(), "read 255");
}

TEST_F(ConsoleTest, WaitForBootGivesUpOnAConsoleThatNeverStops) {
    const std::int64_t start = time.milliseconds();
    // Two hundred messages 500 ms apart keep the console busy for 100 s, well past the 30 s limit.
    for (int i = 0; i < 200; ++i)
        xvr.print(20000 + i * 500, "kernel: eth0 link down\r\n");
    console.waitForBoot(30);
    EXPECT_TRUE(
        (log.infos == Strings{"Gateway seems to still be booting, something may be wrong"}));
    // The warning goes only to logInfo, never into the visible log text.
    EXPECT_FALSE(log.has("something may be wrong"));
    const std::int64_t waited = time.milliseconds() - start - 20000;
    // Not counting the initial 20 s, the console gives up between 30 and 31 s after it starts
    // watching.
    EXPECT_GT(waited, 30000);
    EXPECT_LT(waited, 31000);
}

TEST_F(ConsoleTest, GatewayDateTimeCommandsByGeneration) {
    struct Case {
        long major;
        const char* hardwareClock;
    };
    for (const Case& c :
         {Case{2, "hwclock --systohc"}, Case{3, "hwclock -w"}, Case{0, "hwclock --systohc"}}) {
        SCOPED_TRACE(c.major);
        xvr.commands.clear();
        log.text.clear();
        console.setGatewayDateTime(c.major);
        // The date command has two spaces before the stamp. Major 3 uses "hwclock -w", while 2 and
        // the unknown 0 use "hwclock --systohc".
        EXPECT_TRUE((xvr.commands == Strings{"date  030515072024.09", c.hardwareClock}));
        // The log lines are the same for every generation. Only the hardware clock command
        // differs.
        EXPECT_EQ(log.text, "Setting Gateway Date/Time\n"
                            "    Setting Date/Time To 030515072024.09\n"
                            "    Setting time to hardware clock\n");
    }
}

TEST(GatewayTimeStamp, LocalTimeAsTheDateCommandTakesIt) {
    // The stamp is MMDDhhmmYYYY.ss in local time. 14:07:09 UTC on 5 March plus 60 minutes gives
    // 15:07:09, so "030515072024.09". For 1704070800, which is 01:00 UTC on 1 January 2024, minus
    // 120 minutes gives 23:00 on 31 December 2023.
    EXPECT_EQ(UpdateConsole::gatewayTimeStamp(FixedClock(marchAfternoon, 60)), "030515072024.09");
    // Two hours behind UTC just after New Year is still the old year locally.
    EXPECT_EQ(UpdateConsole::gatewayTimeStamp(FixedClock(1704070800, -120)), "123123002023.00");
}

} // namespace
