/*
 * Runs one fleet operation (backup, apply, diff or rollout) over a list of gateways, with one
 * report per gateway. Every public operation goes through runAll. The operation gives runAll a
 * `pending` lambda that builds a not-reached report and a `work` lambda that contacts one gateway.
 * runAll seeds the reports, hands the indices to FleetJobs and passes each finished report to the
 * progress and snapshot observers. Backup also shares a BackedUp set across workers, so later
 * gateways with a repeated MAC address are left out. It stores the fetched devices into the
 * session only after the pool returns, in list order.
 */
#include "fleet/FleetRunner.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "fleet/DeviceApplier.h"
#include "fleet/DeviceComparison.h"
#include "fleet/DeviceFetcher.h"
#include "fleet/FleetJobs.h"
#include "gateway/ContactAddress.h"
#include "gateway/GatewaySections.h"
#include "platform/TempFileRegistry.h"
#include "protocol/GatewayMessage.h"

namespace kelmot {
namespace {

// The highest slot number rollout accepts; both overloads reject a slot outside 0 to largestSlot
// before any gateway is contacted.
constexpr int largestSlot = 0xFF;
static_assert(2 * FleetRunner::MaxJobs + 1 <= static_cast<int>(TempFileRegistry::Capacity),
              "every worker's named payload files must fit the signal handler's list");
// Shared by the worker check in backup and by markSameMac, so a repeated MAC address reads the
// same whichever of the two steps caught it.
constexpr const char* sameMacNote = "another gateway of this backup reports the same MAC address";
constexpr const char* notFetchedNote = "not fetched after an earlier failure";

// Only networkIP is set on a default-constructed record; apply and diff read this address back
// through contactAddress.
NetworkSetting contactRecord(Ipv4Address address) {
    NetworkSetting seek0; // type "seek", number 0
    seek0.networkIP = address;
    return seek0;
}

// The device a backup fills in: keyed by the MAC address the gateway itself reported, typed
// DA7110, and holding the address it was reached at as its contact record.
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

// The MAC addresses a backup has taken so far, for the rule that a gateway reporting the
// address of one earlier in the list is left out. Workers finish out of order, so a
// gateway asks only about those before it; one that finishes first and turns out to
// repeat an earlier one is caught when the session is put together.
class BackedUp {
public:
    // Devices already in the session count as taken for every index; `held` is filled here and
    // only read afterwards, so it is read without the lock.
    explicit BackedUp(const KelmotSettings& session) {
        for (const MacAddress& mac : session.macList())
            held.insert(mac);
    }

    // begin() of the index set is the smallest index that recorded this MAC. Example: targets 0
    // and 3 both report M and 3 records first; takenBefore(0, M) sees 3, not below 0, and goes on,
    // while takenBefore(3, M) after 0 recorded sees 0 < 3 and is refused.
    bool takenBefore(std::size_t index, const MacAddress& mac) const {
        if (held.count(mac) != 0) return true;
        std::lock_guard<std::mutex> hold(lock);
        const auto found = fetched.find(mac);
        return found != fetched.end() && *found->second.begin() < index;
    }

