// The search on a laptop with two network cards: a PC namespace linked to two LAN
// namespaces on different subnets (its default route on the first), a third subnet routed
// behind the first LAN, and emulated gateways in each. Everything happens inside namespaces
// the test makes; it needs root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Emulator.h"
#include "support/NamespacePair.h"

using namespace kelmot::e2e;

namespace {

// lan1: 10.91.0.0/24, gateways 10.91.0.17 to .20 (MACs ...:00:01 on).
// lan2: 10.92.0.0/24, but its gateways were given 10.9.9.1 to .3 (MACs ...:02:01 on).
// far:  10.97.0.0/24 behind lan1, one gateway 10.97.0.17 (MAC ...:03:01).
class SiteNet : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root; not run";
        if (!net.add("pc"))
            GTEST_SKIP() << "network namespaces are not allowed here: " << net.problem();
        ASSERT_TRUE(net.add("lan1") && net.add("lan2") && net.add("far")) << net.problem();
        ASSERT_TRUE(net.link("pc", "lan1", "10.91.0.1/24", "lan1", "up1", "10.91.0.2/24") &&
                    net.link("pc", "lan2", "10.92.0.1/24", "lan2", "up2", "10.92.0.2/24") &&
                    net.link("lan1", "down1", "10.97.0.1/24", "far", "up3", "10.97.0.2/24") &&
                    net.ipIn("pc", {"route", "add", "default", "dev", "lan1"}) &&
                    net.ipIn("pc", {"route", "add", "10.97.0.0/24", "via", "10.91.0.2"}) &&
                    net.ipIn("lan1", {"route", "add", "local", "10.91.0.16/28", "dev", "lo"}) &&
                    net.ipIn("lan2", {"route", "add", "local", "10.9.9.0/28", "dev", "lo"}) &&
                    net.ipIn("lan2", {"route", "add", "default", "dev", "up2"}) &&
                    net.ipIn("far", {"route", "add", "local", "10.97.0.16/28", "dev", "lo"}) &&
                    net.ipIn("far", {"route", "add", "default", "via", "10.97.0.1"}) &&
                    net.exec("lan1", {"sysctl", "-qw", "net.ipv4.ip_forward=1"}) &&
                    // lan2's gateways answer from addresses the PC routes elsewhere.
                    net.exec("pc", {"sysctl", "-qw", "net.ipv4.conf.all.rp_filter=0",
                                    "net.ipv4.conf.lan2.rp_filter=0"}))
            << net.problem();
        startGateways("lan1", {"--gateways", "4", "--base-address", "10.91.0.17"});
        startGateways("lan2", {"--gateways", "3", "--base-address", "10.9.9.1", "--first-mac",
                               "00:90:E8:00:02:01"});
        startGateways("far", {"--gateways", "1", "--base-address", "10.97.0.17", "--first-mac",
                              "00:90:E8:00:03:01"});
    }

    void startGateways(const std::string& role, std::vector<std::string> args) {
        args.insert(args.end(), {"--discovery-address", "0.0.0.0", "--allow-non-loopback"});
        emulators.push_back(std::make_unique<Emulator>(args, net.inside(role)));
        ASSERT_TRUE(emulators.back()->ok()) << role << ": " << emulators.back()->errors();
    }

    /// kelmotctl inside the PC namespace; its exit status.
    int kelmotctl(const std::vector<std::string>& args, std::string& out, std::string& err) {
        std::vector<std::string> argv = {KELMOTCTL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return runToEnd(net.inside("pc", argv), out, err, Seconds(90));
    }

    static std::multiset<std::string> lines(const std::string& text) {
        std::multiset<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.insert(line);
        return out;
    }

    static std::string advice(const char* mac, const char* address) {
        return std::string("kelmotctl: Gateway ") + mac + " at " + address +
               " answered on lan2 (10.92.0.0/24) but is outside that network: this PC cannot "
               "reach it until lan2 has an address in its network or the gateway's address is "
               "changed";
    }

    Namespaces net;
    std::vector<std::unique_ptr<Emulator>> emulators;
};

const std::multiset<std::string> everyLanGateway = {
    "00:90:E8:00:00:01 DA7110 10.91.0.17 lan1", "00:90:E8:00:00:02 DA7110 10.91.0.18 lan1",
    "00:90:E8:00:00:03 DA7110 10.91.0.19 lan1", "00:90:E8:00:00:04 DA7110 10.91.0.20 lan1",
    "00:90:E8:00:02:01 DA7110 10.9.9.1 lan2",   "00:90:E8:00:02:02 DA7110 10.9.9.2 lan2",
    "00:90:E8:00:02:03 DA7110 10.9.9.3 lan2"};

} // namespace

TEST_F(SiteNet, EveryDefaultFindsTheGatewaysOfBothCardsAndFlagsTheOutsiders) {
    std::string out, err;
    ASSERT_EQ(0, kelmotctl({"search", "--seconds", "5"}, out, err)) << err;
    EXPECT_EQ(everyLanGateway, lines(out)) << "each once, with the card it answered on";
    const std::multiset<std::string> complaints = lines(err);
    for (const auto& [mac, address] :
         {std::pair{"00:90:E8:00:02:01", "10.9.9.1"}, std::pair{"00:90:E8:00:02:02", "10.9.9.2"},
          std::pair{"00:90:E8:00:02:03", "10.9.9.3"}})
        EXPECT_EQ(1u, complaints.count(advice(mac, address))) << err;
    EXPECT_EQ(3u, complaints.size()) << err;

    // The request went out of both cards three times: each LAN's emulator heard it on its
    // own link, and the routed subnet never heard a broadcast.
    std::string line;
    ASSERT_TRUE(emulators[0]->output().waitForPrefix("discovery request from 10.91.0.1:", line));
    ASSERT_TRUE(emulators[1]->output().waitForPrefix("discovery request from 10.92.0.1:", line));
    EXPECT_FALSE(emulators[2]->output().waitForPrefix("discovery request from ", line, Seconds(1)));
}

TEST_F(SiteNet, ABlockOfAddressesFindsTheGatewayOnTheRoutedSubnet) {
    std::string out, err;
    // The block leaves out the router (10.97.0.1), whose own emulator would answer too.
    ASSERT_EQ(0, kelmotctl({"search", "--address", "10.97.0.16/28", "--seconds", "2"}, out, err))
        << err;
    EXPECT_EQ(std::multiset<std::string>{"00:90:E8:00:03:01 DA7110 10.97.0.17 lan1"}, lines(out));
    EXPECT_EQ("", err) << "asked for by address, it is not flagged";

    // The gateway found takes configuration requests across the router.
    ASSERT_EQ(0, kelmotctl({"10.97.0.17", "get-network", "eth0"}, out, err)) << err;
    EXPECT_NE(std::string::npos, out.find("ip=10.97.0.17 ")) << out;
}

TEST_F(SiteNet, ALossyLinkStillYieldsEveryGateway) {
    if (!net.exec("pc", {"tc", "qdisc", "add", "dev", "lan2", "root", "netem", "loss", "2%"}) ||
        !net.exec("lan2", {"tc", "qdisc", "add", "dev", "up2", "root", "netem", "loss", "2%"}))
        GTEST_SKIP() << "this kernel has no netem to lose datagrams with: " << net.problem();
    std::string out, err;
    ASSERT_EQ(0, kelmotctl({"search", "--seconds", "5"}, out, err)) << err;
    EXPECT_EQ(everyLanGateway, lines(out));
}
