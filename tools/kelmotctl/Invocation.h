#pragma once
// What one kelmotctl command line asks for, as the option table read it.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fleet/DesiredState.h"
#include "fleet/FleetRunner.h"
#include "fleet/FleetSection.h"
#include "model/ValueTypes.h"

namespace kelmotctl {

struct Invocation {
    static constexpr int DefaultJobs = kelmot::FleetRunner::DefaultJobs;
    static constexpr int LargestJobs = kelmot::FleetRunner::MaxJobs;

    /// "session", "search", "state", "ensure", "backup", "apply", "diff", "rollout" or a
    /// gateway command
    /// ("reboot", ...);
    /// empty with --help or --version.
    std::string command;
    /// The positional words after the command word (for a gateway command: after its name).
    std::vector<std::string> words;
    /// A gateway command's GATEWAY, host byte order.
    std::uint32_t gateway = 0;
    bool help = false;
    bool version = false;

    // Gateway and fleet commands; --port is the search's UDP port for search.
    std::optional<std::uint16_t> port;
    int timeoutMs = 0;  ///< 0: the engine's own time-outs
    int deadlineMs = 0; ///< 0: the link's default
    bool trace = false;
    bool json = false; ///< fleet commands and search
    int jobs = DefaultJobs;

    // search, and the search backup runs when no gateway is listed
    std::optional<std::string> searchList;
    std::optional<std::uint16_t> searchPort;
    std::optional<int> searchMs;
    bool csv = false;

    // fleet commands
    std::string output;
    std::string textDir;      ///< backup --text: the folder of history texts
    bool withSecrets = false; ///< session export: modem passwords in clear
    std::vector<kelmot::MacAddress> only;
    std::set<kelmot::FleetSection> sections = {
        kelmot::FleetSection::Network, kelmot::FleetSection::Sharing, kelmot::FleetSection::Modem,
        kelmot::FleetSection::DialTimes};
    bool dryRun = false;
    std::string report;      ///< --report: the JSON report file kept while the run goes on
    std::string retryFailed; ///< --retry-failed: the report whose failed gateways run again
    std::string session;     ///< apply's and diff's SESSION, rollout's --session
    std::vector<kelmot::Ipv4Address> gateways; ///< backup's and rollout's GATEWAY ...
    int slot = 0;                              ///< rollout's SLOT
    std::string package;                       ///< rollout's FILE
    // state and ensure
    std::string desired;   ///< ensure's DESIRED document ("-": standard input)
    bool check = false;    ///< ensure --check: send nothing, say what would change
    bool showDiff = false; ///< ensure --diff: the changed fields on standard error too
    /// ensure and apply --only-changed: when the fields no gateway reports back are sent.
    std::optional<kelmot::WriteOnlyRule> writeOnly;
    bool onlyChanged = false; ///< apply: send only the sections the gateway holds otherwise
};

} // namespace kelmotctl
