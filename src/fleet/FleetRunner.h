#pragma once
// The fleet operations: back up, apply to, compare with and roll a package out to many
// gateways in one run, several gateways at a time, where one gateway's failure never stops
// the others and a cancel stops them all at once.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fleet/DesiredState.h"
#include "fleet/FleetReport.h"
#include "gateway/GatewayLink.h"
#include "gateway/PackageImage.h"
#include "model/Device.h"
#include "model/KelmotSettings.h"
#include "model/ValueTypes.h"
#include "platform/CancelToken.h"

namespace kelmot {

/// Runs a fleet operation over a list of gateways and reports each as it is done. Up to
/// jobs() gateways are worked on at once, each by a worker with its own clients; every
/// gateway's own exchanges keep their order, and the reports come back in the order of the
/// list whatever the order in which the gateways finished.
class FleetRunner {
public:
    /// Called once per finished gateway, never two at once, with how many gateways have
    /// finished so far (this one included), the number of gateways and its report.
    using Progress =
        std::function<void(std::size_t position, std::size_t total, const GatewayReport&)>;
    /// Called when a run starts and after each finished gateway (serialized with Progress)
    /// with every report of the run in list order, the unfinished ones not reached: what a
    /// run that stopped right there has done; and once more after a backup when leaving out
    /// a repeated MAC address changed a report. A report file is rewritten from it.
    using Snapshot = std::function<void(const std::vector<GatewayReport>& reports)>;

    /// A gateway to back up or roll out to: its address and, when a search or a report told
    /// it, its MAC address (zero when unknown).
    struct Target {
        Ipv4Address address;
        MacAddress mac;
        /// `mac` is what the gateway announced in answer to a search (not what a report
        /// holds): said so when the gateway reports another.
        bool macFromSearch = false;
    };

    static constexpr int DefaultJobs = 16;
    /// A worker has at most two payload files alive at once (what it sends and what it
    /// receives), and the clients one package status copy between them: this many workers
    /// keep every one listed for the fatal-signal handler (TempFileRegistry::Capacity).
    static constexpr int MaxJobs = 24;

    explicit FleetRunner(const GatewayLink& link, Progress progress = {});

    /// How many gateways are worked on at once, from 1 to MaxJobs (anything else counts as
    /// the nearer one); 1 works through the list one gateway after the other on the calling
    /// thread.
    void setJobs(int count) { jobCount = count < 1 ? 1 : count > MaxJobs ? MaxJobs : count; }
    int jobs() const { return jobCount; }
    /// The token that cancels a run: every exchange in flight ends at once, gateways not yet
    /// started are reported not reached and the operation returns. The link's own token
    /// unless set.
    void setCancelToken(std::shared_ptr<CancelToken> token) {
        link.setCancelToken(std::move(token));
    }
    const std::shared_ptr<CancelToken>& cancelToken() const { return link.cancelToken(); }
    void setSnapshot(Snapshot observer) { snapshot = std::move(observer); }

    /// Fetches each target's configuration into `session` as one DA7110 device keyed by the
    /// MAC address of its eth0 interface status, with a "seek0" record holding the address
    /// it was reached at. Gateways that fail, that report another MAC address than their
    /// target names ("answered the search as X but reports MAC Y"), or that report the MAC
    /// address of one before them in the list that was backed up (or of a device the
    /// session held already), are left out. The devices are
    /// stored in list order once every gateway has finished, so the session is the one a
    /// run of one gateway at a time would leave. One report per target, in order.
    std::vector<GatewayReport> backup(const std::vector<Target>& targets,
                                      KelmotSettings& session) const;

