#include "gateway/GatewayLink.h"

namespace kelmot {

void GatewayLink::setTimeouts(int firstMs, int laterMs) {
    firstTimeout = firstMs;
    laterTimeout = laterMs;
}

GatewayLink GatewayLink::cancellable(std::shared_ptr<CancelToken>& token) const {
    token = std::make_shared<CancelToken>();
    GatewayLink copy(*this);
    copy.cancel = token;
    return copy;
}

void GatewayLink::configure(GwCfgCG& client) const {
    client.setPort(gatewayPort);
    client.setTimeouts(firstTimeout, laterTimeout);
    client.setTempDirectory(tempDir);
    client.setCancelToken(cancel);
}

std::unique_ptr<GwCfgCG> GatewayLink::makeClient() const {
    auto client = std::make_unique<GwCfgCG>();
    configure(*client);
    return client;
}

} // namespace kelmot
