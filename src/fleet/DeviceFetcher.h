#pragma once
// Reads a gateway's configuration into a Device, one fresh client per exchange, as the
// window's Retrieve buttons do.

#include <set>
#include <vector>

#include "fleet/FleetReport.h"
#include "gateway/GatewayLink.h"
#include "model/Device.h"
#include "model/ValueTypes.h"

namespace kelmot {

/// Fetches what a gateway reports of its configuration.
class DeviceFetcher {
public:
    /// The sections fetched, in the order they are fetched.
    static const std::vector<FleetSection>& sections();

    explicit DeviceFetcher(const GatewayLink& link) : link(link) {}

    /// The MAC address of the gateway's "eth0" interface status record into `mac`; a
    /// gateway that reports no such record (or a zero address) fails with status 10.
    SectionReport identify(Ipv4Address address, MacAddress& mac) const;

    /// Fetches the "eth0" record, the sharing settings, the dial schedule and the package
    /// status into `device`'s sections, adding one report per section to `report`. After a
    /// failure the remaining sections are skipped: a gateway that failed once would make
    /// each of them wait out its own time-out.
    void fetch(Ipv4Address address, Device& device, GatewayReport& report) const;
    /// The same for the sections of `only` (in fetch order); false when one failed.
    bool fetch(Ipv4Address address, Device& device, GatewayReport& report,
               const std::set<FleetSection>& only) const;

    /// The gateway's MAC address (identify) into `report` and `device`, with the exchange's
    /// report; false when it is not known.
    bool identify(Ipv4Address address, Device& device, GatewayReport& report) const;

    /// One section (network, sharing, dialtimes or applications) into `device`; the
    /// exchange's status, and `device` unchanged unless it succeeded.
    int fetchSection(FleetSection section, Ipv4Address address, Device& device) const;

private:
    GatewayLink link;
};

} // namespace kelmot
