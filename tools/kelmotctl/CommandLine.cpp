/*
 * Parses kelmotctl's command line in stages. The OptionParser, built on one table whose readers
 * write into a scratch Invocation, splits the words into options and positional words. --help and
 * --version end the parse there; otherwise takeCommand picks the command (and gateway), the parser
 * reads the options for that command, and the fleet and state readers check the positional words.
 * The scratch copy reaches the caller only at the end, so a failure leaves `call` as it was.
 * linkOf turns the parsed port, time-out and deadline into a GatewayLink.
 */
#include "CommandLine.h"

#include <algorithm>

#include "FleetArguments.h"
#include "GatewayCommands.h"
#include "StateCommands.h"
#include "discovery/SearchTargets.h"
#include "fleet/DeviceApplier.h"
#include "options/OptionParser.h"
#include "options/OptionValue.h"
#include "protocol/GwEndpoint.h"

namespace kelmotctl {
namespace {

using kelmot::OptionEntry;
using kelmot::OptionValue;
using Names = std::vector<std::string>;

// Upper bound, one hour, passed to OptionValue::seconds for --seconds and --search-seconds.
constexpr double longestSearchSeconds = 3600;

// Concatenates the groups in order and keeps duplicates.
Names joined(std::initializer_list<Names> groups) {
    Names all;
    for (const Names& group : groups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

// Splits on every comma and keeps empty items: "a,,b" gives {"a", "", "b"} and "" gives {""}. On
// the last item, comma is npos, so substr takes the rest.
std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

// --only may be repeated: each list adds to the devices chosen.
OptionEntry::Reader macsInto(std::vector<kelmot::MacAddress>& only) {
    // The MACs are gathered first, so a list with one bad item adds none; "--only A --only B,C"
    // yields A, B, C.
    return [&only](const std::string& text, std::string& problem) {
        std::vector<kelmot::MacAddress> macs;
        for (const std::string& item : commaList(text)) {
            kelmot::MacAddress mac;
            if (!OptionValue::mac(item, mac, problem)) return false;
            macs.push_back(mac);
        }
        only.insert(only.end(), macs.begin(), macs.end());
        return true;
    };
}

// A name must parse and also be one DeviceApplier sends. A second --sections replaces the first
// rather than adding to it.
OptionEntry::Reader sectionsInto(std::set<kelmot::FleetSection>& sections) {
    return [&sections](const std::string& text, std::string& problem) {
        std::set<kelmot::FleetSection> chosen;
        const auto& sendable = kelmot::DeviceApplier::order();
        for (const std::string& item : commaList(text)) {
            kelmot::FleetSection section;
            if (!kelmot::sectionFromName(item, section) ||
                std::find(sendable.begin(), sendable.end(), section) == sendable.end()) {
                problem = OptionValue::quoted(item) +
                          " is not a section (network, sharing, modem, dialtimes)";
                return false;
            }
            chosen.insert(section);
        }
        sections = chosen;
        return true;
    };
}

// Only an empty name is refused; a repeated option keeps the last value.
OptionEntry::Reader fileInto(std::string& path) {
    return [&path](const std::string& text, std::string& problem) {
        if (text.empty()) {
            problem = "the file name is empty";
            return false;
        }
        path = text;
        return true;
    };
}

OptionEntry::Reader searchSecondsInto(std::optional<int>& milliseconds) {
    return [&milliseconds](const std::string& text, std::string& problem) {
        int ms = 0;
        if (!OptionValue::seconds(text, ms, problem, longestSearchSeconds)) return false;
        milliseconds = ms;
        return true;
    };
}

// Writing into an optional lets later code tell an option that was not given from one given with a
// value.
OptionEntry::Reader portInto(std::optional<std::uint16_t>& port) {
    return [&port](const std::string& text, std::string& problem) {
        std::uint16_t value = 0;
        if (!OptionValue::port(text, value, problem)) return false;
        port = value;
        return true;
    };
}

OptionEntry::Reader writeOnlyInto(std::optional<kelmot::WriteOnlyRule>& rule) {
    return [&rule](const std::string& text, std::string& problem) {
        // The starting value is overwritten only when the name is known; on failure `rule` stays
        // untouched.
        kelmot::WriteOnlyRule read = kelmot::WriteOnlyRule::Changed;
        if (kelmot::writeOnlyRuleFromName(text, read)) {
            rule = read;
            return true;
        }
        problem = OptionValue::quoted(text) + " is not a write-only rule (always, changed)";
        return false;
    };
}

// Every option of every command, once. The readers write into `call`.
std::vector<OptionEntry> optionTable(Invocation& call) {
    // exchanges names every command that talks to a gateway: the gateway commands, the fleet
    // commands and the state commands.
    const Names search = {"search"};
    const Names backup = {"backup"};
    const Names fleet = {"backup", "apply", "diff", "rollout"};
    const Names gateway = gatewayCommandNames();
    const Names state = {"state", "ensure"};
    const Names exchanges = joined({gateway, fleet, state});
    // --address and --search-address fill the same searchList, and --seconds and --search-seconds
    // the same searchMs, so search and backup share one search setting under different option
    // names.
    return {
        {"--help", "-h", false, OptionValue::flagInto(call.help), {}},
        {"--version", "", false, OptionValue::flagInto(call.version), {}},
        {"--port", "", true, portInto(call.port), joined({exchanges, search})},
        {"--timeout", "", true, OptionValue::secondsInto(call.timeoutMs), exchanges},
        {"--deadline", "", true, OptionValue::secondsInto(call.deadlineMs), exchanges},
        {"--trace", "", false, OptionValue::flagInto(call.trace), exchanges},
        {"--json", "", false, OptionValue::flagInto(call.json), joined({fleet, search, state})},
        {"--jobs", "", true, OptionValue::numberInto(1, Invocation::LargestJobs, call.jobs), fleet},
        {"--address", "", true, kelmot::SearchTargets::listInto(call.searchList), search},
        {"--seconds", "", true, searchSecondsInto(call.searchMs), search},
        {"--csv", "", false, OptionValue::flagInto(call.csv), search},
        {"--output", "-o", true, fileInto(call.output), backup},
        {"--text", "", true, fileInto(call.textDir), backup},
        {"--with-secrets", "", false, OptionValue::flagInto(call.withSecrets), {"session"}},
        {"--search-address", "", true, kelmot::SearchTargets::listInto(call.searchList), backup},
        {"--search-port", "", true, portInto(call.searchPort), backup},
        {"--search-seconds", "", true, searchSecondsInto(call.searchMs), backup},
        {"--only", "", true, macsInto(call.only), {"apply", "diff", "rollout"}},
        {"--sections", "", true, sectionsInto(call.sections), {"apply"}},
        {"--dry-run", "", false, OptionValue::flagInto(call.dryRun), {"apply"}},
        {"--report", "", true, fileInto(call.report), fleet},
        {"--retry-failed", "", true, fileInto(call.retryFailed), fleet},
        {"--session", "", true, fileInto(call.session), {"rollout"}},
        {"--check", "", false, OptionValue::flagInto(call.check), {"ensure"}},
        {"--diff", "", false, OptionValue::flagInto(call.showDiff), {"ensure"}},
        {"--write-only", "", true, writeOnlyInto(call.writeOnly), {"ensure", "apply"}},
        {"--only-changed", "", false, OptionValue::flagInto(call.onlyChanged), {"apply"}},
    };
}

bool looksLikeAddress(const std::string& word) {
    return word.find('.') != std::string::npos &&
           word.find_first_not_of("0123456789.") == std::string::npos;
}

// The command word comes first among the positional words; a gateway command's is the word
// after its GATEWAY.
bool takeCommand(const std::vector<std::string>& words, Invocation& call, std::string& problem) {
    if (words.empty()) {
        problem = "no command given";
        return false;
    }
    const std::string& first = words[0];
    auto rest = words.begin() + 1;
    // These command words stand first on their own; any other first word must be a gateway address
    // followed by a gateway command.
    if (first == "session" || first == "search" || isFleetCommand(first) || isStateCommand(first)) {
        call.command = first;
    } else if (!OptionValue::address(first, call.gateway, problem)) {
        if (!looksLikeAddress(first)) problem = "unknown command " + OptionValue::quoted(first);
        return false;
    } else if (words.size() < 2) {
        problem = "no gateway command given";
        return false;
    } else if (!isGatewayCommand(words[1])) {
        problem = "unknown gateway command " + OptionValue::quoted(words[1]);
        return false;
    } else {
        call.command = words[1];
        ++rest;
    }
    call.words.assign(rest, words.end());
    return true;
}

} // namespace

bool CommandLine::parse(const std::vector<std::string>& args, Invocation& call,
                        std::string& problem) {
    Invocation result;
    // The table's readers hold references into `result`, which outlives the parser.
    const kelmot::OptionParser parser(optionTable(result));
    kelmot::SplitLine line;
    if (!parser.split(args, line, problem)) return false;
    if (line.has("--help") || line.has("--version") ||
        (!line.words.empty() && line.words[0] == "help")) {
        // --help outweighs --version, and a bare "help" word means help. With only --version, help
        // is false and version true; "help --version" also gives version.
        result.help = !line.has("--version") || line.has("--help");
        result.version = !result.help;
        call = result;
        return true;
    }
    // takeCommand must run first, because the parser reads the options for the command it finds.
    if (!takeCommand(line.words, result, problem) || !parser.read(line, result.command, problem))
        return false;
    if (result.json && result.csv) {
        problem = "--json and --csv cannot be given together";
        return false;
    }
    // Positional words are checked only after all options are read, so the rules can weigh both.
    if (isFleetCommand(result.command) && !readFleetArguments(result, problem)) return false;
    if (isStateCommand(result.command) && !readStateArguments(result, problem)) return false;
    call = result;
    return true;
}

kelmot::GatewayLink CommandLine::linkOf(const Invocation& call) {
    kelmot::GatewayLink link;
    if (call.port) link.setPort(*call.port);
    // The time-out can only lower the defaults: each default is replaced by the smaller of it and
    // --timeout.
    if (call.timeoutMs > 0)
        link.setTimeouts(std::min(call.timeoutMs, kelmot::GwEndpoint::DefaultFirstTimeoutMs),
                         std::min(call.timeoutMs, kelmot::GwEndpoint::DefaultLaterTimeoutMs));
    // The deadline is set even when it was not given, as its value of 0.
    link.setDeadline(call.deadlineMs);
    return link;
}

} // namespace kelmotctl
