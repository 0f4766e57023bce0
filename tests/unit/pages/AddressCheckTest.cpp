// The static address check: every refusal in the order the tests run, and the masks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pages/AddressCheck.h"

using namespace kelmot;

namespace {

// Packs four octets with a as the highest byte, e.g. quad(192, 168, 1, 10) is 0xC0A8010A.
constexpr std::uint32_t quad(unsigned a, unsigned b, unsigned c, unsigned d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

struct CheckCase {
    const char* name;
    std::uint32_t ip;
    std::uint32_t gateway;
    std::uint32_t mask;
    // The answer to the zero-mask question passed to validateNetworkSettings. asks is what
    // asksZeroMask must return for the same address, gateway and mask.
    bool acceptZeroMask;
    bool asks;
    AddressFault expected;
};

const std::uint32_t Mask24 = quad(255, 255, 255, 0);

// The cases fix the order of the checks. A zero ip comes before a zero gateway and a zero mask.
// Same-as-gateway comes before a zero gateway. A mask with holes is refused only after the
// same-network test passes. With a /32 mask the ip and gateway never match, so the result is
// OtherNetwork.
const CheckCase Cases[] = {
    {"good /24", quad(192, 168, 1, 10), quad(192, 168, 1, 1), Mask24, false, false,
     AddressFault::None},
    {"ip and gateway both 0 is an ip fault first", 0, 0, Mask24, false, false,
     AddressFault::ZeroIp},
    {"ip 0 wins over a zero mask", 0, quad(10, 0, 0, 1), 0, true, false, AddressFault::ZeroIp},
    {"same as gateway", quad(10, 0, 0, 1), quad(10, 0, 0, 1), Mask24, false, false,
     AddressFault::SameAsGateway},
    {"gateway 0", quad(10, 0, 0, 1), 0, Mask24, false, false, AddressFault::ZeroGateway},
    {"zero mask answered No", quad(10, 0, 0, 5), quad(192, 168, 1, 1), 0, false, true,
     AddressFault::ZeroMaskRefused},
    {"zero mask answered Yes passes across networks", quad(10, 0, 0, 5), quad(192, 168, 1, 1), 0,
     true, true, AddressFault::None},
    {"zero mask Yes still refuses the all-ones broadcast", quad(255, 255, 255, 255),
     quad(10, 0, 0, 1), 0, true, true, AddressFault::IpIsBroadcast},
    {"other network", quad(192, 168, 1, 10), quad(192, 168, 2, 1), Mask24, false, false,
     AddressFault::OtherNetwork},
    {"holes in the mask after the same-network test", quad(10, 0, 0, 5), quad(10, 0, 0, 1),
     quad(255, 0, 255, 0), false, false, AddressFault::BadMask},
    {"mask not reaching bit 31", quad(10, 1, 1, 1), quad(20, 1, 1, 1), quad(0, 255, 255, 255),
     false, false, AddressFault::BadMask},
    {"ip is the network address", quad(192, 168, 1, 0), quad(192, 168, 1, 1), Mask24, false, false,
     AddressFault::IpIsNetwork},
    {"gateway is the network address", quad(192, 168, 1, 10), quad(192, 168, 1, 0), Mask24, false,
     false, AddressFault::GatewayIsNetwork},
    {"ip is the broadcast address", quad(192, 168, 1, 255), quad(192, 168, 1, 1), Mask24, false,
     false, AddressFault::IpIsBroadcast},
    {"gateway is the broadcast address", quad(192, 168, 1, 10), quad(192, 168, 1, 255), Mask24,
     false, false, AddressFault::GatewayIsBroadcast},
    {"/30 host pair", quad(10, 1, 1, 1), quad(10, 1, 1, 2), quad(255, 255, 255, 252), false, false,
     AddressFault::None},
    {"/32 makes every ip the network address", quad(10, 1, 1, 1), quad(10, 1, 1, 2),
     quad(255, 255, 255, 255), false, false, AddressFault::OtherNetwork},
};

} // namespace

TEST(AddressCheck, RefusesWithTheFirstFailingTest) {
    for (const CheckCase& c : Cases) {
        SCOPED_TRACE(c.name);
        // asksZeroMask is false for "ip 0 wins over a zero mask" although the mask is 0. The
        // question comes only when the earlier checks pass.
        EXPECT_EQ(c.asks, asksZeroMask(c.ip, c.gateway, c.mask));
        EXPECT_EQ(c.expected, validateNetworkSettings(c.ip, c.gateway, c.mask, c.acceptZeroMask));
    }
}

TEST(AddressCheck, ContiguousMasks) {
    const struct {
        std::uint32_t mask;
        bool good;
    } masks[] = {
        {0, true},
        {quad(255, 255, 255, 255), true},
        {quad(255, 255, 255, 0), true},
        {quad(255, 255, 0, 0), true},
        {quad(128, 0, 0, 0), true},
        {quad(255, 255, 255, 254), true},
        {quad(255, 0, 255, 0), false},
        {quad(0, 255, 255, 255), false},
        {quad(0, 0, 0, 1), false},
        {quad(255, 255, 255, 253), false},
    };
    for (const auto& m : masks)
        EXPECT_EQ(m.good, isContiguousMask(m.mask)) << std::hex << m.mask;
}

TEST(AddressCheck, EveryRefusalHasItsText) {
    // None and ZeroMaskRefused have empty text. The zero-mask case is put to the user through
    // zeroMaskQuestion instead.
    EXPECT_STREQ("", addressFaultText(AddressFault::None));
    EXPECT_STREQ("", addressFaultText(AddressFault::ZeroMaskRefused));
    EXPECT_STREQ("The netmask you entered is badly formed. Please correct this and try again.",
                 addressFaultText(AddressFault::BadMask));
    EXPECT_EQ(std::string("You have entered zero (0.0.0.0) for the netmask. While this is "
                          "technically a legal value, it is almost never what you want.  Do you "
                          "wish to continue with this value anyway?"),
              zeroMaskQuestion());
    for (AddressFault f :
         {AddressFault::ZeroIp, AddressFault::SameAsGateway, AddressFault::ZeroGateway,
          AddressFault::OtherNetwork, AddressFault::IpIsNetwork, AddressFault::GatewayIsNetwork,
          AddressFault::IpIsBroadcast, AddressFault::GatewayIsBroadcast})
        EXPECT_NE(std::string(), addressFaultText(f));
}
