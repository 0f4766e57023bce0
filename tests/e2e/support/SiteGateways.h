#pragma once
// Emulated gateways of one site: consecutive addresses from a base, all on one
// configuration port (a session holds addresses only, so every gateway of a site listens on
// the same port), with their state kept in files.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/ValueTypes.h"
#include "platform/Socket.h"
#include "support/Emulator.h"

namespace kelmot::e2e {

/// The address `offset` after `base`.
inline Ipv4Address addressAfter(const std::string& base, int offset) {
    Ipv4Address address;
    address.fromString(base);
    return Ipv4Address::fromHostOrder(address.hostOrder() + static_cast<std::uint32_t>(offset));
}

/// A TCP port that is free on `at` right now.
inline int freePort(const Ipv4Address& at) {
    SocketHandle probe = Socket::create(true);
    int port = 0;
    if (probe != NoSocket && Socket::bind(probe, at.hostOrder(), 0) == 0)
        port = Socket::localPort(probe);
    if (probe != NoSocket) Socket::close(probe);
    return port;
}

/// The folder of a gateway's kept state: its MAC address with dashes for colons.
inline std::string stateDirName(std::string mac) {
    for (char& c : mac)
        if (c == ':') c = '-';
    return mac;
}

/// Starts `gateways` gateways from `base` on one port, their state under `stateDir`; the
/// port in `port`. Another program may take the probed port before the emulator binds it,
/// so it tries again; check ok() on what it returns.
inline std::unique_ptr<Emulator> startSite(const std::string& base, int gateways,
                                           const std::string& stateDir,
                                           const std::vector<std::string>& extra, int& port) {
    std::unique_ptr<Emulator> emulator;
    for (int attempt = 0; attempt < 3 && !(emulator && emulator->ok()); ++attempt) {
        port = freePort(addressAfter(base, 0));
        std::vector<std::string> args = {"--gateways",       std::to_string(gateways),
                                         "--base-address",   base,
                                         "--config-port",    std::to_string(port),
                                         "--discovery-port", "0",
                                         "--state",          stateDir};
        args.insert(args.end(), extra.begin(), extra.end());
        emulator = std::make_unique<Emulator>(args);
    }
    return emulator;
}

} // namespace kelmot::e2e