    // Called only after a fetch that did not fail, so a gateway that failed never keeps a later
    // one with the same MAC address out.
    void record(std::size_t index, const MacAddress& mac) {
        std::lock_guard<std::mutex> hold(lock);
        fetched[mac].insert(index);
    }

private:
    std::set<MacAddress> held; ///< in the session before the run; never changed during it
    mutable std::mutex lock;
    // Every index that fetched each MAC address; a set per address because workers finishing out
    // of order may record the same MAC address more than once.
    std::map<MacAddress, std::set<std::size_t>> fetched;
};

// Builds the mismatch note quoted in the header, with the wording chosen by where the target's MAC
// address came from.
std::string macMismatch(const FleetRunner::Target& target, const MacAddress& reported) {
    return (target.macFromSearch ? "answered the search as " : "was listed as ") +
           target.mac.toString() + " but reports MAC " + reported.toString();
}

// The report a gateway gets when an earlier one has the same MAC address: its
// identification stays, nothing else was taken from it.
void markSameMac(GatewayReport& report) {
    // Only the NetStatus sections, which identified the gateway, are kept; every fetched
    // configuration section is dropped because the device was never stored.
    std::vector<SectionReport> identification;
    for (SectionReport& section : report.sections)
        if (section.section == FleetSection::NetStatus) identification.push_back(section);
    report.sections = std::move(identification);
    // The status is reset before failing it, so the report's failure is the repeated MAC address.
    report.status = GwStatus::NoError;
    report.fail(GwStatus::UnknownDevice, sameMacNote);
    // Each fetch section gets a skipped entry, so the report still lists every section, with why
    // it holds nothing.
    for (FleetSection section : DeviceFetcher::sections())
        report.add(SectionReport::skipped(section, notFetchedNote));
}

} // namespace

FleetRunner::FleetRunner(const GatewayLink& link, Progress progress)
    : link(link), progress(std::move(progress)) {}

// Every entry is seeded from `pending` and marked not reached first. If a cancel stops the pool,
// the gateways it never started still come back in the list, naming who they were.
std::vector<GatewayReport> FleetRunner::runAll(std::size_t count, const Pending& pending,
                                               const Work& work) const {
    std::vector<GatewayReport> reports;
    reports.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        reports.push_back(pending(index));
        reports.back().markNotReached();
    }
    // Workers write their own entries of `reports`; the snapshot observer sees a copy that
    // changes only under the finish lock, never an entry a worker is writing.
    std::vector<GatewayReport> shown;
    // The first snapshot shows the whole list, not reached, before any worker runs.
    if (snapshot) {
        shown = reports;
        snapshot(shown);
    }
    // The pool gets the link's cancel token, so cancelling the link stops the workers as well.
    const FleetJobs jobs(jobCount, link.cancelToken());
    // The work lambda writes only its own index of `reports`; the finish lambda copies that one
    // entry into `shown`, then tells the progress and snapshot observers.
    jobs.run(
        count, [&](std::size_t index) { reports[index] = work(index); },
        [&](std::size_t index, std::size_t finished) {
            if (progress) progress(finished, count, reports[index]);
            if (!snapshot) return;
            shown[index] = reports[index];
            snapshot(shown);
        });
    // Entries the pool never ran keep their seeded not-reached state.
    return reports;
}

// A failed report (NoConnection) means apply and diff leave that gateway untouched. That happens
// when contactAddress finds no usable seek0 address.
GatewayReport FleetRunner::start(const Device& device) const {
    GatewayReport report;
    report.mac = device.getMac();
    if (!contactAddress(device, report.address))
        report.fail(GwStatus::NoConnection, "the session holds no seek0 contact address");
    return report;
}

std::vector<GatewayReport> FleetRunner::backup(const std::vector<Target>& targets,
                                               KelmotSettings& session) const {
    // Seeded with the session's MAC addresses, so a gateway the session already holds is refused
    // before its sections are fetched.
    BackedUp taken(session);
    // Each worker's device by index, so the session is changed only after every worker has ended
    // and then in list order.
    std::vector<Device> fetched(targets.size());
    const auto pending = [&](std::size_t index) {
        GatewayReport report;
        report.address = targets[index].address;
        report.mac = targets[index].mac;
        return report;
    };
    std::vector<GatewayReport> reports = runAll(targets.size(), pending, [&](std::size_t index) {
        const DeviceFetcher fetcher(link);
        const Target& target = targets[index];
        GatewayReport report = pending(index);
        // What answered a search (or sat in a report) at an address need not be the gateway
        // there now: the gateway's own interface status names what it is stored as.
        MacAddress reported;
        report.add(fetcher.identify(target.address, reported));
        if (!report.failed()) {
            // A zero target MAC address means nothing was known, so any reported one is accepted.
            // The report takes the reported MAC address even on a mismatch, so it names what is
            // really at the address.
            if (!target.mac.isZero() && reported != target.mac)
                report.fail(GwStatus::UnknownDevice, macMismatch(target, reported));
            report.mac = reported;
        }
        // Only earlier indices are asked about; a later repeat that finishes first is caught by
        // the storing loop below.
        if (!report.failed() && taken.takenBefore(index, report.mac))
            report.fail(GwStatus::UnknownDevice, sameMacNote);
        Device device = newDevice(report.mac, target.address);
        // Only a report still not failed after the fetch has its device kept and its MAC address
        // recorded for later indices.
        fetcher.fetch(target.address, device, report);
        if (!report.failed()) {
            fetched[index] = std::move(device);
            taken.record(index, report.mac);
        }
        return report;
    });
    // Runs on the calling thread after the pool. Example: targets 0 and 1 both report M and 1
    // finishes first; neither sees the other as earlier, so both fetch. Here index 0 is stored,
    // then index 1 finds M in the session and is marked as a repeat.
    bool changed = false;
    for (std::size_t index = 0; index < reports.size(); ++index) {
        GatewayReport& report = reports[index];
        // Failed gateways and those a cancel left not reached store nothing.
        if (report.failed() || report.notReached()) continue;
        Device known;
        if (session.findDevice(report.mac, known)) {
            markSameMac(report);
            changed = true;
            continue;
        }
        session.storeDevice(fetched[index]);
    }
    // Without a change, the last snapshot from runAll already matches `reports`.
    if (changed && snapshot) snapshot(reports);
    return reports;
}

