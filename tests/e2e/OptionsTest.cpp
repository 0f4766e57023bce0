// The emulator's command line: help, refusals, and the loopback rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Emulator.h"

using namespace kelmot::e2e;

TEST(Options, HelpDescribesEveryOptionAndExitsZero) {
    std::string out, err;
    ASSERT_EQ(0, runToEnd({KELMOT_GWEMU_PATH, "--help"}, out, err));
    for (const char* option : {"--gateways",
                               "--first-mac",
                               "--base-address",
                               "--config-port",
                               "--add-type",
                               "--discovery-address",
                               "--discovery-port",
                               "--answer-twice",
                               "--state",
                               "--package-name",
                               "--fault",
                               "--debug-to",
                               "--debug-interval",
                               "--debug-garbled",
                               "--datacentre",
                               "--datacentre-ports",
                               "--console",
                               "--generation",
                               "--kernel-version",
                               "--ftp-password",
                               "--ftp-port",
                               "--console-delay-scale",
                               "--allow-non-loopback"})
        EXPECT_NE(std::string::npos, out.find(option)) << option;
}

TEST(Options, BadCommandLinesAreRefusedBeforeAnythingIsBound) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"--gateways", "many"}, 64, "bad value 'many'"},
        {{"--frobnicate"}, 64, "unknown option '--frobnicate'"},
        {{"--base-address", "10.0.0.1"}, 64, "leave 127.0.0.0/8"},
        {{"--debug-to", "192.168.1.255:7723"}, 64, "--debug-to is not a loopback address"},
        {{"--datacentre", "8.8.8.8"}, 64, "--datacentre is not a loopback address"},
        {{"--fault", "00:90:E8:00:00:01:explode"}, 64, "bad value"},
        {{"--fault", "00:90:E8:00:00:01:status"}, 64, "bad value"},
        {{"--fault", "00:90:E8:00:00:01:drip", "--fault", "00:90:E8:00:00:01:silent"},
         64,
         "bad value"},
        {{"--fault", "00:90:E8:00:00:09:drip", "--discovery-port", "0", "--config-port", "0"},
         1,
         "which no gateway has"},
        {{"--generation", "4"}, 64, "bad value '4'"},
        {{"--first-mac", "00:90:E8:00:01"}, 64, "bad value '00:90:E8:00:01'"},
        {{"--first-mac", "0:90:E8:00:00:01"}, 64, "bad value"},
        {{"--first-mac", "00:90:E8:00:00:01:02"}, 64, "bad value"},
        {{"--first-mac", "00:90:E8:00:00:0G"}, 64, "bad value"},
        {{"--first-mac", "FF:FF:FF:FF:FF:FE", "--gateways", "3"}, 64, "pass FF:FF:FF:FF:FF:FF"},
        {{"--package-name", "3:417C42"}, 64, "bad value '3:417C42'"}, // "|" ends the name
        {{"--package-name", "3:41F"}, 64, "bad value"},
        {{"--package-name", "3:4G"}, 64, "bad value"},
        {{"--package-name", "256:41"}, 64, "bad value"},
        {{"--package-name", "41"}, 64, "bad value"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {KELMOT_GWEMU_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, err;
        EXPECT_EQ(c.status, runToEnd(argv, out, err)) << c.args[0] << " " << err;
        EXPECT_NE(std::string::npos, err.find(c.message)) << err;
        EXPECT_EQ(std::string::npos, out.find("listening")) << out;
    }
}

TEST(Options, FirstMacNumbersEveryGatewayOnwardsAcrossByteBoundaries) {
    Emulator emulator({"--first-mac", "02:00:5e:00:00:ff", "--gateways", "2", "--add-type",
                       "VU4511", "--discovery-port", "0", "--config-port", "0", "--fault",
                       "02:00:5E:00:01:00:silent"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    const std::vector<std::string> expected = {"02:00:5E:00:00:FF", "02:00:5E:00:01:00",
                                               "02:00:5E:00:01:01"};
    ASSERT_EQ(expected.size(), emulator.count("config"));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], emulator.service("config", i).mac) << i;
}

TEST(Options, SigintAndSigtermStopTheEmulatorCleanly) {
    for (int signalNumber : {SIGINT, SIGTERM}) {
        Emulator emulator({"--discovery-port", "0", "--config-port", "0", "--console"});
        ASSERT_TRUE(emulator.ok()) << emulator.errors();
        emulator.output().signal(signalNumber);
        // Generous: a loaded machine may hold a sanitized emulator back for seconds.
        EXPECT_EQ(0, emulator.output().wait(Seconds(30))) << signalNumber;
        EXPECT_NE(std::string::npos, emulator.output().out().find("\nstopped\n"))
            << emulator.output().out();
        EXPECT_EQ("", emulator.errors());
    }
}
