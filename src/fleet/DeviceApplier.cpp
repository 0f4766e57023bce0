/*
 * Writes the sections of a session's Device to a gateway, one configuration file per section, in a
 * fixed order. For each requested section, apply walks order() and checks for an earlier failure,
 * a caller-given skip reason and nothing to send. It then renders the file text to catch values
 * the file cannot carry, and sends the section over `link` only if rendering succeeded and this is
 * not a dry run. Every outcome, skips included, goes into the GatewayReport, and one failure makes
 * all later sections skipped. Package uploads go through upload, outside that order.
 */
#include "fleet/DeviceApplier.h"

#include "gateway/GatewaySections.h"

#include <sstream>

#include "fleet/SectionText.h"
#include "protocol/GatewayMessage.h"

namespace kelmot {
namespace {

// An account counts when it holds what it dials with: the APN when accountType is true (GPRS), the
// number otherwise.
bool hasDialLine(const CGModemAccounts& accounts) {
    for (const auto& entry : accounts.accounts()) {
        const ModemAccount& account = entry.second;
        if (account.accountType ? !account.modemAPN.empty() : !account.modemNumber.empty())
            return true;
    }
    return false;
}

} // namespace

const std::vector<FleetSection>& DeviceApplier::order() {
    // Sharing, Modem, DialTimes, Network; a section outside this list, such as Applications or
    // Package, is never sent by apply however it is requested.
    static const std::vector<FleetSection> sections = {
        FleetSection::Sharing, FleetSection::Modem, FleetSection::DialTimes, FleetSection::Network};
    return sections;
}

CGModemAccounts DeviceApplier::masked(const CGModemAccounts& accounts) {
    // The copy keeps every account, and each one with a password is re-set with PasswordMask. An
    // empty password stays empty, so the text still shows none was given.
    CGModemAccounts copy = accounts;
    for (const auto& entry : accounts.accounts()) {
        ModemAccount account = entry.second;
        if (account.modemPassword.empty()) continue;
        account.modemPassword = PasswordMask;
        copy.setAccount(account);
    }
    return copy;
}

// An empty string means the section has something to send, which Sharing and DialTimes always do.
std::string DeviceApplier::nothingToSend(const Device& device, FleetSection section) {
    NetworkSetting eth0;
    if (section == FleetSection::Network && !device.getNetworkSettings().getInterface("eth0", eth0))
        return "the session holds no eth0 record";
    if (section == FleetSection::Modem && !hasDialLine(device.getModemAccounts()))
        return "the session holds no modem account with an access point or number";
    return {};
}

int DeviceApplier::render(const Device& device, FleetSection section, std::string& fileName,
                          std::string& text, std::string& why) {
    std::ostringstream out;
    bool written = false;
    switch (section) {
    case FleetSection::Network: {
        NetworkSetting eth0;
        written = device.getNetworkSettings().getInterface("eth0", eth0);
        fileName = "eth0";
        // Without an eth0 record nothing is written, so text stays empty and the status becomes
        // LessData.
        if (written) out << SectionText::addressing(eth0) << '\n';
        break;
    }
    case FleetSection::Sharing:
        fileName = "firewall.cfg";
        // The problem is taken before writing, and a non-empty one turns the result into BadFormat
        // even if the file was written.
        why = device.getFirewallSettings().firewallFileProblem();
        written = device.getFirewallSettings().writeFirewallFile(out);
        break;
    case FleetSection::Modem: {
        fileName = "chat.dial";
        // The real text decides whether the file can be written at all: a password holding
        // "|" is refused, and the masked copy would hide that.
        std::ostringstream real;
        why = device.getModemAccounts().dialFileProblem();
        // The real text is only a check and is discarded, so `out`, and with it `text` and any
        // dry-run output, carries the masked copy. If the real write fails, the masked one is not
        // attempted and text stays empty.
        written = device.getModemAccounts().writeDialFile(real) &&
                  masked(device.getModemAccounts()).writeDialFile(out);
        break;
    }
    case FleetSection::DialTimes:
        fileName = "modMgr.cfg";
        written = device.getDialTimes().writeDialerFile(out);
        break;
    default:
        // Other sections render nothing and get HeaderOutOfRange, with fileName left unset.
        return GwStatus::HeaderOutOfRange;
    }
    text = out.str();
    // A value the file cannot carry is in the wrong form, not short: the status says so,
    // and `why` which field it is.
    if (!why.empty()) return GwStatus::BadFormat;
    // A file that was written but came out empty still counts as LessData.
    return written && !text.empty() ? GwStatus::NoError : GwStatus::LessData;
}

SectionReport DeviceApplier::upload(Ipv4Address address, int slot,
                                    const PackageImage& package) const {
    const int sent = GatewaySections::uploadPackage(link, address, slot, package);
    SectionReport report = sent == GwStatus::NoError
                               ? SectionReport::done(FleetSection::Package)
                               : SectionReport::failedExchange(FleetSection::Package, sent, link);
    // The report names the package file whether or not the upload succeeded.
    report.fileName = package.name();
    return report;
}

int DeviceApplier::send(const Device& device, FleetSection section, Ipv4Address address) const {
    switch (section) {
    case FleetSection::Network: {
        NetworkSetting eth0;
        // Its result is ignored, because apply sends Network only after nothingToSend found the
        // eth0 record.
        device.getNetworkSettings().getInterface("eth0", eth0);
        return GatewaySections::sendInterface(link, address, eth0);
    }
    case FleetSection::Sharing:
        return GatewaySections::sendSharing(link, address, device);
    case FleetSection::Modem:
        return GatewaySections::sendModemAccounts(link, address, device);
    case FleetSection::DialTimes:
        return GatewaySections::sendDialTimes(link, address, device);
    default:
        return GwStatus::HeaderOutOfRange;
    }
}

void DeviceApplier::apply(const Device& device, Ipv4Address address,
                          const std::set<FleetSection>& sections, bool dryRun,
                          GatewayReport& report,
                          const std::map<FleetSection, std::string>& skip) const {
    // Sections follow order()'s sequence whatever order `sections` holds, and any section not in
    // order() is ignored.
    for (FleetSection section : order()) {
        if (sections.count(section) == 0) continue;
        // Checked before the skip map, so after a failure every later section is reported as
        // skipped for that failure, even one the caller asked to skip.
        if (report.failed()) {
            report.add(SectionReport::skipped(section, "not sent after an earlier failure"));
            continue;
        }
        const auto skipped = skip.find(section);
        if (skipped != skip.end()) {
            report.add(SectionReport::skipped(section, skipped->second));
            continue;
        }
        const std::string empty = nothingToSend(device, section);
        if (!empty.empty()) {
            report.add(SectionReport::skipped(section, empty));
            continue;
        }
        std::string fileName, text, why;
        const int rendered = render(device, section, fileName, text, why);
        // A dry run stops after render and reports its status, which is NoError when the file
        // could be written.
        const int status =
            rendered == GwStatus::NoError && !dryRun ? send(device, section, address) : rendered;
        // A file that cannot be written never reached the gateway: its note says why.
        SectionReport outcome = status == GwStatus::NoError ? SectionReport::done(section)
                                : rendered != GwStatus::NoError
                                    ? SectionReport::failed(section, status, why)
                                    : SectionReport::failedExchange(section, status, link, why);
        // A render failure is reported with render's `why` and without the link; a send failure
        // becomes a failed exchange on `link`.
        outcome.fileName = fileName;
        // The rendered text is kept only on a dry run, and for the modem it is the masked copy.
        if (dryRun) outcome.fileText = text;
        report.add(std::move(outcome));
    }
}

} // namespace kelmot
