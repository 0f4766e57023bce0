#pragma once
// How the fleet operations reach their gateways: the same port and time-outs for all.

#include <cstdint>

#include "protocol/GwCfgCG.h"
#include "protocol/GwEndpoint.h"

namespace kelmot {

/// The configuration port and the endpoint's time-outs shared by every gateway of a run.
struct GatewayAccess {
    std::uint16_t port = GwCfgCG::DefaultPort;
    int firstTimeoutMs = GwEndpoint::DefaultFirstTimeoutMs;
    int laterTimeoutMs = GwEndpoint::DefaultLaterTimeoutMs;

    /// Points a fresh client at the port and gives it the time-outs.
    void configure(GwCfgCG& client) const {
        client.setPort(port);
        client.setTimeouts(firstTimeoutMs, laterTimeoutMs);
    }
};

} // namespace kelmot
