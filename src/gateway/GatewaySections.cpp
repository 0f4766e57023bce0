/*
 * Runs one gateway exchange per configuration section, each through a fresh client made from the
 * link, with the address passed in host order. A fetch starts from the device's current section
 * and lets the client fill it. It stores the result back into the device only on NoError, so a
 * failed read leaves the device as it was. A send reads from the device or from a given record and
 * returns the client's status unchanged.
 */
#include "gateway/GatewaySections.h"

#include "model/CGNetworkSettings.h"
#include "protocol/GatewayMessage.h"

namespace kelmot::GatewaySections {

int fetchInterface(const GatewayLink& link, Ipv4Address address, const std::string& deviceType,
                   int deviceNum, Device& device) {
    // Starts from the device's own record when one exists; otherwise from a blank record carrying
    // only type and number, so that ("eth", 0) looks up and fills key "eth0".
    CGNetworkSettings network = device.getNetworkSettings();
    NetworkSetting record;
    if (!network.getInterface(deviceType + std::to_string(deviceNum), record)) {
        record.deviceType = deviceType;
        record.deviceNum = deviceNum;
    }
    // The record goes in already filled and the client reads over it; on failure the record is
    // dropped and the device is untouched.
    const int status = link.makeClient()->fetchNetworkSetting(address.hostOrder(), record);
    if (status != GwStatus::NoError) return status;
    // The edit was made on a local copy of the network section, so it must be stored back whole or
    // it would be lost.
    network.setInterface(record);
    device.setNetworkSettings(network);
    return status;
}

int sendInterface(const GatewayLink& link, Ipv4Address address, const NetworkSetting& record) {
    return link.makeClient()->putNetworkSetting(address.hostOrder(), record);
}

int fetchSharing(const GatewayLink& link, Ipv4Address address, Device& device) {
    CGFirewallSettings sharing = device.getFirewallSettings();
    const int status = link.makeClient()->fetchFirewallSettings(address.hostOrder(), sharing);
    if (status == GwStatus::NoError) device.setFirewallSettings(sharing);
    return status;
}

int sendSharing(const GatewayLink& link, Ipv4Address address, const Device& device) {
    return link.makeClient()->putFirewallSettings(address.hostOrder(),
                                                  device.getFirewallSettings());
}

int sendModemAccounts(const GatewayLink& link, Ipv4Address address, const Device& device) {
    return link.makeClient()->putModemAccounts(address.hostOrder(), device.getModemAccounts());
}

int fetchDialTimes(const GatewayLink& link, Ipv4Address address, Device& device) {
    CGDialTimes times = device.getDialTimes();
    const int status = link.makeClient()->fetchDialTimes(address.hostOrder(), times);
    if (status == GwStatus::NoError) device.setDialTimes(times);
    return status;
}

int sendDialTimes(const GatewayLink& link, Ipv4Address address, const Device& device) {
    return link.makeClient()->putDialTimes(address.hostOrder(), device.getDialTimes());
}

int fetchPackageStatus(const GatewayLink& link, Ipv4Address address, Device& device) {
    CGApplications applications = device.getApplications();
    const int status = link.makeClient()->fetchPackageStatus(address.hostOrder(), applications);
    if (status == GwStatus::NoError) device.setApplications(applications);
    return status;
}

int uploadPackage(const GatewayLink& link, Ipv4Address address, int slot, const std::string& path) {
    return link.makeClient()->putPackageFile(address.hostOrder(), slot, path);
}

int uploadPackage(const GatewayLink& link, Ipv4Address address, int slot,
                  const PackageImage& package) {
    // The path overload leaves reading the file to the client; this one passes a name and bytes
    // already held in memory.
    return link.makeClient()->putPackageBytes(address.hostOrder(), slot, package.name(),
                                              package.bytes().data(), package.size());
}

int fetchNetStatus(const GatewayLink& link, Ipv4Address address, int capacity,
                   std::vector<NetStatusRecord>& records) {
    // A negative capacity gives an empty buffer. count goes in as the room and comes back as the
    // number of records filled; for example, capacity 8 with 3 records gives a vector of 3.
    std::vector<NetStatusRecord> received(static_cast<std::size_t>(capacity > 0 ? capacity : 0));
    int count = capacity;
    const int status = link.makeClient()->getNetStatus(address.hostOrder(), received.data(), count);
    // On failure `records` keeps its previous contents.
    if (status != GwStatus::NoError) return status;
    received.resize(static_cast<std::size_t>(count));
    records = std::move(received);
    return status;
}

int fetchSystemStatus(const GatewayLink& link, Ipv4Address address, std::string& text) {
    return link.makeClient()->getSysInfo(address.hostOrder(), text);
}

int reboot(const GatewayLink& link, Ipv4Address address) {
    return link.makeClient()->reboot(address.hostOrder());
}

} // namespace kelmot::GatewaySections
