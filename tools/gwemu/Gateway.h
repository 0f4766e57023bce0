#pragma once
// One emulated gateway: its identity, its fault and the configuration state its services
// read and change.

#include <chrono>
#include <cstdint>
#include <string>

#include "Options.h"
#include "discovery/DiscoveryDatagram.h"
#include "model/ValueTypes.h"

namespace gwemu {

class Gateway {
public:
    Gateway(int index, std::uint16_t hardwareId, std::uint32_t address);

    int index() const { return number; }
    const kelmot::MacAddress& mac() const { return macAddress; }
    std::string macText() const { return macAddress.toString(); }
    std::uint16_t hardwareId() const { return type; }
    /// The gateway's own address (host byte order).
    std::uint32_t address() const { return ownAddress; }
    kelmot::GatewayAnnouncement announcement() const;

    const FaultSpec& fault() const { return faultSpec; }
    void setFault(const FaultSpec& fault) { faultSpec = fault; }

    /// Seconds since the last (emulated) boot.
    long uptimeSeconds() const;
    void reboot();

    /// The MAC address of the gateway with this index (counting from 0).
    static kelmot::MacAddress macFor(int index);

private:
    int number;
    kelmot::MacAddress macAddress;
    std::uint16_t type;
    std::uint32_t ownAddress;
    FaultSpec faultSpec;
    std::chrono::steady_clock::time_point bootTime;
};

} // namespace gwemu
