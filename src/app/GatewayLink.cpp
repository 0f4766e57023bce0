/*
 * Keeps one program-wide port and pair of time-outs, and stamps them onto each new configuration
 * client.
 */
#include "app/GatewayLink.h"

namespace kelmot {

GatewayLink& GatewayLink::current() {
    // A function-local static, built on the first call and shared by every caller.
    static GatewayLink link;
    return link;
}

void GatewayLink::setTimeouts(int firstMs, int laterMs) {
    firstTimeout = firstMs;
    laterTimeout = laterMs;
}

std::unique_ptr<GwCfgCG> GatewayLink::makeClient() const {
    auto client = std::make_unique<GwCfgCG>();
    client->setPort(gatewayPort);
    client->setTimeouts(firstTimeout, laterTimeout);
    return client;
}

} // namespace kelmot
