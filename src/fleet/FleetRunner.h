#pragma once
// The fleet operations: back up, apply to and compare with many gateways in one run, one
// gateway after the other, where one gateway's failure never stops the others.

#include <cstddef>
#include <functional>
#include <set>
#include <vector>

#include "fleet/FleetReport.h"
#include "gateway/GatewayLink.h"
#include "model/Device.h"
#include "model/KelmotSettings.h"
#include "model/ValueTypes.h"

namespace kelmot {

/// Runs a fleet operation over a list of gateways and reports each as it is done.
class FleetRunner {
public:
    /// Called after each gateway with its position (from 1), the number of gateways and
    /// its report.
    using Progress =
        std::function<void(std::size_t position, std::size_t total, const GatewayReport&)>;

    /// A gateway to back up: its address and, when a search told it, its MAC address (zero
    /// makes the backup ask the gateway for its eth0 interface status).
    struct Target {
        Ipv4Address address;
        MacAddress mac;
    };

    explicit FleetRunner(const GatewayLink& link, Progress progress = {});

    /// Fetches each target's configuration into `session` as one DA7110 device keyed by its
    /// MAC address, with a "seek0" record holding the address it was reached at. Gateways
    /// that fail, or that report the MAC address of one backed up before, are left out.
    /// One report per target, in order.
    std::vector<GatewayReport> backup(const std::vector<Target>& targets,
                                      KelmotSettings& session) const;

    /// Sends the chosen sections of each device to the gateway at its contact address
    /// (DeviceApplier); with `dryRun` nothing is sent. One report per device, in order.
    std::vector<GatewayReport> apply(const std::vector<Device>& devices,
                                     const std::set<FleetSection>& sections, bool dryRun) const;

    /// Fetches what each device's gateway reports and compares it with the device, section
    /// by section (DeviceComparison). One report per device, in order.
    std::vector<GatewayReport> diff(const std::vector<Device>& devices) const;

    /// The device's contact address: the IP address of its "seek0" record. False when it
    /// has none, or only 0.0.0.0, which the system would take for this very PC.
    static bool contactAddress(const Device& device, Ipv4Address& address);

    /// The devices of `session` whose MAC addresses are in `only`, or all of them when it is
    /// empty, ascending by MAC address. False, with the first address the session does not
    /// hold in `missing`, when one is not there.
    static bool selectDevices(const KelmotSettings& session, const std::vector<MacAddress>& only,
                              std::vector<Device>& devices, MacAddress& missing);

private:
    /// A report for the device with its contact address, failed when it has none.
    GatewayReport start(const Device& device) const;
    void compare(const Device& device, GatewayReport& report) const;
    void finish(std::size_t position, std::size_t total, const GatewayReport& report) const;

    GatewayLink link;
    Progress progress;
};

} // namespace kelmot
