#pragma once
// The machine's IPv4 network interfaces, as the gateway search needs them: which can
// broadcast, their addresses and networks, and the index a datagram is sent out of.

#include <cstdint>
#include <string>
#include <vector>

namespace kelmot {

/// One IPv4 address of an interface, host byte order.
struct InterfaceAddress {
    std::uint32_t address = 0;
    int prefixLength = 32;
    std::uint32_t broadcast = 0; ///< the directed broadcast address; 0 when it has none

    std::uint32_t netmask() const {
        return prefixLength <= 0 ? 0
                                 : 0xFFFFFFFFu << (32 - (prefixLength > 32 ? 32 : prefixLength));
    }
    bool contains(std::uint32_t other) const {
        return (other & netmask()) == (address & netmask());
    }
    /// "192.168.1.0/24"
    std::string networkText() const;
};

struct NetworkInterface {
    std::string name;
    unsigned index = 0;
    bool up = false;
    bool loopback = false;
    bool canBroadcast = false;
    bool pointToPoint = false;
    std::vector<InterfaceAddress> addresses;

    bool contains(std::uint32_t address) const;
    /// Its networks, comma-separated ("192.168.1.0/24, 10.0.0.0/8"); "no IPv4 address"
    /// when it has none.
    std::string networksText() const;
};

/// Every interface that has an IPv4 address, in the system's order; empty when the
/// system will not say.
std::vector<NetworkInterface> listNetworkInterfaces();

} // namespace kelmot
