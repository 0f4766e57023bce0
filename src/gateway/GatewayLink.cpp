/*
 * Holds the settings of gateway exchanges and stamps them on each fresh client. The deadline is
 * worked out when a client is configured, so a client made later sees the link's settings as they
 * are then.
 */
#include "gateway/GatewayLink.h"

#include <algorithm>
#include <limits>

namespace kelmot {

void GatewayLink::setTimeouts(int firstMs, int laterMs) {
    firstTimeout = firstMs;
    laterTimeout = laterMs;
}

int GatewayLink::deadlineMs() const {
    if (deadline > 0) return deadline;
    // For example, a first time-out of 120000 ms with no deadline set gives 1200000 ms. The 64-bit
    // product and the clamp keep large time-outs from overflowing, and a time-out of 0 or below
    // counts as 1 ms.
    const std::int64_t ms = std::int64_t{DefaultDeadlineFactor} * std::max(firstTimeout, 1);
    return static_cast<int>(std::min<std::int64_t>(ms, std::numeric_limits<int>::max()));
}

// The original keeps its own token; cancelling the new token stops only work done through the copy
// and copies made from it.
GatewayLink GatewayLink::cancellable(std::shared_ptr<CancelToken>& token) const {
    token = std::make_shared<CancelToken>();
    GatewayLink copy(*this);
    copy.cancel = token;
    return copy;
}

void GatewayLink::configure(GwCfgCG& client) const {
    client.setPort(gatewayPort);
    client.setTimeouts(firstTimeout, laterTimeout);
    client.setDeadline(deadlineMs());
    client.setTempDirectory(tempDir);
    client.setCancelToken(cancel);
}

std::unique_ptr<GwCfgCG> GatewayLink::makeClient() const {
    auto client = std::make_unique<GwCfgCG>();
    configure(*client);
    return client;
}

} // namespace kelmot
