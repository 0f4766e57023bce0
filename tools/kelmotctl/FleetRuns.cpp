#include "FleetRuns.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "CommandLine.h"
#include "ExitStatus.h"
#include "FleetJson.h"
#include "FleetReportText.h"
#include "OutputClash.h"
#include "SearchCommand.h"
#include "Usage.h"
#include "fleet/FleetReportFile.h"
#include "fleet/FleetRunner.h"
#include "fleet/HistoryFolder.h"
#include "model/SessionFile.h"
#include "platform/Clock.h"
#include "platform/InterruptCancel.h"
#include "platform/PrintableText.h"
#include "platform/Trace.h"

namespace kelmotctl {
namespace {

using kelmot::GatewayReport;
using kelmot::TraceChannel;

using Target = kelmot::FleetRunner::Target;

// One run's outcome: the reports in list order, whether Ctrl-C cut it short, and the report
// file it kept (when --report asked for one).
struct FleetRun {
    std::vector<GatewayReport> reports;
    bool interrupted = false;
    std::unique_ptr<kelmot::FleetReportFile> file;
};

// What every run shares: how many gateways at once, Ctrl-C as a request to stop, and the
// report file rewritten after each gateway.
template <class Operation>
FleetRun runFleet(const Invocation& call, const FleetRunSummary& summary, Operation operation) {
    FleetRun run;
    kelmot::FleetRunner runner(
        CommandLine::linkOf(call),
        [&call](std::size_t position, std::size_t total, const GatewayReport& report) {
            progressLine(call, position, total, report);
        });
    runner.setJobs(call.jobs);
    auto token = std::make_shared<kelmot::CancelToken>();
    runner.setCancelToken(token);
    if (!call.report.empty()) {
        run.file = std::make_unique<kelmot::FleetReportFile>(call.report, summary);
        runner.setSnapshot(run.file->writer());
    }
    const kelmot::InterruptCancel interrupt(token);
    kelmot::ScopedTraceSink quiet(call.trace ? kelmot::stderrTraceSink()
                                             : kelmot::silentTraceSink());
    run.reports = operation(runner);
    run.interrupted = kelmot::InterruptCancel::caughtSignal() != 0;
    return run;
}

// The report file's last word: the exit status and, for a backup, the devices it saved. A
// report that could not be written is a failed run for a script that reads it: the exit
// status says so (unless Ctrl-C ended the run).
void closeReport(const FleetRun& run, FleetRunSummary& summary,
                 const kelmot::KelmotSettings& session = kelmot::KelmotSettings()) {
    if (!run.file) return;
    run.file->summary() = summary;
    std::string error;
    if (!run.file->firstError().empty())
        error = run.file->firstError();
    else if (run.file->write(run.reports, error, session))
        return;
    complain("cannot write the report " + run.file->path() + ": " + error);
    if (summary.exitStatus != kInterruptedExit) summary.exitStatus = kSessionFileExit;
}

void noteInterruption(const std::vector<GatewayReport>& reports, const std::string& kept) {
    const auto finished = std::count_if(reports.begin(), reports.end(),
                                        [](const GatewayReport& r) { return !r.notReached(); });
    complain("interrupted: " + std::to_string(finished) + " of " + std::to_string(reports.size()) +
             " gateways reached" + (kept.empty() ? "" : "; " + kept + " is left as it was"));
}

int finish(const Invocation& call, FleetRunSummary summary,
           const std::vector<GatewayReport>& reports, const kelmot::KelmotSettings& fetched) {
    if (call.json) {
        show(TraceChannel::Out, fleetJson(summary, reports, fetched));
    } else {
        std::string text;
        for (const GatewayReport& report : reports)
            text += reportLines(call, report);
        show(TraceChannel::Out, text);
    }
    return summary.exitStatus;
}

// apply, diff and rollout: an interrupted run says so and ends with 130 whatever it found.
int finishRun(const Invocation& call, const FleetRun& run, FleetRunSummary summary) {
    if (run.interrupted) {
        summary.exitStatus = kInterruptedExit;
        noteInterruption(run.reports, "");
    }
    closeReport(run, summary);
    return finish(call, summary, run.reports, kelmot::KelmotSettings());
}

// The gateways a search finds, once each, ascending by MAC address: 0, or the exit status.
int searchTargets(const Invocation& call, std::vector<Target>& targets) {
    SearchRequest request;
    request.debugNotes = call.trace;
    request.port = call.searchPort.value_or(request.port);
    request.milliseconds = call.searchMs.value_or(request.milliseconds);
    std::string problem;
    // The list was checked with the options; expanding it needs the interfaces.
    if (!resolveSearchTargets(call.searchList, request, problem)) return usageError(problem);
    std::map<kelmot::MacAddress, kelmot::Ipv4Address> found;
    const bool ran = searchGateways(
        request,
        [&found](const kelmot::SearchAnswer& answer) {
            if (answer.accepted) found.emplace(answer.gateway.mac, answer.gateway.address);
        },
        problem);
    if (!ran) {
        complain(problem);
        return kSearchExit;
    }
    for (const auto& [mac, address] : found)
        targets.push_back({address, mac, true});
    return 0;
}

// --retry-failed: the gateways its report lists as failed, unconfirmed or not reached.
// False (having said why) when the report cannot be read, and when there is nothing to do:
// a script must be able to tell a retry that did nothing from one that succeeded.
bool retryTargets(const Invocation& call, std::vector<Target>& targets, int& status) {
    std::string error;
    if (kelmot::FleetReportFile::readRetryList(call.retryFailed, targets, error) != 0) {
        complain("cannot read the report " + call.retryFailed + ": " + error);
        status = kSessionFileExit;
        return false;
    }
    if (targets.empty()) {
        complain("nothing to retry: " + call.retryFailed + " lists no failed gateways");
        status = kNothingToRetryExit;
        return false;
    }
    return true;
}

// A gateway is worked on once however often it is listed. A later entry that names a
// gateway of its own (a device of the session, a MAC address of a report) is said to be
// left out; an address typed twice needs no word.
void dropRepeated(std::vector<Target>& targets) {
    for (const Target& dropped : kelmot::FleetRunner::dropRepeatedAddresses(targets))
        if (!dropped.mac.isZero())
            complain(dropped.mac.toString() + " has the address " + dropped.address.toString() +
                     " of a gateway before it; left out");
}

std::vector<Target> listedTargets(const Invocation& call) {
    std::vector<Target> targets;
    for (const kelmot::Ipv4Address& address : call.gateways)
        targets.push_back({address, kelmot::MacAddress()});
    return targets;
}

// What a backup leaves as it was when it has nothing to write: the session file, the
// folder of history texts, or both.
std::string backupKept(const Invocation& call) {
    if (call.textDir.empty()) return call.output;
    if (call.output.empty()) return "every file in " + call.textDir;
    return call.output + " and every file in " + call.textDir;
}

// backup --text: the history text of each gateway backed up, and the status file of each
// gateway reached, whether it failed or not. A gateway not backed up keeps its history text
// as it was. Those written are counted in `written`; false (having said why) when one fails.
bool writeHistory(const Invocation& call, const std::vector<GatewayReport>& reports,
                  const kelmot::KelmotSettings& session, std::size_t& written) {
    const kelmot::HistoryFolder folder(call.textDir);
    std::string error;
    if (!folder.prepare(error)) {
        complain("cannot write into " + kelmot::printableText(call.textDir) + ": " + error);
        return false;
    }
    const std::int64_t now = kelmot::currentClock().now();
    bool ok = true;
    // A later gateway reporting the MAC address of an earlier one was left out of the
    // backup: the files under that name belong to the earlier one.
    std::set<kelmot::MacAddress> named;
    for (const GatewayReport& report : reports) {
        if (report.notReached() || report.mac.isZero() || !named.insert(report.mac).second)
            continue;
        kelmot::Device device;
        const bool backedUp = !report.failed() && session.findDevice(report.mac, device);
        if (backedUp && !folder.writeDevice(device, kelmot::HistoryText::Secrets::Masked, error)) {
            complain("cannot write " + folder.pathOf(kelmot::HistoryFolder::fileName(report.mac)) +
                     ": " + error);
            ok = false;
            continue;
        }
        if (backedUp) ++written;
        if (!folder.writeStatus(report, now, error)) {
            complain("cannot write " +
                     folder.pathOf(kelmot::HistoryFolder::statusFileName(report.mac)) + ": " +
                     error);
            ok = false;
        }
    }
    return ok;
}

int backup(const Invocation& call) {
    std::vector<Target> targets = listedTargets(call);
    if (!call.retryFailed.empty()) {
        int status = 0;
        std::vector<Target> retry;
        if (!retryTargets(call, retry, status)) return status;
        targets.insert(targets.end(), retry.begin(), retry.end());
    }
    dropRepeated(targets);
    if (targets.empty()) {
        const int searched = searchTargets(call, targets);
        if (searched != 0) return searched;
        if (targets.empty()) {
            complain("the search found no DA7110 gateway; " + backupKept(call) +
                     " is left as it was");
            return kSearchExit;
        }
    }
    FleetRunSummary summary{call.command, call.output};
    kelmot::KelmotSettings session;
    const FleetRun run = runFleet(call, summary, [&](const kelmot::FleetRunner& runner) {
        return runner.backup(targets, session);
    });
    const std::vector<GatewayReport>& reports = run.reports;
    summary.exitStatus = exitStatusOf(kelmot::firstFailure(reports));
    if (run.interrupted) {
        // What a stopped run fetched is not the site: an earlier backup stays whole.
        summary.exitStatus = kInterruptedExit;
        noteInterruption(reports, call.output);
    } else if (session.deviceCount() == 0) {
        // A run where every gateway failed must not replace an earlier backup with nothing.
        complain("no gateway was backed up; " + backupKept(call) + " is left as it was");
    } else if (!call.output.empty()) {
        std::string error;
        summary.saved = kelmot::SessionFile::save(session, call.output, error);
        if (!summary.saved) {
            complain("cannot write " + call.output + ": " + error);
            summary.exitStatus = kSessionFileExit;
        }
    }
    // Each history text stands alone: those of the gateways that finished are written even
    // when the run was stopped, and the others stay as they were.
    std::size_t written = 0;
    if (!call.textDir.empty() && !writeHistory(call, reports, session, written))
        summary.exitStatus =
            summary.exitStatus == kInterruptedExit ? kInterruptedExit : kSessionFileExit;
    closeReport(run, summary, session);
    const int status = finish(call, summary, reports, session);
    if (!call.json && !call.textDir.empty() && written > 0)
        show(TraceChannel::Out, "wrote " + std::to_string(written) + " of " +
                                    std::to_string(reports.size()) + " gateways to " +
                                    kelmot::printableText(call.textDir) + "\n");
    if (!call.json && summary.saved)
        show(TraceChannel::Out, "saved " + std::to_string(session.deviceCount()) + " of " +
                                    std::to_string(reports.size()) + " gateways to " + call.output +
                                    "\n");
    return status;
}

bool loadDevices(const Invocation& call, std::vector<kelmot::Device>& devices) {
    kelmot::KelmotSettings session;
    std::string error;
    if (!kelmot::SessionFile::load(call.session, session, error)) {
        complain("cannot read " +
                 kelmot::SessionFile::loadFailure(kelmot::printableText(call.session), error));
        return false;
    }
    kelmot::MacAddress missing;
    if (!kelmot::FleetRunner::selectDevices(session, call.only, devices, missing)) {
        complain("no device " + missing.toString() + " in " + call.session);
        return false;
    }
    return true;
}

// Keeps the devices a retry list names, by MAC address or, where it holds none, by address.
void keepRetried(const std::vector<Target>& retry, std::vector<kelmot::Device>& devices) {
    const auto listed = [&retry](const kelmot::Device& device) {
        kelmot::Ipv4Address contact;
        const bool reachable = kelmot::FleetRunner::contactAddress(device, contact);
        return std::any_of(retry.begin(), retry.end(), [&](const Target& target) {
            return target.mac.isZero() ? reachable && target.address == contact
                                       : target.mac == device.getMac();
        });
    };
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [&](const kelmot::Device& d) { return !listed(d); }),
                  devices.end());
}

