#pragma once
// The address check behind the Network page and the network settings dialog, kept free of
// any window so every refusal can be exercised without one.

#include <cstdint>

namespace kelmot {

/// Which test refused a set of static IP settings, in the order the tests run.
enum class AddressFault {
    None,            ///< the values may be used
    ZeroIp,          ///< ip is 0
    SameAsGateway,   ///< ip equals gateway
    ZeroGateway,     ///< gateway is 0
    ZeroMaskRefused, ///< the mask is 0 and the user did not accept it
    OtherNetwork,    ///< ip and gateway lie on different networks
    BadMask,         ///< the mask's set bits are not one run up to bit 31
    IpIsNetwork,     ///< ip is the network address
    GatewayIsNetwork,
    IpIsBroadcast, ///< ip is the broadcast address
    GatewayIsBroadcast,
};

/// True for 0 and for masks whose set bits form one run reaching bit 31 (host order).
bool isContiguousMask(std::uint32_t mask);

/// True when a zero mask would be met: the earlier tests pass and the mask is 0, so the
/// caller has to ask whether to go on before calling validateNetworkSettings.
bool asksZeroMask(std::uint32_t ip, std::uint32_t gateway, std::uint32_t mask);

/// Runs the tests in order on host-order values and names the first that fails.
/// `acceptZeroMask` is the user's answer to the zero-mask question (see asksZeroMask).
AddressFault validateNetworkSettings(std::uint32_t ip, std::uint32_t gateway, std::uint32_t mask,
                                     bool acceptZeroMask);

/// The refusal's message text; empty for None and ZeroMaskRefused (the latter already asked).
const char* addressFaultText(AddressFault fault);

/// The zero-netmask question.
const char* zeroMaskQuestion();

} // namespace kelmot
