/*
 * Runs GatewaySections exchanges over the held GatewayLink and turns each status into a
 * SectionReport. identify finds the MAC address in the net-status records, and the overload copies
 * it into the report and the device. fetch walks sections() in order and stops contacting the
 * gateway once the report holds a failure, recording each remaining section as skipped. Callers
 * identify first and fetch only once that has succeeded.
 */
#include "fleet/DeviceFetcher.h"

#include "gateway/GatewaySections.h"
#include "protocol/GatewayMessage.h"
#include "protocol/NetStatusRecord.h"

namespace kelmot {
namespace {

// Gateways report a handful of interfaces; more than this are not looked at.
constexpr int netStatusCapacity = 16;

} // namespace

// A function-local static, built on the first call; fetch walks it, so its order is the order of
// exchanges.
const std::vector<FleetSection>& DeviceFetcher::sections() {
    static const std::vector<FleetSection> order = {FleetSection::Network, FleetSection::Sharing,
                                                    FleetSection::DialTimes,
                                                    FleetSection::Applications};
    return order;
}

SectionReport DeviceFetcher::identify(Ipv4Address address, MacAddress& mac) const {
    std::vector<NetStatusRecord> records;
    const int status = GatewaySections::fetchNetStatus(link, address, netStatusCapacity, records);
    if (status != GwStatus::NoError)
        return SectionReport::failedExchange(FleetSection::NetStatus, status, link);
    // The first eth0 record with a non-zero MAC wins; an eth0 record with a zero MAC is passed
    // over.
    for (const NetStatusRecord& record : records) {
        if (record.name == "eth0" && !record.mac.isZero()) {
            mac = record.mac;
            return SectionReport::done(FleetSection::NetStatus);
        }
    }
    return SectionReport::failed(FleetSection::NetStatus, GwStatus::NotAvailable,
                                 "the gateway reports no eth0 interface with a MAC address");
}

int DeviceFetcher::fetchSection(FleetSection section, Ipv4Address address, Device& device) const {
    switch (section) {
    case FleetSection::Network:
        // Interface type "eth" with index 0 names the eth0 record.
        return GatewaySections::fetchInterface(link, address, "eth", 0, device);
    case FleetSection::Sharing:
        return GatewaySections::fetchSharing(link, address, device);
    case FleetSection::DialTimes:
        return GatewaySections::fetchDialTimes(link, address, device);
    case FleetSection::Applications:
        return GatewaySections::fetchPackageStatus(link, address, device);
    default:
        // A section with no fetch exchange returns an error status without contacting the gateway.
        return GwStatus::HeaderOutOfRange;
    }
}

bool DeviceFetcher::identify(Ipv4Address address, Device& device, GatewayReport& report) const {
    MacAddress mac;
    SectionReport identified = identify(address, mac);
    // The state is read before the report is moved into `report`.
    const bool known = identified.state == SectionState::Done;
    report.add(std::move(identified));
    if (!known) return false;
    // The MAC address reaches the report and the device only on success.
    report.mac = mac;
    device.setMac(mac);
    return true;
}

void DeviceFetcher::fetch(Ipv4Address address, Device& device, GatewayReport& report) const {
    // The returned flag is dropped here; the report alone tells of failures.
    static const std::set<FleetSection> all(sections().begin(), sections().end());
    fetch(address, device, report, all);
}

bool DeviceFetcher::fetch(Ipv4Address address, Device& device, GatewayReport& report,
                          const std::set<FleetSection>& only) const {
    for (FleetSection section : sections()) {
        // `only` filters but does not order; a section in it that sections() lacks, such as Modem,
        // is silently ignored.
        if (only.count(section) == 0) continue;
        // The test looks at the whole report, so a failure recorded before this call also turns
        // every section into a skip.
        if (report.failed()) {
            report.add(SectionReport::skipped(section, "not fetched after an earlier failure"));
            continue;
        }
        const int status = fetchSection(section, address, device);
        report.add(status == GwStatus::NoError
                       ? SectionReport::done(section)
                       : SectionReport::failedExchange(section, status, link));
    }
    return !report.failed();
}

} // namespace kelmot
