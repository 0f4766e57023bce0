// kelmotctl's search on a laptop with two network cards (see TwoCardSite). Everything
// happens inside namespaces the test makes; it needs root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TwoCardSite.h"

using namespace kelmot::e2e;

namespace {

class SiteNet : public ::testing::Test {
protected:
    void SetUp() override {
        if (!site.unavailable.empty()) GTEST_SKIP() << site.unavailable;
        ASSERT_EQ("", site.problem);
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
        return "kelmotctl: " + TwoCardSite::outsideAdvice(mac, address);
    }

    TwoCardSite site;
    Namespaces& net = site.net;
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
    ASSERT_TRUE(site.gateways(0).output().waitForPrefix("discovery request from 10.91.0.1:", line));
    ASSERT_TRUE(site.gateways(1).output().waitForPrefix("discovery request from 10.92.0.1:", line));
    EXPECT_FALSE(
        site.gateways(2).output().waitForPrefix("discovery request from ", line, Seconds(1)));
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
    // Datagrams are lost by the LANs' own firewalls (the rules die with the namespaces):
    // lan1 loses the first of every three search requests it receives, lan2 the first two,
    // so lan2's gateways hear the search only from its repeats. A fixed pattern, so the
    // loss never happens to take every request and make the test fail by chance.
    std::string why;
    if (!site.dropIncoming("lan1", "udp dport 4800 numgen inc mod 3 < 1", why) ||
        !site.dropIncoming("lan2", "udp dport 4800 numgen inc mod 3 < 2", why))
        GTEST_SKIP() << "nftables cannot drop datagrams in a namespace here: " << why;
    std::string out, err;
    ASSERT_EQ(0, kelmotctl({"search", "--seconds", "5"}, out, err)) << err;
    EXPECT_EQ(everyLanGateway, lines(out));
    for (const auto& [role, dropped] : {std::pair{"lan1", 1}, std::pair{"lan2", 2}})
        EXPECT_GE(site.droppedIn(role), dropped) << role << " lost fewer requests than meant";
}
