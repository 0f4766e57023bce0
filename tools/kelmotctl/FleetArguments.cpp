/*
 * Reads the fleet commands' positional words once the options are in `call`. readFleetArguments
 * hands rollout and backup to their own readers and takes one session file for apply and diff.
 * Addresses are appended to call.gateways. The rule checks run after the words are read, so they
 * weigh options and words together, and each reader reports whether problem stayed empty.
 */
#include "FleetArguments.h"

#include <cstdint>

#include "options/OptionValue.h"

namespace kelmotctl {
namespace {

// Stops at the first bad address; the addresses before it stay appended.
bool readAddresses(const std::vector<std::string>& words, std::size_t from, Invocation& call,
                   std::string& problem) {
    for (std::size_t at = from; at < words.size(); ++at) {
        std::uint32_t address = 0;
        if (!kelmot::OptionValue::address(words[at], address, problem)) return false;
        call.gateways.push_back(kelmot::Ipv4Address::fromHostOrder(address));
    }
    return true;
}

bool readRollout(Invocation& call, std::string& problem) {
    if (call.words.size() < 2) {
        problem = "rollout takes SLOT FILE, then --session SESSION or GATEWAY ...";
        return false;
    }
    unsigned long slot = 0;
    if (!kelmot::OptionValue::number(call.words[0], 0, 255, slot, problem)) {
        problem = "SLOT: " + problem;
        return false;
    }
    call.slot = static_cast<int>(slot);
    call.package = call.words[1];
    if (!readAddresses(call.words, 2, call, problem)) return false;
    // An else-if chain, so only the first broken rule is reported.
    if (!call.session.empty() && !call.gateways.empty())
        problem = "rollout takes --session SESSION or GATEWAY addresses, not both";
    else if (!call.only.empty() && call.session.empty())
        problem = "--only chooses devices of --session SESSION";
    else if (call.session.empty() && call.gateways.empty() && call.retryFailed.empty())
        problem = "rollout needs --session SESSION or a GATEWAY";
    else if (!call.retryFailed.empty() && (!call.session.empty() || !call.gateways.empty()))
        problem = "--retry-failed takes the gateways from its report";
    return problem.empty();
}

bool readBackup(Invocation& call, std::string& problem) {
    if (call.output.empty() && call.textDir.empty()) {
        problem = "backup needs -o FILE or --text DIR";
        return false;
    }
    if (!readAddresses(call.words, 0, call, problem)) return false;
    // True when any of the three search options was given, whatever its value.
    const bool searchOptions = call.searchList || call.searchPort || call.searchMs;
    if (!call.retryFailed.empty() && !call.gateways.empty())
        problem = "--retry-failed takes the gateways from its report";
    else if ((!call.gateways.empty() || !call.retryFailed.empty()) && searchOptions)
        problem = "the search options apply only when no gateway is listed";
    return problem.empty();
}

} // namespace

bool isFleetCommand(const std::string& command) {
    return command == "backup" || command == "apply" || command == "diff" || command == "rollout";
}

bool readFleetArguments(Invocation& call, std::string& problem) {
    // Cleared first because the rollout and backup readers return whether problem is still empty.
    problem.clear();
    if (call.command == "rollout") return readRollout(call, problem);
    if (call.command == "backup") return readBackup(call, problem);
    if (call.words.size() != 1) {
        problem = call.command + " takes one SESSION file";
        return false;
    }
    call.session = call.words[0];
    // --write-only is accepted only together with --only-changed.
    if (call.writeOnly && !call.onlyChanged) {
        problem = "--write-only goes with --only-changed";
        return false;
    }
    return true;
}

} // namespace kelmotctl
