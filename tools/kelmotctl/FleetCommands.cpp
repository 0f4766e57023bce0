#include "FleetCommands.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "CommandLine.h"
#include "ExitStatus.h"
#include "FleetJson.h"
#include "SearchCommand.h"
#include "Usage.h"
#include "fleet/FleetRunner.h"
#include "model/OptionValue.h"
#include "model/PrintableText.h"
#include "model/SessionFile.h"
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
    if (call.command == "backup") {
        call.output = given.output;
        if (call.output.empty()) throw UsageProblem{"backup needs -o FILE"};
        for (const std::string& gateway : given.words)
            call.gateways.push_back(addressArg(gateway));
        const bool searchOptions = given.searchList || given.searchPort || given.searchMs;
        if (!call.gateways.empty() && searchOptions)
            throw UsageProblem{"the search options apply only when no gateway is listed"};
        call.search.port = given.searchPort.value_or(call.search.port);
        call.search.milliseconds = given.searchMs.value_or(call.search.milliseconds);
        std::string problem;
        if (call.gateways.empty() && !resolveSearchTargets(given.searchList, call.search, problem))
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

std::string errorText(int status, const std::string& note) {
    std::string text = "error " + std::to_string(status) + ": " +
                       kelmot::statusName(static_cast<unsigned int>(status));
    if (!note.empty()) text += " (" + shown(note) + ")";
    return text;
}

std::string gatewayOutcome(const FleetInvocation& call, const GatewayReport& report) {
    if (report.failed()) {
        std::string note = report.note;
        for (const SectionReport& section : report.sections) {
            if (section.state != SectionState::Failed) continue;
            note = kelmot::sectionName(section.section) +
                   (section.note.empty() ? "" : ": " + section.note);
            break;
        }
        return errorText(report.status, note);
    }
    if (call.command == "diff" && report.differs()) return "differs";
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
        return head + errorText(section.status, section.note) + "\n";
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
    if (call.command == "backup" || (report.failed() && report.sections.empty()))
        return prefix + gatewayOutcome(call, report) + "\n";
    std::string lines;
    for (const SectionReport& section : report.sections)
        lines += sectionLines(call, prefix, section);
    if (call.command == "diff" && !report.failed() && !report.differs()) lines += prefix + "same\n";
    return lines;
}

// --- the commands -----------------------------------------------------------------------

kelmot::FleetRunner runnerFor(const FleetInvocation& call) {
    return kelmot::FleetRunner(
        call.link, [&call](std::size_t position, std::size_t total, const GatewayReport& report) {
            progressLine(call, position, total, report);
        });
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

// The gateways a search finds, once each, ascending by MAC address.
bool searchTargets(const FleetInvocation& call, std::vector<kelmot::FleetRunner::Target>& targets) {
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
        targets.push_back({address, mac});
    return true;
}

int backup(const FleetInvocation& call) {
    std::vector<kelmot::FleetRunner::Target> targets;
    std::set<std::uint32_t> listed;
    for (const kelmot::Ipv4Address& address : call.gateways)
        if (listed.insert(address.raw()).second) targets.push_back({address, kelmot::MacAddress()});
    if (targets.empty()) {
        if (!searchTargets(call, targets)) return kSearchExit;
        if (targets.empty()) {
            complain("the search found no DA7110 gateway; " + call.output + " is left as it was");
            return kSearchExit;
        }
    }
    kelmot::KelmotSettings session;
    std::vector<GatewayReport> reports;
    {
        kelmot::ScopedTraceSink quiet(call.trace ? kelmot::stderrTraceSink()
                                                 : kelmot::silentTraceSink());
        reports = runnerFor(call).backup(targets, session);
    }
    FleetRunSummary summary{call.command, call.output};
    summary.exitStatus = exitStatusOf(kelmot::firstFailure(reports));
    // A run where every gateway failed must not replace an earlier backup with nothing.
    if (session.deviceCount() == 0) {
        complain("no gateway was backed up; " + call.output + " is left as it was");
    } else {
        std::string error;
        summary.saved = kelmot::SessionFile::save(session, call.output, error);
        if (!summary.saved) {
            complain("cannot write " + call.output + ": " + error);
            summary.exitStatus = kSessionFileExit;
        }
    }
    const int status = finish(call, summary, reports, session);
    if (!call.json && summary.saved)
        show(TraceChannel::Out, "saved " + std::to_string(session.deviceCount()) + " of " +
                                    std::to_string(reports.size()) + " gateways to " + call.output +
                                    "\n");
    return status;
}

bool loadDevices(const FleetInvocation& call, std::vector<kelmot::Device>& devices) {
    kelmot::KelmotSettings session;
    if (!kelmot::SessionFile::load(call.session, session)) {
        complain("cannot read session file " + call.session);
        return false;
    }
    kelmot::MacAddress missing;
    if (!kelmot::FleetRunner::selectDevices(session, call.only, devices, missing)) {
        complain("no device " + missing.toString() + " in " + call.session);
        return false;
    }
    return true;
}

int applyOrDiff(const FleetInvocation& call) {
    std::vector<kelmot::Device> devices;
    if (!loadDevices(call, devices)) return kSessionFileExit;
    std::vector<GatewayReport> reports;
    {
        kelmot::ScopedTraceSink quiet(call.trace ? kelmot::stderrTraceSink()
                                                 : kelmot::silentTraceSink());
        const kelmot::FleetRunner runner = runnerFor(call);
        reports = call.command == "apply" ? runner.apply(devices, call.sections, call.dryRun)
                                          : runner.diff(devices);
    }
    FleetRunSummary summary{call.command, call.session};
    summary.dryRun = call.dryRun;
    summary.exitStatus = exitStatusOf(kelmot::firstFailure(reports));
    const bool differs = std::any_of(reports.begin(), reports.end(),
                                     [](const GatewayReport& r) { return r.differs(); });
    // diff's own statuses: a gateway's code could read as "differs" or as any other of them.
    if (call.command == "diff")
        summary.exitStatus = summary.exitStatus != 0 ? kDiffFailedExit
                             : differs               ? kDiffersExit
                                                     : kSuccessExit;
    return finish(call, summary, reports, kelmot::KelmotSettings());
}

} // namespace

bool isFleetCommand(const std::string& command) {
    return command == "backup" || command == "apply" || command == "diff";
}

int runFleetCommand(const Invocation& given) {
    try {
        const FleetInvocation call = parseFleet(given);
        return call.command == "backup" ? backup(call) : applyOrDiff(call);
    } catch (const UsageProblem& problem) {
        return usageError(problem.text);
    }
}

} // namespace kelmotctl