// Two devices at one contact address would both be sent to one gateway, at the same time:
// the first keeps it.
void dropSharedAddresses(std::vector<kelmot::Device>& devices) {
    std::vector<Target> targets;
    for (const kelmot::Device& device : devices) {
        Target target{kelmot::Ipv4Address(), device.getMac()};
        kelmot::FleetRunner::contactAddress(device, target.address);
        targets.push_back(target);
    }
    dropRepeated(targets);
    std::set<kelmot::MacAddress> kept;
    for (const Target& target : targets)
        kept.insert(target.mac);
    devices.erase(
        std::remove_if(devices.begin(), devices.end(),
                       [&](const kelmot::Device& d) { return kept.count(d.getMac()) == 0; }),
        devices.end());
}

int applyOrDiff(const Invocation& call) {
    std::vector<kelmot::Device> devices;
    if (!loadDevices(call, devices)) return kSessionFileExit;
    if (!call.retryFailed.empty()) {
        int status = 0;
        std::vector<Target> retry;
        if (!retryTargets(call, retry, status)) return status;
        keepRetried(retry, devices);
        if (devices.empty()) {
            complain("nothing to retry: none of the " + std::to_string(retry.size()) +
                     " failed gateways in " + call.retryFailed + " is in " + call.session);
            return kNothingToRetryExit;
        }
    }
    if (call.command == "apply") dropSharedAddresses(devices);
    FleetRunSummary summary{call.command, call.session};
    summary.dryRun = call.dryRun;
    const FleetRun run = runFleet(call, summary, [&](const kelmot::FleetRunner& runner) {
        return call.command == "apply"
                   ? runner.apply(devices, call.sections, call.dryRun, call.onlyChanged,
                                  call.writeOnly.value_or(kelmot::WriteOnlyRule::Changed))
                   : runner.diff(devices);
    });
    const std::vector<GatewayReport>& reports = run.reports;
    summary.exitStatus = exitStatusOf(kelmot::firstFailure(reports));
    const bool differs = std::any_of(reports.begin(), reports.end(),
                                     [](const GatewayReport& r) { return r.differs(); });
    // diff's own statuses: a gateway's code could read as "differs" or as any other of them.
    if (call.command == "diff")
        summary.exitStatus = summary.exitStatus != 0 ? kDiffFailedExit
                             : differs               ? kDiffersExit
                                                     : kSuccessExit;
    return finishRun(call, run, summary);
}

