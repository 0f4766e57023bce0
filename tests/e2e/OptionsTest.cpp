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
                               "--base-address",
                               "--config-port",
                               "--add-type",
                               "--discovery-address",
                               "--discovery-port",
                               "--answer-twice",
                               "--state",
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

TEST(Options, SigintAndSigtermStopTheEmulatorCleanly) {
    for (int signalNumber : {SIGINT, SIGTERM}) {
        Emulator emulator({"--discovery-port", "0", "--config-port", "0", "--console"});
        ASSERT_TRUE(emulator.ok()) << emulator.errors();
        emulator.output().signal(signalNumber);
        EXPECT_EQ(0, emulator.output().wait(Seconds(5))) << signalNumber;
        EXPECT_NE(std::string::npos, emulator.output().out().find("\nstopped\n"));
        EXPECT_EQ("", emulator.errors());
    }
}
