#pragma once
// kelmotctl search: the gateway search from the command line, and the search that backup
// runs when no gateway is listed.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Invocation.h"
#include "discovery/SearchSession.h"

namespace kelmotctl {

/// One search: the machine's interfaces, where the request goes, the UDP port and how long
/// to listen.
struct SearchRequest {
    std::vector<kelmot::NetworkInterface> interfaces;
    kelmot::SearchTargetList targets;
    std::uint16_t port = kelmot::DiscoveryDatagram::DefaultPort;
    int milliseconds = 15000;
    bool debugNotes = false; ///< the notes about dropped answers go to standard error
};

/// Lists the machine's interfaces and the destinations of `list`, a comma-separated list
/// of addresses and blocks (none given: every broadcast-capable interface). False with the
/// reason, for a usage error, when the list does not parse.
bool resolveSearchTargets(const std::optional<std::string>& list, SearchRequest& request,
                          std::string& problem);

/// Runs one search and calls `handler` for every new answer. The gateway limit's warning,
/// the advice for a DA7110 outside its interface's network and, when nothing at all was
/// heard, the hint go to standard error; so does how many addresses the search ended
/// before reaching. False with the reason when the socket or the
/// sending failed.
bool searchGateways(const SearchRequest& request,
                    const std::function<void(const kelmot::SearchAnswer&)>& handler,
                    std::string& problem);

/// Runs "search [--address LIST] [--port P] [--seconds S] [--json|--csv]"; prints one
/// "MAC TYPE ADDRESS INTERFACE" line per accepted gateway, or every answer as one JSON
/// document or as CSV. Returns 0, or 69 when the search could not be sent.
int runSearchCommand(const Invocation& call);

} // namespace kelmotctl
