/*
 * Checks a static IPv4 address, gateway and netmask, all in host order, and returns the first
 * failing test as an AddressFault, with no window involved. A caller first asks asksZeroMask
 * whether to put zeroMaskQuestion to the user. It then passes the answer to
 * validateNetworkSettings and shows addressFaultText for any refusal. Both functions start from
 * earlyFault, so they agree on which tests come before the zero-mask question.
 */
#include "pages/AddressCheck.h"

namespace kelmot {

// Scans from bit 0 upward; once a set bit has been seen, a later clear bit fails. 0xFFFFFF00
// passes (bits 8 to 31 set), and 0xFF00FF00 fails at bit 16. 0 passes because no set bit is ever
// seen.
bool isContiguousMask(std::uint32_t mask) {
    bool seenSet = false;
    for (int bit = 0; bit < 32; ++bit) {
        const bool set = ((mask >> bit) & 1u) != 0;
        if (set)
            seenSet = true;
        else if (seenSet)
            return false;
    }
    return true;
}

namespace {

// The three tests that come before the zero-mask question.
AddressFault earlyFault(std::uint32_t ip, std::uint32_t gateway) {
    // The tests run in this order and the first to fail is returned, so 0 given for both ip and
    // gateway reports ZeroIp.
    if (ip == 0) return AddressFault::ZeroIp;
    if (ip == gateway) return AddressFault::SameAsGateway;
    if (gateway == 0) return AddressFault::ZeroGateway;
    return AddressFault::None;
}

} // namespace

bool asksZeroMask(std::uint32_t ip, std::uint32_t gateway, std::uint32_t mask) {
    // Comes out true only for the exact case that validateNetworkSettings would refuse as
    // ZeroMaskRefused when the answer is no.
    return earlyFault(ip, gateway) == AddressFault::None && mask == 0;
}

AddressFault validateNetworkSettings(std::uint32_t ip, std::uint32_t gateway, std::uint32_t mask,
                                     bool acceptZeroMask) {
    const AddressFault early = earlyFault(ip, gateway);
    if (early != AddressFault::None) return early;
    // An accepted zero mask gives network 0 and broadcast 0xFFFFFFFF, so the same-network test
    // below always passes.
    if (mask == 0 && !acceptZeroMask) return AddressFault::ZeroMaskRefused;
    const std::uint32_t network = ip & mask;
    const std::uint32_t broadcast = ~mask | network;
    // The same-network test runs before the mask-shape test, so a badly formed mask that also
    // splits ip from gateway is reported as OtherNetwork.
    if (network != (gateway & mask)) return AddressFault::OtherNetwork;
    if (!isContiguousMask(mask)) return AddressFault::BadMask;
    if (ip == network) return AddressFault::IpIsNetwork;
    if (gateway == network) return AddressFault::GatewayIsNetwork;
    if (ip == broadcast) return AddressFault::IpIsBroadcast;
    if (gateway == broadcast) return AddressFault::GatewayIsBroadcast;
    return AddressFault::None;
}

const char* addressFaultText(AddressFault fault) {
    switch (fault) {
    case AddressFault::ZeroIp:
        return "You have entered an invalid IP address (0). Please correct this and try again";
    case AddressFault::SameAsGateway:
        return "The gateway and IP address you entered are identical. This is not valid.";
    case AddressFault::ZeroGateway:
        return "You have entered an invalid Gateway address (0.0.0.0). Please correct this and "
               "try again";
    case AddressFault::OtherNetwork:
        return "The ip address and gateway you entered are not on the same network. Please "
               "correct this and try again.";
    case AddressFault::BadMask:
        return "The netmask you entered is badly formed. Please correct this and try again.";
    case AddressFault::IpIsNetwork:
        return "The IP address you have entered appears to be the same as the network address. "
               "Please try again.";
    case AddressFault::GatewayIsNetwork:
        return "The gateway address you have entered appears to be the same as the network "
               "address. Please try again.";
    case AddressFault::IpIsBroadcast:
        return "The IP address you have entered appears to be the same as the broadcast "
               "address. Please try again.";
    case AddressFault::GatewayIsBroadcast:
        return "The gateway address you have entered appears to be the same as the broadcast "
               "address. Please try again.";
    // No text for these: None is no refusal, and ZeroMaskRefused follows the question the user has
    // already answered.
    case AddressFault::None:
    case AddressFault::ZeroMaskRefused:
        break;
    }
    return "";
}

const char* zeroMaskQuestion() {
    return "You have entered zero (0.0.0.0) for the netmask. While this is technically a legal "
           "value, it is almost never what you want.  Do you wish to continue with this value "
           "anyway?";
}

} // namespace kelmot