// A device without a contact address comes back from start() failed, with no exchange. With
// onlyChanged, `same` collects the sections the applier should report skipped. A false from
// unchanged means a read failed and the report already lists why, so nothing is sent.
std::vector<GatewayReport> FleetRunner::apply(const std::vector<Device>& devices,
                                              const std::set<FleetSection>& sections, bool dryRun,
                                              bool onlyChanged, WriteOnlyRule writeOnly) const {
    return runAll(
        devices.size(), [&](std::size_t index) { return start(devices[index]); },
        [&](std::size_t index) {
            const DeviceApplier applier(link);
            GatewayReport report = start(devices[index]);
            if (report.failed()) return report;
            std::map<FleetSection, std::string> same;
            if (onlyChanged && !unchanged(devices[index], sections, writeOnly, same, report))
                return report;
            applier.apply(devices[index], report.address, sections, dryRun, report, same);
            return report;
        });
}

// Walks the sections in the applier's order, limited to `sections`, reading the gateway one
// section at a time into one `reported` device.
bool FleetRunner::unchanged(const Device& device, const std::set<FleetSection>& sections,
                            WriteOnlyRule writeOnly, std::map<FleetSection, std::string>& same,
                            GatewayReport& report) const {
    const DeviceFetcher fetcher(link);
    Device reported;
    for (FleetSection section : DeviceApplier::order()) {
        if (!sections.count(section)) continue;
        // The modem accounts are never read. Under Changed, and only when nothingToSend gives no
        // note, they get the not-compared note. Under Always they stay out of `same`, so the
        // applier sends them.
        if (section == FleetSection::Modem) {
            if (writeOnly == WriteOnlyRule::Changed &&
                DeviceApplier::nothingToSend(device, section).empty())
                same[section] = ModemNotComparedNote;
            continue;
        }
        // Nothing in the session to send: apply says so itself, without a read.
        if (!DeviceComparison::nothingToCompare(section, device).empty()) continue;
        // On a failed read, every other chosen section is listed skipped, including ones already
        // found the same, and false stops apply before it sends anything.
        const int status = fetcher.fetchSection(section, report.address, reported);
        if (status != GwStatus::NoError) {
            report.add(SectionReport::failedExchange(section, status, link));
            for (FleetSection rest : DeviceApplier::order())
                if (sections.count(rest) && rest != section)
                    report.add(SectionReport::skipped(rest, "not sent after an earlier failure"));
            return false;
        }
        std::vector<FieldDifference> differences;
        // A section goes into `same` only when compare succeeded and found no difference; a failed
        // comparison leaves the section to be sent.
        if (DeviceComparison::compare(section, device, reported, differences) &&
            differences.empty())
            same[section] = UnchangedNote;
    }
    return true;
}

// Goes through every fetch section in order. A report that counts as failed has each remaining
// section listed skipped. A failed exchange is recorded and the loop moves to the next section.
void FleetRunner::compare(const Device& device, GatewayReport& report) const {
    const DeviceFetcher fetcher(link);
    Device reported;
    for (FleetSection section : DeviceFetcher::sections()) {
        const std::string nothing = DeviceComparison::nothingToCompare(section, device);
        if (report.failed()) {
            report.add(SectionReport::skipped(section, notFetchedNote));
        } else if (!nothing.empty()) {
            // Nothing in the session to compare with: no exchange is needed either.
            report.add(SectionReport::skipped(section, nothing));
        } else {
            const int status = fetcher.fetchSection(section, report.address, reported);
            if (status != GwStatus::NoError) {
                report.add(SectionReport::failedExchange(section, status, link));
                continue;
            }
            SectionReport outcome = SectionReport::done(section);
            DeviceComparison::compare(section, device, reported, outcome.differences);
            report.add(std::move(outcome));
        }
    }
}

// A device without a contact address gets only its NoConnection report; the others are compared
// section by section.
std::vector<GatewayReport> FleetRunner::diff(const std::vector<Device>& devices) const {
    return runAll(
        devices.size(), [&](std::size_t index) { return start(devices[index]); },
        [&](std::size_t index) {
            GatewayReport report = start(devices[index]);
            if (!report.failed()) compare(devices[index], report);
            return report;
        });
}

