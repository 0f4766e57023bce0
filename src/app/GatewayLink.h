#pragma once
// How the window reaches gateways: one TCP port for every exchange (6051, or
// `kelmot --gateway-port`) and the time-outs of each wait. Every page and command makes
// its per-action client here, so the settings hold everywhere.

#include <cstdint>
#include <memory>

#include "protocol/GwCfgCG.h"

namespace kelmot {

class GatewayLink {
public:
    /// The program's link.
    static GatewayLink& current();

    void setPort(std::uint16_t value) { gatewayPort = value; }
    std::uint16_t port() const { return gatewayPort; }
    /// Time-outs of the first chunk of a message (and each send) and of later chunks.
    void setTimeouts(int firstMs, int laterMs);
    int firstTimeoutMs() const { return firstTimeout; }
    int laterTimeoutMs() const { return laterTimeout; }

    /// A fresh configuration client for one action, with this port and these time-outs.
    std::unique_ptr<GwCfgCG> makeClient() const;

private:
    std::uint16_t gatewayPort = GwCfgCG::DefaultPort;
    int firstTimeout = GwEndpoint::DefaultFirstTimeoutMs;
    int laterTimeout = GwEndpoint::DefaultLaterTimeoutMs;
};

} // namespace kelmot
