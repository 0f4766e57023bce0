#pragma once

#include <cstdint>
#include <string>

#include "model/ValueTypes.h"

namespace kelmot {

/// The IP settings of one gateway interface ("eth0" for LAN1, "seek0" for the address
/// the tool reaches the gateway at). Addresses are in network byte order.
class NetworkSetting {
public:
    NetworkSetting() = default;
    NetworkSetting(const NetworkSetting&) = default;
    NetworkSetting& operator=(const NetworkSetting&) = default;
    virtual ~NetworkSetting() = default;

    /// Back to type "seek", number 0, all addresses 0.0.0.0 and DHCP.
    virtual void reset();

    /// `deviceType` followed by `deviceNum` in decimal ("eth0", "seek0").
    std::string interfaceKey() const;

    /// Compares type, number and the three addresses; the DHCP/static choice takes no part.
    bool operator==(const NetworkSetting& other) const;
    bool operator!=(const NetworkSetting& other) const { return !(*this == other); }

    std::string deviceType = "seek";
    std::int32_t deviceNum = 0;
    Ipv4Address networkIP;
    Ipv4Address networkGateway;
    Ipv4Address networkMask;
    /// true: static addressing ("STATIC"); false: DHCP.
    bool configType = false;
};

} // namespace kelmot
