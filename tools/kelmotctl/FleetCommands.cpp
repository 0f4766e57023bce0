#include "FleetCommands.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "CommandLine.h"
#include "ExitStatus.h"
#include "FleetJson.h"
#include "OutputClash.h"
#include "SearchCommand.h"
#include "Usage.h"
#include "fleet/FleetReportFile.h"
#include "fleet/FleetRunner.h"
#include "gateway/FailureText.h"
#include "model/SessionFile.h"
#include "options/OptionValue.h"
#include "platform/InterruptCancel.h"
#include "platform/PrintableText.h"
#include "platform/Trace.h"
#include "protocol/GatewayMessage.h"

namespace kelmotctl {
namespace {

using kelmot::FleetSection;
using kelmot::GatewayReport;
using kelmot::SectionReport;
using kelmot::SectionState;
using kelmot::TraceChannel;

struct UsageProblem {
    std::string text;
};

struct FleetInvocation {
    std::string command;
    kelmot::GatewayLink link;
    bool trace = false;
    bool json = false;
    int jobs = Invocation::DefaultJobs; ///< how many gateways may be worked on at once
    // backup
    std::string output;
    std::vector<kelmot::Ipv4Address> gateways;
    SearchRequest search;
    // apply and diff
    std::string session;
    std::vector<kelmot::MacAddress> only;
    std::set<FleetSection> sections = {FleetSection::Network, FleetSection::Sharing,
                                       FleetSection::Modem, FleetSection::DialTimes};
    bool dryRun = false;
    // rollout
    int slot = 0;
    std::string package;
    // every fleet command
    std::string report;
    std::string retryFailed;
};

// Everything the fleet commands print is their own output; the core's protocol traces stay
// silenced (or on standard error with --trace) around it.
void show(TraceChannel channel, const std::string& text) {
    kelmot::ScopedTraceSink visible{kelmot::TraceSink{}};
    kelmot::traceText(channel, text);
}

void complain(const std::string& text) {
    show(TraceChannel::Err, "kelmotctl: " + text + "\n");
}

// --- command line -----------------------------------------------------------------------

kelmot::Ipv4Address addressArg(const std::string& text) {
    std::uint32_t address = 0;
    std::string problem;
    if (!kelmot::OptionValue::address(text, address, problem)) throw UsageProblem{problem};
    return kelmot::Ipv4Address::fromHostOrder(address);
}

// The options are read; what is left is each command's positional words and the rules
// that tie options to them.
FleetInvocation parseFleet(const Invocation& given) {
    FleetInvocation call;
    call.command = given.command;
    call.link = CommandLine::linkOf(given);
    call.trace = given.trace;
    call.search.debugNotes = given.trace;
    call.json = given.json;
    call.jobs = given.jobs;
    call.only = given.only;
    call.sections = given.sections;
    call.dryRun = given.dryRun;
    call.report = given.report;
    call.retryFailed = given.retryFailed;
    std::vector<std::string> words = given.words;
    if (call.command == "rollout") {
        if (words.size() < 2)
            throw UsageProblem{"rollout takes SLOT FILE, then --session SESSION or GATEWAY ..."};
        unsigned long slot = 0;
        std::string problem;
        if (!kelmot::OptionValue::number(words[0], 0, 255, slot, problem))
            throw UsageProblem{"SLOT: " + problem};
        call.slot = static_cast<int>(slot);
        call.package = words[1];
        words.erase(words.begin(), words.begin() + 2);
        for (const std::string& gateway : words)
            call.gateways.push_back(addressArg(gateway));
        call.session = given.session;
        if (!call.session.empty() && !call.gateways.empty())
            throw UsageProblem{"rollout takes --session SESSION or GATEWAY addresses, not both"};
        if (!call.only.empty() && call.session.empty())
            throw UsageProblem{"--only chooses devices of --session SESSION"};
        if (call.session.empty() && call.gateways.empty() && call.retryFailed.empty())
            throw UsageProblem{"rollout needs --session SESSION or a GATEWAY"};
        if (!call.retryFailed.empty() && (!call.session.empty() || !call.gateways.empty()))
            throw UsageProblem{"--retry-failed takes the gateways from its report"};
        return call;
    }
    if (call.command == "backup") {
        call.output = given.output;
        if (call.output.empty()) throw UsageProblem{"backup needs -o FILE"};
        for (const std::string& gateway : words)
            call.gateways.push_back(addressArg(gateway));
        if (!call.retryFailed.empty() && !call.gateways.empty())
            throw UsageProblem{"--retry-failed takes the gateways from its report"};
        const bool searchOptions = given.searchList || given.searchPort || given.searchMs;
        if ((!call.gateways.empty() || !call.retryFailed.empty()) && searchOptions)
            throw UsageProblem{"the search options apply only when no gateway is listed"};
        call.search.port = given.searchPort.value_or(call.search.port);
        call.search.milliseconds = given.searchMs.value_or(call.search.milliseconds);
        std::string problem;
        if (call.gateways.empty() && call.retryFailed.empty() &&
            !resolveSearchTargets(given.searchList, call.search, problem))
            throw UsageProblem{problem};
    } else {
        if (given.words.size() != 1) throw UsageProblem{call.command + " takes one SESSION file"};
        call.session = given.words[0];
    }
    return call;
}

// --- text output ------------------------------------------------------------------------

std::string macText(const GatewayReport& report) {
    return report.mac.isZero() ? "-" : report.mac.toString();
}

std::string addressText(const GatewayReport& report) {
    return report.address.raw() == 0 ? "-" : report.address.toString();
}

// Values and notes carry what gateways and session files hold: escaped, so none of them can
// drive the terminal or break one of these lines into a forged one.
std::string shown(const std::string& value) {
    return kelmot::printableText(value);
}

// "error 4: Timout expired (netstatus): no answer within 15 s": the code, what failed, why.
std::string errorText(int status, const std::string& note, const std::string& cause) {
    std::string text = "error " + std::to_string(status) + ": " +
                       kelmot::statusName(static_cast<unsigned int>(status));
    if (!note.empty()) text += " (" + shown(note) + ")";
    // A cause that only repeats the code has nothing to add here.
    if (!cause.empty() && cause != kelmot::statusText(status)) text += ": " + shown(cause);
    return text;
}

std::string quoted(const std::string& value);

std::string gatewayOutcome(const FleetInvocation& call, const GatewayReport& report) {
    if (report.notReached()) return "not reached";
    if (report.failed()) {
        std::string note = report.note;
        for (const SectionReport& section : report.sections) {
            if (section.state != SectionState::Failed) continue;
            note = kelmot::sectionName(section.section) +
                   (section.note.empty() ? "" : ": " + section.note);
            break;
        }
        return errorText(report.status, note, report.cause);
    }
    if (call.command == "diff" && report.differs()) return "differs";
    if (report.unconfirmed()) {
        for (const SectionReport& section : report.sections)
            if (section.section != FleetSection::Package)
                return "uploaded, not confirmed: the slot shows " +
                       (section.slotListed ? quoted(section.slotName) : std::string("nothing"));
        return "uploaded, not confirmed";
    }
    return "ok";
}

void progressLine(const FleetInvocation& call, std::size_t position, std::size_t total,
                  const GatewayReport& report) {
    show(TraceChannel::Err, "[" + std::to_string(position) + "/" + std::to_string(total) + "] " +
                                macText(report) + " " + addressText(report) + " " +
                                gatewayOutcome(call, report) + "\n");
}

std::string indented(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out += "    " + text.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return out;
}

// A quote inside the value is escaped as well, so the value cannot close its own quotes and
// pose as the next field.
std::string quoted(const std::string& value) {
    std::string text;
    for (char c : shown(value))
        text += c == '"' ? std::string("\\x22") : std::string(1, c);
    return "\"" + text + "\"";
}

std::string sectionLines(const FleetInvocation& call, const std::string& prefix,
                         const SectionReport& section) {
    const std::string head = prefix + kelmot::sectionName(section.section) + " ";
    if (section.state == SectionState::Failed)
        return head + errorText(section.status, section.note, section.cause) + "\n";
    if (section.state == SectionState::Skipped)
        return head + "skipped: " + shown(section.note) + "\n";
    if (call.command == "apply" && call.dryRun)
        return head + shown(section.fileName) + "\n" +
               indented(kelmot::printableLines(section.fileText));
    if (call.command != "diff") return head + "ok\n";
    std::string lines;
    for (const kelmot::FieldDifference& d : section.differences)
        lines += head + shown(d.field) + " session=" + quoted(d.session) +
                 " gateway=" + quoted(d.gateway) + "\n";
    return lines;
}

// backup: one line per gateway. apply and diff: one line per section (diff: per differing
// field, or "same" for a gateway where nothing differs).
std::string reportLines(const FleetInvocation& call, const GatewayReport& report) {
    const std::string prefix = macText(report) + " " + addressText(report) + " ";
    if (call.command == "backup" || call.command == "rollout" ||
        (report.failed() && report.sections.empty()))
        return prefix + gatewayOutcome(call, report) + "\n";
    std::string lines;
    for (const SectionReport& section : report.sections)
        lines += sectionLines(call, prefix, section);
    if (call.command == "diff" && !report.failed() && !report.differs()) lines += prefix + "same\n";
    return lines;
}

// --- the commands -----------------------------------------------------------------------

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
FleetRun runFleet(const FleetInvocation& call, const FleetRunSummary& summary,
                  Operation operation) {
    FleetRun run;
    kelmot::FleetRunner runner(
        call.link, [&call](std::size_t position, std::size_t total, const GatewayReport& report) {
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

int finish(const FleetInvocation& call, FleetRunSummary summary,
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
int finishRun(const FleetInvocation& call, const FleetRun& run, FleetRunSummary summary) {
    if (run.interrupted) {
        summary.exitStatus = kInterruptedExit;
        noteInterruption(run.reports, "");
    }
    closeReport(run, summary);
    return finish(call, summary, run.reports, kelmot::KelmotSettings());
}

// The gateways a search finds, once each, ascending by MAC address.
bool searchTargets(const FleetInvocation& call, std::vector<Target>& targets) {
    std::map<kelmot::MacAddress, kelmot::Ipv4Address> found;
    std::string problem;
    const bool ran = searchGateways(
        call.search,
        [&found](const kelmot::SearchAnswer& answer) {
            if (answer.accepted) found.emplace(answer.gateway.mac, answer.gateway.address);
        },
        problem);
    if (!ran) {
        complain(problem);
        return false;
    }
    for (const auto& [mac, address] : found)
        targets.push_back({address, mac, true});
    return true;
}

// --retry-failed: the gateways its report lists as failed, unconfirmed or not reached.
// False (having said why) when the report cannot be read, and when there is nothing to do:
// a script must be able to tell a retry that did nothing from one that succeeded.
bool retryTargets(const FleetInvocation& call, std::vector<Target>& targets, int& status) {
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

std::vector<Target> listedTargets(const FleetInvocation& call) {
    std::vector<Target> targets;
    for (const kelmot::Ipv4Address& address : call.gateways)
        targets.push_back({address, kelmot::MacAddress()});
    return targets;
}

int backup(const FleetInvocation& call) {
    std::vector<Target> targets = listedTargets(call);
    if (!call.retryFailed.empty()) {
        int status = 0;
        std::vector<Target> retry;
        if (!retryTargets(call, retry, status)) return status;
        targets.insert(targets.end(), retry.begin(), retry.end());
    }
    dropRepeated(targets);
    if (targets.empty()) {
        if (!searchTargets(call, targets)) return kSearchExit;
        if (targets.empty()) {
            complain("the search found no DA7110 gateway; " + call.output + " is left as it was");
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
        complain("no gateway was backed up; " + call.output + " is left as it was");
    } else {
        std::string error;
        summary.saved = kelmot::SessionFile::save(session, call.output, error);
        if (!summary.saved) {
            complain("cannot write " + call.output + ": " + error);
            summary.exitStatus = kSessionFileExit;
        }
    }
    closeReport(run, summary, session);
    const int status = finish(call, summary, reports, session);
    if (!call.json && summary.saved)
        show(TraceChannel::Out, "saved " + std::to_string(session.deviceCount()) + " of " +
                                    std::to_string(reports.size()) + " gateways to " + call.output +
                                    "\n");
    return status;
}

bool loadDevices(const FleetInvocation& call, std::vector<kelmot::Device>& devices) {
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

int applyOrDiff(const FleetInvocation& call) {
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
        return call.command == "apply" ? runner.apply(devices, call.sections, call.dryRun)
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

int rollout(const FleetInvocation& call) {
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

bool isFleetCommand(const std::string& command) {
    return command == "backup" || command == "apply" || command == "diff" || command == "rollout";
}

int runFleetCommand(const Invocation& given) {
    try {
        const FleetInvocation call = parseFleet(given);
        const std::string clash = outputClash({{"the session file", call.session},
                                               {"the package", call.package},
                                               {"the --retry-failed report", call.retryFailed}},
                                              {{"the report", "the report file", call.report},
                                               {"the backup", "the backup file", call.output}});
        if (!clash.empty()) return usageError(clash);
        if (call.command == "backup") return backup(call);
        if (call.command == "rollout") return rollout(call);
        return applyOrDiff(call);
    } catch (const UsageProblem& problem) {
        return usageError(problem.text);
    }
}

} // namespace kelmotctl