// Example with fileName "app.pkg": slot name "app.pkg" or "app.pkg 4096" matches, "app.pkg2" does
// not; an empty fileName never matches.
bool FleetRunner::namesPackage(const std::string& slotName, const std::string& fileName) {
    if (fileName.empty() || slotName.compare(0, fileName.size(), fileName) != 0) return false;
    return slotName.size() == fileName.size() || slotName[fileName.size()] == ' ';
}

void FleetRunner::deliver(int slot, const PackageImage& package, GatewayReport& report) const {
    // A copy of the link per worker, used for both the upload and the read-back.
    const GatewayLink own(link); // the worker's own, as DeviceFetcher and DeviceApplier keep
    report.add(DeviceApplier(own).upload(report.address, slot, package));
    if (report.failed()) {
        report.add(SectionReport::skipped(FleetSection::Applications,
                                          "not read back after the failed upload"));
        return;
    }
    Device reported;
    // Run only after the upload succeeded; the upload's own report was already added.
    const int read = GatewaySections::fetchPackageStatus(own, report.address, reported);
    if (read != GwStatus::NoError) {
        // The package is on the gateway (it said so), but nothing confirms where.
        report.state = GatewayState::Unconfirmed;
        report.add(
            SectionReport::failedExchange(FleetSection::Applications, read, own,
                                          "the package went up; its slot could not be read back"));
        return;
    }
    SectionReport check = SectionReport::done(FleetSection::Applications);
    check.fileName = package.name();
    const CGApplications applications = reported.getApplications();
    const auto& entries = applications.entries();
    // rollout has already limited `slot` to 0 to 255, so the cast keeps its value.
    const auto found = entries.find(static_cast<std::uint32_t>(slot));
    check.slotListed = found != entries.end();
    if (check.slotListed) check.slotName = found->second.name;
    // Either case leaves the Applications section done but the gateway Unconfirmed, with the note
    // saying why.
    if (!check.slotListed) {
        report.state = GatewayState::Unconfirmed;
        check.note = "the gateway lists no package in slot " + std::to_string(slot);
    } else if (!namesPackage(check.slotName, package.name())) {
        report.state = GatewayState::Unconfirmed;
        check.note = "slot " + std::to_string(slot) + " names another package";
    }
    report.add(std::move(check));
}

int FleetRunner::rollout(int slot, const PackageImage& package, const std::vector<Target>& targets,
                         std::vector<GatewayReport>& reports) const {
    // Returns before `reports` is touched, so the caller's vector keeps whatever it held.
    if (slot < 0 || slot > largestSlot) return GwStatus::HeaderOutOfRange;
    const auto pending = [&](std::size_t index) {
        GatewayReport report;
        report.address = targets[index].address;
        report.mac = targets[index].mac;
        return report;
    };
    // `reports` is replaced by one report per target, in list order.
    reports = runAll(targets.size(), pending, [&](std::size_t index) {
        GatewayReport report = pending(index);
        deliver(slot, package, report);
        return report;
    });
    return GwStatus::NoError;
}

int FleetRunner::rollout(int slot, const std::string& packagePath,
                         const std::vector<Target>& targets, std::vector<GatewayReport>& reports,
                         std::string& error) const {
    // Checked before the file is read, so a bad slot never opens the package.
    if (slot < 0 || slot > largestSlot) {
        error = "a package slot is a number from 0 to 255";
        return GwStatus::HeaderOutOfRange;
    }
    PackageImage package;
    // On a read failure its status is returned with `error` filled, before any gateway is
    // contacted and with `reports` untouched.
    const int read = PackageImage::read(packagePath, package, error);
    if (read != GwStatus::NoError) return read;
    return rollout(slot, package, targets, reports);
}

bool FleetRunner::contactAddress(const Device& device, Ipv4Address& address) {
    return contactOf(device, address) == Contact::Known;
}

std::vector<FleetRunner::Target> FleetRunner::dropRepeatedAddresses(std::vector<Target>& targets) {
    std::set<std::uint32_t> listed;
    std::vector<Target> kept;
    std::vector<Target> dropped;
    for (const Target& target : targets) {
        const std::uint32_t address = target.address.raw();
        // insert() reports false for an address already listed, which makes that target a repeat.
        if (address == 0 || listed.insert(address).second)
            kept.push_back(target);
        else
            dropped.push_back(target);
    }
    targets = std::move(kept);
    return dropped;
}

// The set collapses repeats in `only` and orders the addresses ascending. The first address the
// session lacks, in that order, is reported, and `devices` is left as it was.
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
