// Where a search sends its request: the default from the machine's interfaces, and the
// lists a user types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/SearchTargets.h"

using namespace kelmot;

namespace {

// "10.0.0.0/16, 10.1.0.0/16, ...": `count` blocks of 65,534 hosts each.
std::string sixteens(int count) {
    std::string text;
    for (int n = 0; n < count; ++n)
        text += (n ? ", " : "") + std::string("10.") + std::to_string(n) + ".0.0/16";
    return text;
}

constexpr std::uint32_t AllOnes = SearchTargets::AllOnes;

std::uint32_t quad(int a, int b, int c, int d) {
    // a is widened before the shift so values of 128 and up do not overflow int; quad(192, 168, 1,
    // 10) gives 0xC0A8010A.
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

// Each target prints as a dotted quad, followed by "@" and the interface name only when it has an
// interface index; a target left to the routes prints bare.
std::string describe(const SearchTargetList& targets) {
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
        SearchTargetList resolved;
        std::string problem;
        // A blank list resolves to the same targets as the default.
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
        SearchTargetList targets;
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
        // blocks starts with one element so the check below sees any change a refused parse makes
        // to the output.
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

TEST(SearchTargets, AListNamesAtMostSixtyFiveThousandFiveHundredAndThirtySixAddresses) {
    // The limit counts distinct addresses: a /16 has 65,534, two more make 65,536, which is taken,
    // and a third makes 65,537; an address inside the /16, or blocks within it, add nothing.
    struct Case {
        const char* name;
        std::string text;
        const char* problem; ///< "" when the list is taken
    } cases[] = {
        {"a /16 and two more", "10.0.0.0/16, 10.1.0.1, 10.1.0.2", ""},
        {"a /16 and three more", "10.0.0.0/16, 10.1.0.1, 10.1.0.2, 10.1.0.3",
         "the search target list names 65,537 addresses, more than the 65,536 one search may "
         "send to"},
        {"an address named twice counts once", "10.0.0.0/16, 10.1.0.1, 10.1.0.2, 10.0.0.9", ""},
        {"overlapping blocks count once", "10.0.0.0/16, 10.0.7.0/24, 10.0.0.0/17, 10.1.0.1", ""},
        {"two /16 blocks", "10.0.0.0/16, 10.1.0.0/16",
         "the search target list names 131,068 addresses, more than the 65,536 one search may "
         "send to"},
        {"256 /16 blocks", sixteens(256),
         "the search target list names 16,776,704 addresses, more than the 65,536 one search "
         "may send to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TargetBlock> blocks;
        std::string problem;
        // parse succeeds exactly when the row expects no problem.
        EXPECT_EQ(*c.problem == '\0', SearchTargets::parse(c.text, blocks, problem));
        EXPECT_EQ(c.problem, problem);
        EXPECT_EQ(c.problem, SearchTargets::settingProblem(c.text)) << "as a setting";
    }
}

TEST(SearchTargets, AWideListIsCountedAndSentWithoutHoldingItsAddresses) {
    // A /16 and a few more addresses are two runs, each address made as it is asked for, in
    // list order, and each once.
    std::vector<TargetBlock> blocks;
    std::string problem;
    ASSERT_TRUE(
        SearchTargets::parse("10.7.0.0/16, 10.7.255.255, 10.6.255.255, 10.7.0.5", blocks, problem))
        << problem;
    // No interfaces are given, so no target carries an interface index.
    const SearchTargetList list = SearchTargets::expand(blocks, {});
    EXPECT_EQ(65536u, list.size());
    EXPECT_EQ(2u, list.runCount()) << "10.7.0.1 to 10.7.255.255, then 10.6.255.255";
    std::uint32_t expected = quad(10, 7, 0, 1);
    std::size_t index = 0;
    for (const SearchTarget& target : list) {
        // Index 65,535 is the first of the second run; before it each address is one above the one
        // before.
        if (index == 65535) expected = quad(10, 6, 255, 255);
        ASSERT_EQ(expected, target.address) << "destination " << index;
        // Indexing and iterating must give the same target at each position.
        ASSERT_EQ(expected, list[index].address) << "destination " << index;
        EXPECT_EQ(0u, target.interfaceIndex);
        ++expected;
        ++index;
    }
    EXPECT_EQ(65536u, index);
    // routesTo covers the addresses of both runs but not the neighbours of either.
    EXPECT_TRUE(list.routesTo(quad(10, 7, 128, 0)));
    EXPECT_FALSE(list.routesTo(quad(10, 8, 0, 0)));
    EXPECT_FALSE(list.routesTo(quad(10, 6, 255, 254)));

    // What the list keeps grows with its items, not with the addresses they name.
    std::string many;
    for (int n = 0; n < 1000; ++n)
        many += (n ? "," : "") + std::string("10.8.") + std::to_string(n / 100) + "." +
                std::to_string(2 * (n % 100));
    // A successful parse replaces what blocks held before, as the run counts here show.
    ASSERT_TRUE(SearchTargets::parse(many, blocks, problem)) << problem;
    EXPECT_EQ(1000u, SearchTargets::expand(blocks, {}).runCount());
    ASSERT_TRUE(SearchTargets::parse("10.9.0.0/16", blocks, problem)) << problem;
    EXPECT_EQ(1u, SearchTargets::expand(blocks, {}).runCount());
}

TEST(SearchTargets, ItemsInRangesNoGatewayHasAreRefused) {
    struct Case {
        const char* item;
        const char* problem; ///< "" when taken
    } cases[] = {
        {"0.0.0.0", "'0.0.0.0' lies in 0.0.0.0/8 (this network): no gateway has such an address"},
        {"0.255.255.255", "'0.255.255.255' lies in 0.0.0.0/8 (this network): no gateway has such "
                          "an address"},
        {"0.9.0.0/16",
         "'0.9.0.0/16' lies in 0.0.0.0/8 (this network): no gateway has such an address"},
        {"1.0.0.0", ""},
        {"127.0.0.1", ""},
        {"223.255.255.255", ""},
        {"223.255.0.0/16", ""},
        {"224.0.0.0",
         "'224.0.0.0' lies in 224.0.0.0/4 (multicast): no gateway has such an address"},
        {"239.255.255.250", "'239.255.255.250' lies in 224.0.0.0/4 (multicast): no gateway has "
                            "such an address"},
        {"224.0.0.0/24",
         "'224.0.0.0/24' lies in 224.0.0.0/4 (multicast): no gateway has such an address"},
        {"240.0.0.1", "'240.0.0.1' lies in 240.0.0.0/4 (reserved): no gateway has such an address"},
        {"255.255.255.254", "'255.255.255.254' lies in 240.0.0.0/4 (reserved): no gateway has such "
                            "an address"},
        {"255.255.255.0/24", "'255.255.255.0/24' lies in 240.0.0.0/4 (reserved): no gateway has "
                             "such an address"},
        {"255.255.255.254/31", "'255.255.255.254/31' lies in 240.0.0.0/4 (reserved): no gateway "
                               "has such an address"},
        // The all-ones broadcast is the default search.
        {"255.255.255.255", ""},
        {"255.255.255.255/32", ""},
    };
    // Each item is parsed on its own and then after an address that is taken, with the same
    // problem expected both times.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        std::vector<TargetBlock> blocks;
        std::string problem;
        EXPECT_EQ(*c.problem == '\0', SearchTargets::parse(c.item, blocks, problem));
        EXPECT_EQ(c.problem, problem);
        // Within a list the item is refused all the same.
        EXPECT_EQ(c.problem, SearchTargets::settingProblem(std::string("127.0.0.1, ") + c.item));
    }
}
