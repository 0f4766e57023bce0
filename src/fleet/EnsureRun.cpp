#include "fleet/EnsureRun.h"

#include <algorithm>
#include <map>

#include "fleet/DeviceApplier.h"
#include "fleet/DeviceFetcher.h"
#include "gateway/GatewaySections.h"
#include "gateway/PackageImage.h"
#include "protocol/GatewayMessage.h"

namespace kelmot::EnsureRun {
namespace {

bool has(const std::vector<FleetSection>& list, FleetSection section) {
    return std::find(list.begin(), list.end(), section) != list.end();
}

// Fetches `sections` (in fetch order) into `device`; false after the first failure.
bool fetchInto(const GatewayLink& link, Ipv4Address address, const std::set<FleetSection>& sections,
               Device& device, GatewayReport& report) {
    const DeviceFetcher fetcher(link);
    for (FleetSection section : DeviceFetcher::sections()) {
        if (!sections.count(section)) continue;
        const int status = fetcher.fetchSection(section, address, device);
        if (status != GwStatus::NoError) {
            report.add(SectionReport::failedExchange(section, status, link));
            return false;
        }
        report.add(SectionReport::done(section));
    }
    return true;
}

// What an account puts into chat.dial, the password masked: "GPRS apn=internet", or
// "POTS number=1234 user=meter password=********" (a GPRS line carries no login).
std::string accountText(const ModemAccount& account) {
    if (account.accountType) return "GPRS apn=" + account.modemAPN;
    return "POTS number=" + account.modemNumber + " user=" + account.modemUsername +
           " password=" + (account.modemPassword.empty() ? "" : DeviceApplier::PasswordMask);
}

// The network record sent moves the gateway off the address it was reached at: nothing
// can be read back there.
bool movesAway(const Device& target, Ipv4Address address) {
    NetworkSetting eth0;
    return target.getNetworkSettings().getInterface("eth0", eth0) && eth0.configType &&
           eth0.networkIP != address;
}

} // namespace

const std::set<FleetSection>& stateSections() {
    static const std::set<FleetSection> sections(DeviceFetcher::sections().begin(),
                                                 DeviceFetcher::sections().end());
    return sections;
}

void readState(const GatewayLink& link, Ipv4Address address, Device& device,
               GatewayReport& report) {
    report.address = address;
    const DeviceFetcher fetcher(link);
    MacAddress mac;
    SectionReport identified = fetcher.identify(address, mac);
    const bool known = identified.state == SectionState::Done;
    report.add(std::move(identified));
    if (!known) return;
    report.mac = mac;
    device.setMac(mac);
    fetchInto(link, address, stateSections(), device, report);
}

EnsureOutcome ensure(const GatewayLink& link, Ipv4Address address, const DesiredState& desired,
                     bool check, WriteOnlyRule writeOnly) {
    EnsureOutcome out;
    out.check = check;
    out.writeOnly = writeOnly;
    GatewayReport& report = out.report;
    report.address = address;
    for (FleetSection section : desired.readableSections())
        out.shown.insert(section);

    // Every package is read before the gateway hears anything, so a missing file never
    // leaves a gateway half changed.
    std::map<std::uint32_t, PackageImage> images;
    for (const DesiredPackage& slot : desired.packages()) {
        if (slot.file.empty()) continue;
        std::string error;
        if (PackageImage::read(slot.file, images[slot.pkgNum], error) != GwStatus::NoError) {
            out.packageUnreadable = true;
            report.fail(GwStatus::SourceAccessFailed,
                        "package for slot " + std::to_string(slot.pkgNum) + ": " + error);
            return out;
        }
    }

    const DeviceFetcher fetcher(link);
    MacAddress mac;
    SectionReport identified = fetcher.identify(address, mac);
    const bool known = identified.state == SectionState::Done;
    report.add(std::move(identified));
    if (!known) return out;
    report.mac = mac;
    if (desired.mac && *desired.mac != mac) {
        report.fail(GwStatus::NotAvailable, "the gateway at " + address.toString() + " is " +
                                                mac.toString() + ", not " +
                                                desired.mac->toString());
        return out;
    }

    Device current;
    current.setMac(mac);
    if (!fetchInto(link, address, out.shown, current, report)) return out;
    out.before = current;
    out.diff = desired.compare(current);
    const Device target = desired.target(current);

    std::vector<FleetSection> differing;
    for (const StateChange& change : out.diff)
        if (!has(differing, change.section)) differing.push_back(change.section);

    // The slots to upload into, and those that differ with nothing to upload.
    std::vector<std::uint32_t> uploads;
    std::vector<std::string> unfixable;
    for (const DesiredPackage& slot : desired.packages()) {
        const std::string prefix = "pkg" + std::to_string(slot.pkgNum);
        const bool differs =
            std::any_of(out.diff.begin(), out.diff.end(), [&](const StateChange& c) {
                return c.section == FleetSection::Applications &&
                       c.field.compare(0, prefix.size(), prefix) == 0 &&
                       (c.field.size() == prefix.size() || c.field[prefix.size()] == '.');
            });
        if (!differs) continue;
        if (images.count(slot.pkgNum))
            uploads.push_back(slot.pkgNum);
        else
            unfixable.push_back("applications." + prefix);
    }

    bool sendModem = false;
    if (desired.modemAccounts()) {
        if (writeOnly == WriteOnlyRule::Always &&
            DeviceApplier::nothingToSend(target, FleetSection::Modem).empty()) {
            sendModem = true;
            for (const auto& entry : desired.modemAccounts()->accounts())
                out.diff.push_back(StateChange{FleetSection::Modem,
                                               "account" + std::to_string(entry.first), "",
                                               accountText(entry.second), false});
        } else {
            out.unverified.push_back(FleetSection::Modem);
        }
    }

    // Sections in the order they go.
    std::set<FleetSection> early;
    for (FleetSection section : {FleetSection::Sharing, FleetSection::DialTimes})
        if (has(differing, section)) early.insert(section);
    if (sendModem) early.insert(FleetSection::Modem);
    for (FleetSection section : DeviceApplier::order())
        if (early.count(section)) out.sections.push_back(section);
    if (!uploads.empty()) out.sections.push_back(FleetSection::Package);
    const bool sendNetwork = has(differing, FleetSection::Network);
    if (sendNetwork) out.sections.push_back(FleetSection::Network);
    out.changed = !out.sections.empty();

    if (check) {
        // Only what goes out changes: a section that already means the same stays exactly
        // as the gateway wrote it.
        Device predicted = current;
        for (FleetSection section : out.sections) {
            switch (section) {
            case FleetSection::Sharing:
                predicted.setFirewallSettings(target.getFirewallSettings());
                break;
            case FleetSection::DialTimes:
                predicted.setDialTimes(target.getDialTimes());
                break;
            case FleetSection::Network:
                predicted.setNetworkSettings(target.getNetworkSettings());
                break;
            case FleetSection::Package: {
                CGApplications apps = predicted.getApplications();
                const CGApplications wanted = target.getApplications();
                for (std::uint32_t slot : uploads)
                    apps.setEntry(wanted.entryFor(slot));
                predicted.setApplications(apps);
                break;
            }
            default:
                break;
            }
        }
        out.after = predicted;
        out.unconfirmed = unfixable;
        return out;
    }

    const DeviceApplier applier(link);
    if (!early.empty()) applier.apply(target, address, early, false, report);
    for (std::uint32_t slot : uploads) {
        if (report.failed()) break;
        const PackageImage& image = images[slot];
        const int sent =
            GatewaySections::uploadPackage(link, address, static_cast<int>(slot), image);
        SectionReport upload =
            sent == GwStatus::NoError
                ? SectionReport::done(FleetSection::Package)
                : SectionReport::failedExchange(FleetSection::Package, sent, link);
        upload.fileName = image.name();
        report.add(std::move(upload));
    }
    if (report.failed()) return out;

    // What went out is read back before the eth0 record can take the gateway elsewhere;
    // what was not sent is as it was read.
    Device after = current;
    std::set<FleetSection> again;
    for (FleetSection section : out.sections) {
        if (section == FleetSection::Package) again.insert(FleetSection::Applications);
        if (section != FleetSection::Network && out.shown.count(section)) again.insert(section);
    }
    if (!fetchInto(link, address, again, after, report)) return out;
    if (sendNetwork) {
        applier.apply(target, address, {FleetSection::Network}, false, report);
        if (report.failed()) return out;
        if (movesAway(target, address)) {
            // The gateway now answers at its new address: the record is taken as sent.
            NetworkSetting eth0;
            target.getNetworkSettings().getInterface("eth0", eth0);
            CGNetworkSettings settings = after.getNetworkSettings();
            settings.setInterface(eth0);
            after.setNetworkSettings(settings);
            out.unverified.push_back(FleetSection::Network);
        } else if (!fetchInto(link, address, {FleetSection::Network}, after, report)) {
            return out;
        }
    }
    out.after = after;
    for (const StateChange& change : desired.compare(after))
        out.unconfirmed.push_back(std::string(sectionName(change.section)) + "." + change.field);
    return out;
}

} // namespace kelmot::EnsureRun
