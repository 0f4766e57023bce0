#include "SearchCommand.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "Usage.h"
#include "discovery/DiscoveryDatagram.h"
#include "model/ValueTypes.h"
#include "platform/Socket.h"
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

int openSearchSocket() {
    kelmot::SocketHandle socket = kelmot::Socket::create(false);
    if (socket == kelmot::NoSocket) return kelmot::NoSocket;
    // A failed broadcast option only matters for a broadcast address, where sendTo says so.
    kelmot::Socket::setBroadcast(socket, true);
    if (kelmot::Socket::bind(socket, 0, 0) != 0) {
        kelmot::Socket::close(socket);
        return kelmot::NoSocket;
    }
    return socket;
}

std::string typeName(std::uint16_t hardwareId) {
    kelmot::DeviceType type;
    if (type.setCode(hardwareId) && type.code() != kelmot::DeviceType::Unknown) return type.name();
    char text[24];
    std::snprintf(text, sizeof text, "unknown(0x%04X)", hardwareId);
    return text;
}

// Same rule as the session: only DA7110 gateways with a MAC address are kept.
bool accepted(const kelmot::GatewayAnnouncement& gateway) {
    return gateway.hardwareId == kelmot::DeviceType::DA7110 && !gateway.mac.isZero();
}

void takeAnswer(const std::uint8_t* bytes, std::size_t size, const std::string& sender,
                std::set<kelmot::MacAddress>& seen) {
    kelmot::GatewayAnnouncement gateway;
    if (!kelmot::DiscoveryDatagram::decodeAnswer(bytes, size, gateway)) {
        kelmot::traceFormat(TraceChannel::Err,
                            "kelmotctl: refused a %zu-byte answer from %s (too short)\n", size,
                            sender.c_str());
        return;
    }
    std::string line = gateway.mac.toString() + " " + typeName(gateway.hardwareId) + " " +
                       gateway.address.toString();
    if (!accepted(gateway)) {
        kelmot::traceLine(TraceChannel::Err,
                          "kelmotctl: refused " + line + " (only DA7110 gateways are kept)");
        return;
    }
    if (seen.insert(gateway.mac).second) kelmot::traceLine(TraceChannel::Out, line);
}

} // namespace

int runSearchCommand(const std::vector<std::string>& args) {
    namespace Socket = kelmot::Socket;
    SearchSettings settings;
    std::string problem;
    if (!parseSettings(args, settings, problem)) return usageError(problem);

    kelmot::SocketHandle socket = openSearchSocket();
    if (socket == kelmot::NoSocket) {
        kelmot::traceLine(TraceChannel::Err, "kelmotctl: cannot open the search socket: " +
                                                 Socket::errorText(Socket::lastError()));
        return 1;
    }
    auto request = kelmot::DiscoveryDatagram::request();
    if (Socket::sendTo(socket, request.data(), request.size(), settings.address.hostOrder(),
                       static_cast<std::uint16_t>(settings.port)) < 0) {
        kelmot::traceLine(TraceChannel::Err, "kelmotctl: cannot send the search request: " +
                                                 Socket::errorText(Socket::lastError()));
        Socket::close(socket);
        return 1;
    }

    std::set<kelmot::MacAddress> seen;
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(settings.seconds));
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (Socket::waitReadable(socket, static_cast<int>(left.count())) <= 0) continue;
        // Room beyond 24 bytes, so a longer answer is seen whole and read from its start.
        std::uint8_t buffer[512];
        std::uint32_t address = 0;
        std::uint16_t port = 0;
        long got = Socket::receiveFrom(socket, buffer, sizeof buffer, &address, &port);
        if (got <= 0) continue;
        std::string sender =
            kelmot::Ipv4Address::fromHostOrder(address).toString() + ":" + std::to_string(port);
        takeAnswer(buffer, static_cast<std::size_t>(got), sender, seen);
    }
    Socket::close(socket);
    return 0;
}

} // namespace kelmotctl
