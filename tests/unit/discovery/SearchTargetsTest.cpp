// Where a search sends its request: the default from the machine's interfaces, and the
// lists a user types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/SearchTargets.h"

using namespace kelmot;

namespace {

constexpr std::uint32_t AllOnes = SearchTargets::AllOnes;

std::uint32_t quad(int a, int b, int c, int d) {
    return (static_cast<std::uint32_t>(a) << 24) | (b << 16) | (c << 8) | d;
}

NetworkInterface card(const std::string& name, unsigned index,
                      std::vector<InterfaceAddress> addresses, bool broadcast = true) {
    NetworkInterface made;
    made.name = name;
    made.index = index;
    made.up = true;
    made.canBroadcast = broadcast;
    made.addresses = std::move(addresses);
    return made;
}

InterfaceAddress on(std::uint32_t address, int prefix) {
    InterfaceAddress made;
    made.address = address;
    made.prefixLength = prefix;
    made.broadcast = address | ~made.netmask();
    return made;
}

std::string describe(const std::vector<SearchTarget>& targets) {
    std::string text;
    for (const SearchTarget& target : targets) {
        text += text.empty() ? "" : " ";
        text += std::to_string(target.address >> 24) + "." +
                std::to_string((target.address >> 16) & 255) + "." +
                std::to_string((target.address >> 8) & 255) + "." +
                std::to_string(target.address & 255);
        if (target.interfaceIndex) text += "@" + target.interfaceName;
    }
    return text;
}

} // namespace

TEST(SearchTargets, TheDefaultSearchesEveryInterfaceThatCanBroadcast) {
    NetworkInterface loopback = card("lo", 1, {on(quad(127, 0, 0, 1), 8)}, false);
    loopback.loopback = true;
    NetworkInterface down = card("eth2", 4, {on(quad(10, 1, 0, 5), 16)});
    down.up = false;
    NetworkInterface tunnel = card("ppp0", 5, {on(quad(10, 64, 0, 2), 32)}, false);
    tunnel.pointToPoint = true;
    const NetworkInterface site = card("eth0", 2, {on(quad(192, 168, 1, 10), 24)});
    const NetworkInterface twoNetworks =
        card("wlan0", 3, {on(quad(172, 16, 5, 1), 22), on(quad(10, 9, 0, 1), 24)});
    const NetworkInterface noAddress = card("eth3", 6, {});

    struct Case {
        const char* name;
        std::vector<NetworkInterface> interfaces;
        std::string targets;
    } cases[] = {
        {"one LAN card", {loopback, site}, "192.168.1.255@eth0 255.255.255.255@eth0"},
        {"two cards, one with two networks",
         {site, twoNetworks},
         "192.168.1.255@eth0 255.255.255.255@eth0 172.16.7.255@wlan0 10.9.0.255@wlan0 "
         "255.255.255.255@wlan0"},
        {"down, point-to-point and address-less cards are left out",
         {loopback, down, tunnel, noAddress, site},
         "192.168.1.255@eth0 255.255.255.255@eth0"},
        {"loopback only: the routes choose", {loopback}, "255.255.255.255"},
        {"no interfaces at all", {}, "255.255.255.255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.targets, describe(SearchTargets::defaults(c.interfaces)));
        std::vector<SearchTarget> resolved;
        std::string problem;
        ASSERT_TRUE(SearchTargets::resolve("  ", c.interfaces, resolved, problem));
        EXPECT_EQ(c.targets, describe(resolved));
    }
}

TEST(SearchTargets, ListsOfAddressesAndBlocks) {
    const std::vector<NetworkInterface> interfaces = {
        card("eth0", 2, {on(quad(192, 168, 1, 10), 24)}),
        card("eth1", 3, {on(quad(10, 0, 0, 1), 8)})};
    struct Case {
        const char* text;
        std::size_t count;
        std::string first; ///< how the list of targets begins
    } cases[] = {
        {"127.0.0.1", 1, "127.0.0.1"},
        {" 10.0.0.5 , 10.0.0.6,10.0.0.5", 2, "10.0.0.5 10.0.0.6"},
        {"10.20.0.0/24", 254, "10.20.0.1 10.20.0.2"},
        {"10.20.0.77/24", 254, "10.20.0.1"}, // the block of the address given
        {"10.20.0.0/30", 2, "10.20.0.1 10.20.0.2"},
        {"10.20.0.4/31", 2, "10.20.0.4 10.20.0.5"},
        {"10.20.0.9/32", 1, "10.20.0.9"},
        {"10.20.0.0/16", 65534, "10.20.0.1"},
        {"255.255.255.255", 2, "255.255.255.255@eth0 255.255.255.255@eth1"},
        {"192.168.1.255,127.0.0.1", 2, "192.168.1.255 127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<SearchTarget> targets;
        std::string problem;
        ASSERT_TRUE(SearchTargets::resolve(c.text, interfaces, targets, problem)) << problem;
        EXPECT_EQ(c.count, targets.size());
        const std::string all = describe(targets) + " ";
        EXPECT_EQ(0u, all.rfind(c.first + " ", 0)) << all.substr(0, 80);
    }
}

TEST(SearchTargets, ABadListIsRefusedWithTheItemNamed) {
    struct Case {
        const char* text;
        const char* problem;
    } cases[] = {
        {"10.0.0.0/8", "'10.0.0.0/8' names more than 65,536 addresses: search a block of /16 or "
                       "narrower, or several blocks"},
        {"10.0.0.0/15", "'10.0.0.0/15' names more than 65,536 addresses: search a block of /16 or "
                        "narrower, or several blocks"},
        {"gateway.local",
         "'gateway.local' is neither an IPv4 address nor a block such as 10.20.0.0/24"},
        {"10.0.0.1,,10.0.0.2", "an empty item in the search target list '10.0.0.1,,10.0.0.2'"},
        {"10.0.0.1,", "an empty item in the search target list '10.0.0.1,'"},
        {"10.0.0.256", "'10.0.0.256' is neither an IPv4 address nor a block such as 10.20.0.0/24"},
        {"10.1", "'10.1' is neither an IPv4 address nor a block such as 10.20.0.0/24"},
        {"10.0.0.0/33", "'10.0.0.0/33' has no prefix length from 0 to 32 after the '/'"},
        {"10.0.0.0/", "'10.0.0.0/' has no prefix length from 0 to 32 after the '/'"},
        {"10.0.0.0/2x", "'10.0.0.0/2x' has no prefix length from 0 to 32 after the '/'"},
        {",", "no search target is given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<TargetBlock> blocks = {TargetBlock{}};
        std::string problem;
        EXPECT_FALSE(SearchTargets::parse(c.text, blocks, problem));
        EXPECT_EQ(c.problem, problem);
        EXPECT_EQ(1u, blocks.size()) << "a refused list leaves the output alone";
        EXPECT_EQ(c.problem, SearchTargets::settingProblem(c.text)) << "as a setting";
    }
    // A setting may be left empty: that is the default, every interface.
    for (const char* fine : {"", "  ", "127.0.0.1", "10.1.0.0/24, 10.2.0.9"})
        EXPECT_EQ("", SearchTargets::settingProblem(fine)) << fine;
}
