#include "fleet/FleetRunner.h"

#include <string>
#include <utility>

#include "fleet/DeviceApplier.h"
#include "fleet/DeviceComparison.h"
#include "fleet/DeviceFetcher.h"
#include "gateway/ContactAddress.h"
#include "protocol/GatewayMessage.h"

namespace kelmot {
namespace {

NetworkSetting contactRecord(Ipv4Address address) {
    NetworkSetting seek0; // type "seek", number 0
    seek0.networkIP = address;
    return seek0;
}

Device newDevice(const MacAddress& mac, Ipv4Address address) {
    Device device;
    device.setMac(mac);
    DeviceType type;
    type.setCode(DeviceType::DA7110);
    device.setType(type);
    CGNetworkSettings network;
    network.setInterface(contactRecord(address));
    device.setNetworkSettings(network);
    return device;
}

} // namespace

FleetRunner::FleetRunner(const GatewayLink& link, Progress progress)
    : link(link), progress(std::move(progress)) {}

void FleetRunner::finish(std::size_t position, std::size_t total,
                         const GatewayReport& report) const {
    if (progress) progress(position, total, report);
}

GatewayReport FleetRunner::start(const Device& device) const {
    GatewayReport report;
    report.mac = device.getMac();
    if (!contactAddress(device, report.address))
        report.fail(GwStatus::NoConnection, "the session holds no seek0 contact address");
    return report;
}

std::vector<GatewayReport> FleetRunner::backup(const std::vector<Target>& targets,
                                               KelmotSettings& session) const {
    const DeviceFetcher fetcher(link);
    std::vector<GatewayReport> reports;
    for (const Target& target : targets) {
        GatewayReport report;
        report.address = target.address;
        report.mac = target.mac;
        if (report.mac.isZero()) report.add(fetcher.identify(target.address, report.mac));
        Device known;
        if (!report.failed() && session.findDevice(report.mac, known))
            report.fail(GwStatus::UnknownDevice,
                        "another gateway of this backup reports the same MAC address");
        Device device = newDevice(report.mac, target.address);
        fetcher.fetch(target.address, device, report);
        if (!report.failed()) session.storeDevice(device);
        reports.push_back(std::move(report));
        finish(reports.size(), targets.size(), reports.back());
    }
    return reports;
}

std::vector<GatewayReport> FleetRunner::apply(const std::vector<Device>& devices,
                                              const std::set<FleetSection>& sections,
                                              bool dryRun) const {
    const DeviceApplier applier(link);
    std::vector<GatewayReport> reports;
    for (const Device& device : devices) {
        GatewayReport report = start(device);
        if (!report.failed()) applier.apply(device, report.address, sections, dryRun, report);
        reports.push_back(std::move(report));
        finish(reports.size(), devices.size(), reports.back());
    }
    return reports;
}

void FleetRunner::compare(const Device& device, GatewayReport& report) const {
    const DeviceFetcher fetcher(link);
    Device reported;
    for (FleetSection section : DeviceFetcher::sections()) {
        const std::string nothing = DeviceComparison::nothingToCompare(section, device);
        if (report.failed()) {
            report.add(SectionReport::skipped(section, "not fetched after an earlier failure"));
        } else if (!nothing.empty()) {
            // Nothing in the session to compare with: no exchange is needed either.
            report.add(SectionReport::skipped(section, nothing));
        } else {
            const int status = fetcher.fetchSection(section, report.address, reported);
            if (status != GwStatus::NoError) {
                report.add(SectionReport::failed(section, status));
                continue;
            }
            SectionReport outcome = SectionReport::done(section);
            DeviceComparison::compare(section, device, reported, outcome.differences);
            report.add(std::move(outcome));
        }
    }
}

std::vector<GatewayReport> FleetRunner::diff(const std::vector<Device>& devices) const {
    std::vector<GatewayReport> reports;
    for (const Device& device : devices) {
        GatewayReport report = start(device);
        if (!report.failed()) compare(device, report);
        reports.push_back(std::move(report));
        finish(reports.size(), devices.size(), reports.back());
    }
    return reports;
}

bool FleetRunner::contactAddress(const Device& device, Ipv4Address& address) {
    return contactOf(device, address) == Contact::Known;
}

bool FleetRunner::selectDevices(const KelmotSettings& session, const std::vector<MacAddress>& only,
                                std::vector<Device>& devices, MacAddress& missing) {
    std::vector<MacAddress> wanted = only;
    if (wanted.empty()) wanted = session.macList();
    std::set<MacAddress> chosen(wanted.begin(), wanted.end());
    std::vector<Device> found;
    for (const MacAddress& mac : chosen) {
        Device device;
        if (!session.findDevice(mac, device)) {
            missing = mac;
            return false;
        }
        found.push_back(device);
    }
    devices = std::move(found);
    return true;
}

} // namespace kelmot
