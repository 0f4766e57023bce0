#include "fleet/DeviceFetcher.h"

#include "protocol/GatewayMessage.h"
#include "protocol/NetStatusRecord.h"

namespace kelmot {
namespace {

// Gateways report a handful of interfaces; more than this are not looked at.
constexpr int netStatusCapacity = 16;

NetworkSetting eth0Record() {
    NetworkSetting setting;
    setting.deviceType = "eth";
    setting.deviceNum = 0;
    return setting;
}

} // namespace

const std::vector<FleetSection>& DeviceFetcher::sections() {
    static const std::vector<FleetSection> order = {FleetSection::Network, FleetSection::Sharing,
                                                    FleetSection::DialTimes,
                                                    FleetSection::Applications};
    return order;
}

SectionReport DeviceFetcher::identify(Ipv4Address address, MacAddress& mac) const {
    GwCfgCG client;
    access.configure(client);
    NetStatusRecord records[netStatusCapacity];
    int count = netStatusCapacity;
    const int status = client.getNetStatus(address.hostOrder(), records, count);
    if (status != GwStatus::NoError) return SectionReport::failed(FleetSection::NetStatus, status);
    for (int i = 0; i < count; ++i) {
        if (records[i].name == "eth0" && !records[i].mac.isZero()) {
            mac = records[i].mac;
            return SectionReport::done(FleetSection::NetStatus);
        }
    }
    return SectionReport::failed(FleetSection::NetStatus, GwStatus::NotAvailable,
                                 "the gateway reports no eth0 interface with a MAC address");
}

int DeviceFetcher::fetchSection(FleetSection section, Ipv4Address address, Device& device) const {
    GwCfgCG client;
    access.configure(client);
    const std::uint32_t host = address.hostOrder();
    int status = GwStatus::HeaderOutOfRange;
    switch (section) {
    case FleetSection::Network: {
        NetworkSetting eth0 = eth0Record();
        status = client.fetchNetworkSetting(host, eth0);
        if (status != GwStatus::NoError) break;
        CGNetworkSettings network = device.getNetworkSettings();
        network.setInterface(eth0);
        device.setNetworkSettings(network);
        break;
    }
    case FleetSection::Sharing: {
        CGFirewallSettings sharing;
        status = client.fetchFirewallSettings(host, sharing);
        if (status == GwStatus::NoError) device.setFirewallSettings(sharing);
        break;
    }
    case FleetSection::DialTimes: {
        CGDialTimes times = device.getDialTimes();
        status = client.fetchDialTimes(host, times);
        if (status == GwStatus::NoError) device.setDialTimes(times);
        break;
    }
    case FleetSection::Applications: {
        CGApplications applications;
        status = client.fetchPackageStatus(host, applications);
        if (status == GwStatus::NoError) device.setApplications(applications);
        break;
    }
    default:
        break;
    }
    return status;
}

void DeviceFetcher::fetch(Ipv4Address address, Device& device, GatewayReport& report) const {
    for (FleetSection section : sections()) {
        if (report.failed()) {
            report.add(SectionReport::skipped(section, "not fetched after an earlier failure"));
            continue;
        }
        const int status = fetchSection(section, address, device);
        report.add(status == GwStatus::NoError ? SectionReport::done(section)
                                               : SectionReport::failed(section, status));
    }
}

} // namespace kelmot