    /// Sends the chosen sections of each device to the gateway at its contact address
    /// (DeviceApplier); with `dryRun` nothing is sent. One report per device, in order.
    /// With `onlyChanged` each gateway's sections are read first and compared with the
    /// device as diff compares them: a section that holds the same is reported skipped,
    /// "unchanged"; the modem accounts, which no gateway reports, are sent only under
    /// WriteOnlyRule::Always.
    std::vector<GatewayReport> apply(const std::vector<Device>& devices,
                                     const std::set<FleetSection>& sections, bool dryRun,
                                     bool onlyChanged = false,
                                     WriteOnlyRule writeOnly = WriteOnlyRule::Changed) const;

    /// Note of a section apply --only-changed found the same on the gateway.
    static constexpr const char* UnchangedNote = "unchanged";
    /// Note of the modem accounts left out by apply --only-changed.
    static constexpr const char* ModemNotComparedNote =
        "not sent: no gateway reports its modem accounts (--write-only always sends them)";

    /// Fetches what each device's gateway reports and compares it with the device, section
    /// by section (DeviceComparison). One report per device, in order.
    std::vector<GatewayReport> diff(const std::vector<Device>& devices) const;

    /// Uploads `package` into slot `slot` of each target, then reads the package status back:
    /// a gateway whose slot then names another file, or none, is reported unconfirmed. One
    /// report per target, in order, and 0; or 6 for a slot outside 0 to 255, with no gateway
    /// contacted and no reports.
    int rollout(int slot, const PackageImage& package, const std::vector<Target>& targets,
                std::vector<GatewayReport>& reports) const;
    /// The same with the package read once from the file at `packagePath` before any gateway
    /// is contacted; 16 with `error` saying why when it cannot be (PackageImage::read).
    int rollout(int slot, const std::string& packagePath, const std::vector<Target>& targets,
                std::vector<GatewayReport>& reports, std::string& error) const;

    /// Whether the name a gateway shows for a slot names the package file `fileName`: the
    /// name itself, or the name followed by a space and what the gateway adds (its size).
    static bool namesPackage(const std::string& slotName, const std::string& fileName);

    /// The device's contact address: the IP address of its "seek0" record. False when it
    /// has none, or only 0.0.0.0, which the system would take for this very PC.
    static bool contactAddress(const Device& device, Ipv4Address& address);

    /// Keeps the first target at each address, in list order, and returns the later ones:
    /// a gateway listed twice is worked on once, never by two workers at the same time.
    /// Targets without an address (0.0.0.0) all stay, since nothing says they are one.
    static std::vector<Target> dropRepeatedAddresses(std::vector<Target>& targets);

    /// The devices of `session` whose MAC addresses are in `only`, or all of them when it is
    /// empty, ascending by MAC address. False, with the first address the session does not
    /// hold in `missing`, when one is not there.
    static bool selectDevices(const KelmotSettings& session, const std::vector<MacAddress>& only,
                              std::vector<Device>& devices, MacAddress& missing);

private:
    /// Gateway `index`'s report before it has finished: who it is, not reached.
    using Pending = std::function<GatewayReport(std::size_t index)>;
    /// Works on gateway `index` and returns its report; runs on a worker.
    using Work = std::function<GatewayReport(std::size_t index)>;

    /// Runs `work` for `count` gateways on the pool and gathers the reports in list order.
    std::vector<GatewayReport> runAll(std::size_t count, const Pending& pending,
                                      const Work& work) const;
    /// A report for the device with its contact address, failed when it has none.
    GatewayReport start(const Device& device) const;
    void compare(const Device& device, GatewayReport& report) const;
    /// The sections of `sections` that hold the same on the gateway as in `device`, with
    /// the note apply gives them. False, with the failed read in `report` and the other
    /// sections skipped, when a read fails.
    bool unchanged(const Device& device, const std::set<FleetSection>& sections,
                   WriteOnlyRule writeOnly, std::map<FleetSection, std::string>& same,
                   GatewayReport& report) const;
    void deliver(int slot, const PackageImage& package, GatewayReport& report) const;

    GatewayLink link;
    Progress progress;
    Snapshot snapshot;
    int jobCount = DefaultJobs;
};

} // namespace kelmot
