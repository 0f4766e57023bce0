#include "SearchCommand.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "Usage.h"
#include "discovery/GatewaySearch.h"
#include "model/ValueTypes.h"
#include "platform/Trace.h"

namespace kelmotctl {
namespace {

using kelmot::TraceChannel;

struct SearchSettings {
    kelmot::Ipv4Address address{0xFFFFFFFFu};
    unsigned port = kelmot::DiscoveryDatagram::DefaultPort;
    double seconds = 15;
};

bool parseSettings(const std::vector<std::string>& args, SearchSettings& out,
                   std::string& problem) {
    for (std::size_t i = 1; i < args.size(); i += 2) {
        const std::string& name = args[i];
        if (i + 1 >= args.size()) {
            problem = "option '" + name + "' needs a value";
            return false;
        }
        const std::string& value = args[i + 1];
        char* end = nullptr;
        bool good = false;
        if (name == "--address") {
            good = out.address.fromString(value);
        } else if (name == "--port") {
            unsigned long port = std::strtoul(value.c_str(), &end, 10);
            good = !value.empty() && *end == '\0' && port >= 1 && port <= 65535;
            out.port = static_cast<unsigned>(port);
        } else if (name == "--seconds") {
            out.seconds = std::strtod(value.c_str(), &end);
            good = !value.empty() && *end == '\0' && out.seconds >= 0 && out.seconds <= 3600;
        } else {
            problem = "unknown search option '" + name + "'";
            return false;
        }
        if (!good) {
            problem = "bad value '" + value + "' for " + name;
            return false;
        }
    }
    return true;
}

std::string typeName(std::uint16_t hardwareId) {
    kelmot::DeviceType type;
    if (type.setCode(hardwareId) && type.code() != kelmot::DeviceType::Unknown) return type.name();
    char text[24];
    std::snprintf(text, sizeof text, "unknown(0x%04X)", hardwareId);
    return text;
}

void takeAnswer(const kelmot::GatewaySearch::Answer& answer, std::set<kelmot::MacAddress>& seen) {
    const std::string sender = answer.sender.toString() + ":" + std::to_string(answer.senderPort);
    if (!answer.decoded) {
        kelmot::traceFormat(TraceChannel::Err,
                            "kelmotctl: refused a %zu-byte answer from %s (too short)\n",
                            answer.size, sender.c_str());
        return;
    }
    const kelmot::GatewayAnnouncement& gateway = answer.gateway;
    std::string line = gateway.mac.toString() + " " + typeName(gateway.hardwareId) + " " +
                       gateway.address.toString();
    if (!kelmot::GatewaySearch::accepted(gateway)) {
        kelmot::traceLine(TraceChannel::Err,
                          "kelmotctl: refused " + line + " (only DA7110 gateways are kept)");
        return;
    }
    if (seen.insert(gateway.mac).second) kelmot::traceLine(TraceChannel::Out, line);
}

} // namespace

int runSearchCommand(const std::vector<std::string>& args) {
    SearchSettings settings;
    std::string problem;
    if (!parseSettings(args, settings, problem)) return usageError(problem);

    const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(settings.seconds));
    kelmot::GatewaySearch search(settings.address, static_cast<std::uint16_t>(settings.port),
                                 duration);
    std::set<kelmot::MacAddress> seen;
    if (!search.run([&seen](const auto& answer) { takeAnswer(answer, seen); }, problem)) {
        kelmot::traceLine(TraceChannel::Err, "kelmotctl: " + problem);
        return 1;
    }
    return 0;
}

} // namespace kelmotctl
