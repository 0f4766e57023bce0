/*
 * Drives one gateway to a desired state in stages, with every exchange recorded in the outcome's
 * report. It reads all package files, then identifies the gateway and checks its MAC address. It
 * fetches the shown sections, diffs them against the desired state, and plans the sections to
 * send: sharing, dial schedule and modem in DeviceApplier order, then package uploads, then the
 * eth0 record. With check it only predicts the result; otherwise it sends, reads back, and lists
 * the fields that still differ. Each failure returns at once, leaving later fields of the outcome
 * unset.
 */
#include "fleet/EnsureRun.h"

#include <algorithm>
#include <map>

#include "fleet/DeviceApplier.h"
#include "fleet/DeviceFetcher.h"
#include "gateway/PackageImage.h"
#include "protocol/GatewayMessage.h"

namespace kelmot::EnsureRun {
namespace {

bool has(const std::vector<FleetSection>& list, FleetSection section) {
    return std::find(list.begin(), list.end(), section) != list.end();
}

// What an account puts into chat.dial, the password masked: "GPRS apn=internet", or
// "POTS number=1234 user=meter password=********" (a GPRS line carries no login).
std::string accountText(const ModemAccount& account) {
    // A true accountType means GPRS, which carries no number or login.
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
    // Ordered by enum value, not fetch order; fetch walks sections() anyway.
    static const std::set<FleetSection> sections(DeviceFetcher::sections().begin(),
                                                 DeviceFetcher::sections().end());
    return sections;
}

void readState(const GatewayLink& link, Ipv4Address address, Device& device,
               GatewayReport& report) {
    // Set before any exchange, so even a failed report names the gateway.
    report.address = address;
    const DeviceFetcher fetcher(link);
    if (fetcher.identify(address, device, report))
        fetcher.fetch(address, device, report, stateSections());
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
        // A slot with no file never uploads; if it differs it ends up among the unfixable ones.
        if (slot.file.empty()) continue;
        std::string error;
        // Stops at the first unreadable file, so the gateway is never contacted with an incomplete
        // set of images.
        if (PackageImage::read(slot.file, images[slot.pkgNum], error) != GwStatus::NoError) {
            out.packageUnreadable = true;
            report.fail(GwStatus::SourceAccessFailed,
                        "package for slot " + std::to_string(slot.pkgNum) + ": " + error);
            return out;
        }
    }

    const DeviceFetcher fetcher(link);
    Device current;
    if (!fetcher.identify(address, current, report)) return out;
    // A pinned MAC address guards against another gateway answering at this address.
    if (desired.mac && *desired.mac != report.mac) {
        report.fail(GwStatus::NotAvailable, "the gateway at " + address.toString() + " is " +
                                                report.mac.toString() + ", not " +
                                                desired.mac->toString());
        return out;
    }

    // Only the shown sections are fetched; on failure `before` stays unset.
    if (!fetcher.fetch(address, current, report, out.shown)) return out;
    out.before = current;
    out.diff = desired.compare(current);
    const Device target = desired.target(current);

    std::vector<FleetSection> differing;
    // Distinct sections in the order their first change appears.
    for (const StateChange& change : out.diff)
        if (!has(differing, change.section)) differing.push_back(change.section);

    // The slots to upload into, and those that differ with nothing to upload.
    std::vector<std::uint32_t> uploads;
    std::vector<std::string> unfixable;
    for (const DesiredPackage& slot : desired.packages()) {
        const std::string prefix = "pkg" + std::to_string(slot.pkgNum);
        // The prefix must be followed by the end of the field or a dot, so slot 1's "pkg1" does
        // not match "pkg12.name".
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
    // Modem accounts are never read back, so they go only under WriteOnlyRule::Always and when the
    // target has something to send. Each account then enters the diff with an empty value before;
    // otherwise modem counts as unverified.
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
    // Applications differences are not sent here; they are served by the package uploads below.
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
        // Modem is left out of the prediction, as it is never read.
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
                // Only the uploaded slots take the target's entries; all other slots stay as they
                // were read.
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
        // With check, only the slots with no file are reported as unconfirmed.
        out.unconfirmed = unfixable;
        return out;
    }

    const DeviceApplier applier(link);
    if (!early.empty()) applier.apply(target, address, early, false, report);
    for (std::uint32_t slot : uploads) {
        // Uploads stop at the first failure, including one from the apply above.
        if (report.failed()) break;
        report.add(applier.upload(address, static_cast<int>(slot), images[slot]));
    }
    if (report.failed()) return out;

    // What went out is read back before the eth0 record can take the gateway elsewhere;
    // what was not sent is as it was read.
    Device after = current;
    std::set<FleetSection> again;
    // An upload is read back as Applications; the network record waits until after this read-back;
    // modem is never shown, so it is never re-read.
    for (FleetSection section : out.sections) {
        if (section == FleetSection::Package) again.insert(FleetSection::Applications);
        if (section != FleetSection::Network && out.shown.count(section)) again.insert(section);
    }
    // Runs before the eth0 record is sent, while the gateway still answers at `address`.
    if (!fetcher.fetch(address, after, report, again)) return out;
    if (sendNetwork) {
        applier.apply(target, address, {FleetSection::Network}, false, report);
        if (report.failed()) return out;
        // No read-back is possible at the old address, so the target's record stands in for what
        // the gateway now holds.
        if (movesAway(target, address)) {
            // The gateway now answers at its new address: the record is taken as sent.
            after.setNetworkSettings(target.getNetworkSettings());
            out.unverified.push_back(FleetSection::Network);
        } else if (!fetcher.fetch(address, after, report, {FleetSection::Network})) {
            return out;
        }
    }
    out.after = after;
    // Diffs the desired state against the read-back device; each field that still differs becomes
    // a "section.field" entry.
    for (const StateChange& change : desired.compare(after))
        out.unconfirmed.push_back(std::string(sectionName(change.section)) + "." + change.field);
    return out;
}

} // namespace kelmot::EnsureRun
