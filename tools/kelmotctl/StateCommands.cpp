/*
 * Runs the state and ensure commands against one gateway. readStateArguments fills gateway and
 * desired from the positional words; runStateCommand then builds the link with a cancel token,
 * routes or silences the traces and hands off to state or ensure. Both print their JSON document
 * through finish, which turns an output failure, a caught signal or a failed gateway report into
 * the exit status, checked in that order.
 */
#include "StateCommands.h"

#include <cstdio>
#include <memory>

#include "CommandLine.h"
#include "ExitStatus.h"
#include "fleet/DesiredState.h"
#include "fleet/EnsureRun.h"
#include "fleet/StateJson.h"
#include "options/OptionValue.h"
#include "platform/InterruptCancel.h"
#include "platform/Trace.h"

namespace kelmotctl {
namespace {

// A run Ctrl-C ended says so on standard error; its JSON still tells what was done.
int finish(const std::string& document, const kelmot::GatewayReport& report, int status) {
    std::fputs(document.c_str(), stdout);
    // The document goes out before any status check, so an interrupted or failed run still leaves
    // its JSON on standard output; a write error outranks every other status.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return kOutputExit;
    if (kelmot::InterruptCancel::caughtSignal() != 0) return kInterruptedExit;
    if (report.failed()) {
        // The note, when present, is shown in place of the cause; the ": " appears only when one
        // of them is non-empty.
        std::fprintf(stderr, "kelmotctl: %s: error %i: %s%s%s\n", report.address.toString().c_str(),
                     report.status, kelmot::statusName(static_cast<unsigned int>(report.status)),
                     report.cause.empty() && report.note.empty() ? "" : ": ",
                     (report.note.empty() ? report.cause : report.note).c_str());
        return exitStatusOf(report.status);
    }
    return status;
}

int state(const Invocation& call, const kelmot::GatewayLink& link) {
    kelmot::Device device;
    kelmot::GatewayReport report;
    kelmot::EnsureRun::readState(link, kelmot::Ipv4Address::fromHostOrder(call.gateway), device,
                                 report);
    return finish(kelmot::StateJson::state(report, device), report, kSuccessExit);
}

int ensure(const Invocation& call, const kelmot::GatewayLink& link) {
    kelmot::DesiredState desired;
    std::string problem;
    if (!kelmot::DesiredState::readFile(call.desired, desired, problem)) {
        std::fprintf(stderr, "kelmotctl: %s\n", problem.c_str());
        return kSessionFileExit;
    }
    const kelmot::EnsureOutcome outcome = kelmot::EnsureRun::ensure(
        link, kelmot::Ipv4Address::fromHostOrder(call.gateway), desired, call.check,
        call.writeOnly.value_or(kelmot::WriteOnlyRule::Changed));
    // An unreadable package is a file problem: it is reported with the note alone, and no JSON
    // document is printed.
    if (outcome.packageUnreadable) {
        std::fprintf(stderr, "kelmotctl: %s\n", outcome.report.note.c_str());
        return kSessionFileExit;
    }
    if (call.showDiff) std::fputs(kelmot::StateJson::diffLines(outcome).c_str(), stderr);
    // A run with unconfirmed changes asks for kUnconfirmedExit, but finish returns an output,
    // interrupt or gateway failure status first.
    return finish(kelmot::StateJson::ensure(outcome), outcome.report,
                  outcome.unconfirmed.empty() ? kSuccessExit : kUnconfirmedExit);
}

} // namespace

bool isStateCommand(const std::string& command) {
    return command == "state" || command == "ensure";
}

bool readStateArguments(Invocation& call, std::string& problem) {
    const bool ensuring = call.command == "ensure";
    const std::size_t count = ensuring ? 2 : 1;
    if (call.words.size() != count) {
        problem = ensuring ? "ensure takes GATEWAY DESIRED" : "state takes GATEWAY";
        return false;
    }
    if (!kelmot::OptionValue::address(call.words[0], call.gateway, problem)) return false;
    if (ensuring) {
        // An empty DESIRED is refused here; "-" passes as any other name.
        if (call.words[1].empty()) {
            problem = "the file name is empty";
            return false;
        }
        call.desired = call.words[1];
    }
    return true;
}

int runStateCommand(const Invocation& call) {
    auto token = std::make_shared<kelmot::CancelToken>();
    kelmot::GatewayLink link = CommandLine::linkOf(call);
    link.setCancelToken(token);
    // interrupt and quiet are locals, so both stay in force until state or ensure has returned.
    const kelmot::InterruptCancel interrupt(token);
    kelmot::ScopedTraceSink quiet(call.trace ? kelmot::stderrTraceSink()
                                             : kelmot::silentTraceSink());
    return call.command == "state" ? state(call, link) : ensure(call, link);
}

} // namespace kelmotctl
