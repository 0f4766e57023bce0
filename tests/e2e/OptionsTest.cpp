// The emulator's command line: help, refusals, and the loopback rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Emulator.h"

using namespace kelmot::e2e;

// Runs the emulator with only --help, which must exit with status 0. Each option name is then
// looked for as a substring of standard output. The name is streamed with each check, so a failure
// says which option is missing.
TEST(Options, HelpDescribesEveryOptionAndExitsZero) {
    std::string out, err;
    ASSERT_EQ(0, runToEnd({KELMOT_GWEMU_PATH, "--help"}, out, err));
    // A plain substring search means a longer name also satisfies a shorter one. For example, a
    // help text that shows only --datacentre-ports would still pass the check for --datacentre.
    for (const char* option :
         {"--gateways",       "--first-mac",           "--base-address",   "--config-port",
          "--add-type",       "--discovery-address",   "--discovery-port", "--answer-twice",
          "--state",          "--package-name",        "--fault",          "--debug-to",
          "--debug-interval", "--debug-garbled",       "--datacentre",     "--datacentre-ports",
          "--console",        "--generation",          "--kernel-version", "--ftp-password",
          "--ftp-port",       "--console-delay-scale", "--request-memory", "--allow-non-loopback"})
        EXPECT_NE(std::string::npos, out.find(option)) << option;
}

// Each case runs the emulator to its end. The exit status must match, the expected text must
// appear on standard error, and no "listening" line may appear on standard output, so nothing was
// bound.
TEST(Options, BadCommandLinesAreRefusedBeforeAnythingIsBound) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Every case exits with status 64 except one, which exits with status 1. That case is a
    // well-formed command line whose --fault names 00:90:E8:00:00:09. Messages are matched as
    // substrings, so a short piece such as "bad value" is enough.
    const Case cases[] = {
        {{"--gateways", "many"}, 64, "--gateways: 'many' is not a number from 0 to 65535"},
        {{"--gateways", "0x3"}, 64, "'0x3' is not a number from 0 to 65535"},
        {{"--gateways", "-1"}, 64, "'-1' is not a number from 0 to 65535"},
        {{"--gateways", " 3"}, 64, "' 3' is not a number"},
        {{"--gateways"}, 64, "option '--gateways' needs a value"},
        {{"--answer-delay", "60001"}, 64, "'60001' is not a number from 0 to 60000"},
        {{"--request-memory", "0"}, 64, "'0' is not a number from 1 to 65536"},
        {{"--answer-twice=yes"}, 64, "option '--answer-twice' takes no value"},
        {{"stray"}, 64, "unexpected argument 'stray'"},
        {{"--base-address", "127.1"}, 64, "'127.1' is not a dotted IPv4 address"},
        {{"--base-address", "0x7f.0.0.11"}, 64, "is not a dotted IPv4 address"},
        {{"--discovery-address", "127.0.0.256"}, 64, "is not a dotted IPv4 address"},
        {{"--datacentre", "127.0.0.2 "}, 64, "is not a dotted IPv4 address"},
        {{"--debug-to", "127.0.0.1:0x1b2b"}, 64, "'0x1b2b' is not a port from 0 to 65535"},
        {{"--debug-to", "127.0.0.1"}, 64, "'127.0.0.1' is not ADDRESS:PORT"},
        {{"--config-port", "65536"}, 64, "'65536' is not a port from 0 to 65535"},
        {{"--datacentre-ports", "4001,6051,0x1f95"}, 64, "bad value"},
        {{"--debug-interval", "1e1"}, 64, "'1e1' is not a decimal number from 0 to 86400"},
        {{"--console-delay-scale", "0x1"}, 64, "is not a decimal number from 0 to 100"},
        {{"--kernel-version", "4.1"}, 64, "bad value '4.1'"},
        {{"--kernel-version", "4.1.-0"}, 64, "bad value"},
        {{"--add-type", "0x10000"}, 64, "is not a type name (VU4511, DA7110) or a number"},
        {{"--add-type", "0"}, 64, "is not a type name"},
        {{"--fault", "00:90:E8:00:00:01:status:0x10"}, 64, "bad value"},
        {{"--frobnicate"}, 64, "unknown option '--frobnicate'"},
        {{"--base-address", "10.0.0.1"}, 64, "leave 127.0.0.0/8"},
        {{"--debug-to", "192.168.1.255:7723"}, 64, "--debug-to is not a loopback address"},
        {{"--datacentre", "8.8.8.8"}, 64, "--datacentre is not a loopback address"},
        {{"--fault", "00:90:E8:00:00:01:explode"}, 64, "bad value"},
        {{"--fault", "00:90:E8:00:00:01:status"}, 64, "bad value"},
        {{"--fault", "00:90:E8:00:00:01:drip", "--fault", "00:90:E8:00:00:01:silent"},
         64,
         "a fault for 00:90:E8:00:00:01 is already given"},
        {{"--fault", "00:90:E8:00:00:09:drip", "--discovery-port", "0", "--config-port", "0"},
         1,
         "which no gateway has"},
        {{"--generation", "4"}, 64, "bad value '4'"},
        {{"--first-mac", "00:90:E8:00:01"}, 64, "bad value '00:90:E8:00:01'"},
        {{"--first-mac", "0:90:E8:00:00:01"}, 64, "bad value"},
        {{"--first-mac", "00:90:E8:00:00:01:02"}, 64, "bad value"},
        {{"--first-mac", "00:90:E8:00:00:0G"}, 64, "bad value"},
        {{"--first-mac", "100:90:E8:00:00:01"}, 64, "bad value"},
        {{"--first-mac", "00:90:E8:00:00:01junk"}, 64, "bad value"},
        {{"--first-mac", ""}, 64, "bad value"},
        {{"--first-mac", "FF:FF:FF:FF:FF:FE", "--gateways", "3"}, 64, "pass FF:FF:FF:FF:FF:FF"},
        {{"--package-name", "3:417C42"}, 64, "bad value '3:417C42'"}, // "|" ends the name
        {{"--package-name", "3:41F"}, 64, "bad value"},
        {{"--package-name", "3:4G"}, 64, "bad value"},
        {{"--package-name", "256:41"}, 64, "bad value"},
        {{"--package-name", "41"}, 64, "bad value"},
    };
    for (const Case& c : cases) {
        // The emulator path comes first, followed by the case's arguments unchanged.
        std::vector<std::string> argv = {KELMOT_GWEMU_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, err;
        // This reads c.args[0], so every case in the table needs at least one argument.
        EXPECT_EQ(c.status, runToEnd(argv, out, err)) << c.args[0] << " " << err;
        EXPECT_NE(std::string::npos, err.find(c.message)) << err;
        EXPECT_EQ(std::string::npos, out.find("listening")) << out;
    }
}

