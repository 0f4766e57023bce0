// The gateway search as it runs on a site: kelmotctl search in one network namespace
// broadcasts to 255.255.255.255, and 300 emulated gateways in another answer over a veth
// link. The only test that broadcasts, and only inside namespaces it makes; it needs root.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "model/ValueTypes.h"
#include "support/ChildProcess.h"
#include "support/Emulator.h"
#include "support/NamespacePair.h"

using namespace kelmot;
using namespace kelmot::e2e;

namespace {

constexpr int Gateways = 300;
constexpr std::uint32_t FirstGateway = 0x0A620001; // 10.98.0.1, inside B's local range

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    std::sort(out.begin(), out.end());
    return out;
}

// What kelmotctl prints for the n-th gateway (from 1): the emulator numbers its MAC
// addresses and gives each gateway the next address; the answers arrive on A's veth end.
std::string foundLine(int n) {
    char mac[20];
    std::snprintf(mac, sizeof mac, "00:90:E8:00:%02X:%02X", (n >> 8) & 0xFF, n & 0xFF);
    return std::string(mac) + " DA7110 " +
           Ipv4Address::fromHostOrder(FirstGateway + static_cast<std::uint32_t>(n - 1)).toString() +
           " va";
}

} // namespace

TEST(NetnsSearch, BroadcastFindsEachOfThreeHundredGatewaysOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root; not run";
    NamespacePair net(NamespacePair::Layout{});
    if (!net.created())
        GTEST_SKIP() << "network namespaces are not allowed here: " << net.problem();
    ASSERT_TRUE(net.ok()) << net.problem();

    // The responder listens on every address of B, where A's broadcast arrives.
    Emulator emulator({"--gateways", std::to_string(Gateways), "--base-address",
                       Ipv4Address::fromHostOrder(FirstGateway).toString(), "--discovery-address",
                       "0.0.0.0", "--allow-non-loopback"},
                      net.inside(net.b()));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    ASSERT_EQ(static_cast<std::size_t>(Gateways), emulator.count("config"));

    // Every default: the broadcast address, port 4800 and the full collection time.
    std::string out, err;
    ASSERT_EQ(0, runToEnd(net.inside(net.a(), {KELMOTCTL_PATH, "search"}), out, err, Seconds(60)))
        << err;
    std::vector<std::string> expected;
    for (int n = 1; n <= Gateways; ++n)
        expected.push_back(foundLine(n));
    std::sort(expected.begin(), expected.end());
    const std::vector<std::string> found = sortedLines(out);
    std::vector<std::string> lost, unexpected;
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                        std::back_inserter(lost));
    std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                        std::back_inserter(unexpected)); // a second line of one gateway too
    EXPECT_TRUE(lost.empty()) << lost.size() << " gateways not found, the first " << lost.front();
    EXPECT_TRUE(unexpected.empty())
        << unexpected.size() << " lines too many, the first " << unexpected.front();
    // B's gateways lie outside va's network (A reaches them through its default route):
    // standard error carries that advice and nothing else.
    EXPECT_NE(std::string::npos, err.find("kelmotctl: Gateway 00:90:E8:00:01:2C at 10.98.1.44 "
                                          "answered on va (10.99.0.0/24) but is outside"))
        << err;
    for (const std::string& said : sortedLines(err))
        EXPECT_NE(std::string::npos,
                  said.find(" answered on va (10.99.0.0/24) but is outside that network"))
            << said;

    std::string line;
    ASSERT_TRUE(emulator.output().waitForPrefix("discovery request from ", line));
    EXPECT_EQ(0u, line.find("discovery request from 10.99.0.1:")) << line;
    EXPECT_NE(std::string::npos, line.find(" answered 300 times")) << line;

    // A found address takes commands from A, across the link.
    const std::string last = Ipv4Address::fromHostOrder(FirstGateway + Gateways - 1).toString();
    ASSERT_EQ(0, runToEnd(net.inside(net.a(), {KELMOTCTL_PATH, last, "get-network", "eth0"}), out,
                          err, Seconds(30)))
        << err;
    EXPECT_NE(std::string::npos, out.find("ip=" + last + " ")) << out;
}

TEST(NetnsSearch, CsvQuotesAndJsonKeepAnInterfaceNameWithACommaAndAQuote) {
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root; not run";
    NamespacePair::Layout layout;
    layout.linkA = "v,\"a"; // both are allowed in an interface name
    NamespacePair net(layout);
    if (!net.created())
        GTEST_SKIP() << "network namespaces are not allowed here: " << net.problem();
    ASSERT_TRUE(net.ok()) << net.problem();
    Emulator emulator({"--gateways", "1", "--base-address", "10.98.0.1", "--discovery-address",
                       "0.0.0.0", "--allow-non-loopback"},
                      net.inside(net.b()));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    const std::vector<std::string> search = {KELMOTCTL_PATH, "search",    "--address",
                                             "10.99.0.2",    "--seconds", "1"};

    std::string out, err;
    std::vector<std::string> csv = search;
    csv.push_back("--csv");
    ASSERT_EQ(0, runToEnd(net.inside(net.a(), csv), out, err)) << err;
    EXPECT_EQ("mac,type,address,interface,outsideNetwork,accepted\n"
              "00:90:E8:00:00:01,DA7110,10.98.0.1,\"v,\"\"a\",true,true\n",
              out);
    EXPECT_EQ("kelmotctl: Gateway 00:90:E8:00:00:01 at 10.98.0.1 answered on v,\"a "
              "(10.99.0.0/24) but is outside that network: this PC cannot reach it until v,\"a "
              "has an address in its network or the gateway's address is changed\n",
              err);

    std::vector<std::string> json = search;
    json.push_back("--json");
    ASSERT_EQ(0, runToEnd(net.inside(net.a(), json), out, err)) << err;
    const nlohmann::json expected =
        nlohmann::json::parse(R"({"schema": "kelmot/1", "command": "search",
        "answers": [{"mac": "00:90:E8:00:00:01", "type": "DA7110", "address": "10.98.0.1",
        "interface": "v,\"a", "outsideNetwork": true, "accepted": true}]})");
    EXPECT_EQ(expected, nlohmann::json::parse(out)) << out;
}

TEST(NetnsSearch, NamespacesOfThisRunAndOfKilledRunsAreDeleted) {
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root; not run";
    // A run killed before its clean-up left a namespace named after its process.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string stale = NamespacePair::Prefix + std::to_string(gone) + "-a";
    std::string out, err;
    if (runToEnd({NamespacePair::findIp(), "netns", "add", stale}, out, err) != 0)
        GTEST_SKIP() << "network namespaces are not allowed here: " << err;

    std::string a, b;
    {
        NamespacePair net(NamespacePair::Layout{});
        ASSERT_TRUE(net.created()) << net.problem();
        a = net.a();
        b = net.b();
        EXPECT_TRUE(NamespacePair::exists(a));
        EXPECT_TRUE(NamespacePair::exists(b));
        EXPECT_FALSE(NamespacePair::exists(stale));
    }
    EXPECT_FALSE(NamespacePair::exists(a));
    EXPECT_FALSE(NamespacePair::exists(b));
    if (NamespacePair::exists(stale))
        runToEnd({NamespacePair::findIp(), "netns", "delete", stale}, out, err);
}