int rollout(const Invocation& call) {
    std::vector<Target> targets = listedTargets(call);
    if (!call.session.empty()) {
        std::vector<kelmot::Device> devices;
        if (!loadDevices(call, devices)) return kSessionFileExit;
        for (const kelmot::Device& device : devices) {
            kelmot::Ipv4Address contact;
            if (kelmot::FleetRunner::contactAddress(device, contact))
                targets.push_back({contact, device.getMac()});
            else
                complain(device.getMac().toString() + " has no address to reach it at; left out");
        }
    }
    if (!call.retryFailed.empty()) {
        int status = 0;
        if (!retryTargets(call, targets, status)) return status;
    }
    dropRepeated(targets);
    // The package is read and checked once, before any gateway hears of it.
    kelmot::PackageImage package;
    std::string error;
    if (kelmot::PackageImage::read(call.package, package, error) != 0) {
        complain("cannot send " + call.package + ": " + error);
        return kSessionFileExit;
    }
    FleetRunSummary summary{call.command, call.session};
    summary.package = package.name();
    summary.slot = call.slot;
    const FleetRun run = runFleet(call, summary, [&](const kelmot::FleetRunner& runner) {
        std::vector<GatewayReport> done;
        runner.rollout(call.slot, package, targets, done);
        return done;
    });
    const std::vector<GatewayReport>& reports = run.reports;
    summary.exitStatus = exitStatusOf(kelmot::firstFailure(reports));
    if (summary.exitStatus == 0 &&
        std::any_of(reports.begin(), reports.end(),
                    [](const GatewayReport& r) { return r.unconfirmed(); }))
        summary.exitStatus = kUnconfirmedExit;
    return finishRun(call, run, summary);
}

} // namespace

int runFleetCommand(const Invocation& call) {
    const std::string clash = outputClash({{"the session file", call.session},
                                           {"the package", call.package},
                                           {"the --retry-failed report", call.retryFailed}},
                                          {{"the report", "the report file", call.report},
                                           {"the backup", "the backup file", call.output}});
    if (!clash.empty()) return usageError(clash);
    if (call.command == "backup") return backup(call);
    if (call.command == "rollout") return rollout(call);
    return applyOrDiff(call);
}

} // namespace kelmotctl