TEST(Options, NumbersAndAddressesAreReadAsDecimal) {
    struct Case {
        std::vector<std::string> args;
        std::size_t gateways;
        std::string firstAddress;
    };
    const Case cases[] = {
        {{"--gateways", "010"}, 10, "127.0.0.11"},
        {{"--gateways=2", "--base-address", "127.0.0.011"}, 2, "127.0.0.11"},
        {{"--gateways", "1", "--base-address", "127.000.010.020"}, 1, "127.0.10.20"},
        {{"--gateways", "0", "--add-type", "0x1071", "--add-type", "4209", "--add-type", "VU4511"},
         3,
         "127.0.0.11"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // With port 0 the system picks free ports. The Emulator reads the real ports back from the
        // "listening" lines.
        args.insert(args.end(), {"--discovery-port", "0", "--config-port", "0"});
        Emulator emulator(args);
        // ASSERT ends the test at the first case whose emulator never printed "ready". errors()
        // shows why.
        ASSERT_TRUE(emulator.ok()) << c.args[0] << " " << emulator.errors();
        // count() is the number of "listening config" lines. Each line is one emulated gateway.
        EXPECT_EQ(c.gateways, emulator.count("config")) << c.args[1];
        EXPECT_EQ(c.firstAddress, emulator.service("config", 0).address) << c.args[1];
    }
}

// Two gateways plus one added type make three. Their MACs count on from the first one and carry
// into the next byte: ...:00:FF, then ...:01:00, then ...:01:01. The lower-case input is printed
// in upper case. The --fault names the second MAC, so the emulator starts only if that MAC exists.
TEST(Options, FirstMacNumbersEveryGatewayOnwardsAcrossByteBoundaries) {
    Emulator emulator({"--first-mac", "02:00:5e:00:00:ff", "--gateways", "2", "--add-type",
                       "VU4511", "--discovery-port", "0", "--config-port", "0", "--fault",
                       "02:00:5E:00:01:00:silent"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    const std::vector<std::string> expected = {"02:00:5E:00:00:FF", "02:00:5E:00:01:00",
                                               "02:00:5E:00:01:01"};
    // Checking the size with ASSERT first keeps the loop below within the printed services.
    ASSERT_EQ(expected.size(), emulator.count("config"));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], emulator.service("config", i).mac) << i;
}

TEST(Options, SigintAndSigtermStopTheEmulatorCleanly) {
    // Each signal gets a new emulator, so the second run does not depend on the first.
    for (int signalNumber : {SIGINT, SIGTERM}) {
        Emulator emulator({"--discovery-port", "0", "--config-port", "0", "--console"});
        ASSERT_TRUE(emulator.ok()) << emulator.errors();
        emulator.output().signal(signalNumber);
        // Under ThreadSanitizer the runtime may hold a signal back until the program's next
        // intercepted call, which an idle emulator never makes; the same signal again ends
        // that wait and means the same to the emulator. Bounded: six tries, then the wait
        // below fails the test.
        std::string line;
        // waitForPrefix reads standard output forward. Each try can wait up to five seconds, about
        // thirty seconds in all. out() still holds every line read, so the search below also sees
        // lines that were already passed over.
        for (int tries = 0;
             tries < 6 && !emulator.output().waitForPrefix("signal ", line, Seconds(5)); ++tries)
            emulator.output().signal(signalNumber);
        // Generous: a loaded machine may hold a sanitized emulator back for seconds.
        EXPECT_EQ(0, emulator.output().wait(Seconds(30))) << signalNumber;
        // The line feeds on both sides require "stopped" to be a whole line, not the end of the
        // first line.
        EXPECT_NE(std::string::npos, emulator.output().out().find("\nstopped\n"))
            << emulator.output().out();
        // Standard error must be entirely empty. wait() has already failed the test if a sanitizer
        // report was seen there.
        EXPECT_EQ("", emulator.errors());
    }
}
