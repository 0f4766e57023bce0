#pragma once
// How work reaches a gateway: the TCP port of the configuration service, the time-outs of
// each wait, the deadline of each whole exchange, where payload files go and the token
// that cancels it. Whoever runs gateway
// work (the window, a fleet run, kelmotctl) owns one and hands it down; a worker takes
// its own copy.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/CancelToken.h"
#include "platform/TemporaryFiles.h"
#include "protocol/GwCfgCG.h"
#include "protocol/GwEndpoint.h"

namespace kelmot {

/// A value: copies share the cancel token, nothing else.
class GatewayLink {
public:
    void setPort(std::uint16_t value) { gatewayPort = value; }
    std::uint16_t port() const { return gatewayPort; }
    /// Time-outs of the first chunk of a message (also each send and the connect) and of
    /// later chunks.
    void setTimeouts(int firstMs, int laterMs);
    int firstTimeoutMs() const { return firstTimeout; }
    int laterTimeoutMs() const { return laterTimeout; }
    /// How long one whole exchange may take, connect, sends, every chunk and every redirect
    /// hop together; unless set (or set to 0 again), ten times the first-chunk time-out in
    /// force, so that a gateway trickling a byte per time-out cannot hold it for ever.
    void setDeadline(int ms) { deadline = ms > 0 ? ms : 0; }
    int deadlineMs() const;
    static constexpr int DefaultDeadlineFactor = 10;
    /// Where payload streams make temporary files ($TMPDIR, else /tmp, unless set).
    void setTempDirectory(const std::string& directory) { tempDir = directory; }
    const std::string& tempDirectory() const { return tempDir; }

    /// The token every exchange of this link watches; none unless set.
    void setCancelToken(std::shared_ptr<CancelToken> token) { cancel = std::move(token); }
    const std::shared_ptr<CancelToken>& cancelToken() const { return cancel; }
    /// A copy that watches a fresh token of its own, returned in `token`.
    GatewayLink cancellable(std::shared_ptr<CancelToken>& token) const;

    /// Gives a fresh client this link's port, time-outs, deadline, directory and token.
    void configure(GwCfgCG& client) const;
    /// A fresh configuration client for one action.
    std::unique_ptr<GwCfgCG> makeClient() const;

private:
    std::uint16_t gatewayPort = GwCfgCG::DefaultPort;
    int firstTimeout = GwEndpoint::DefaultFirstTimeoutMs;
    int laterTimeout = GwEndpoint::DefaultLaterTimeoutMs;
    int deadline = 0; ///< 0: the default that follows the first-chunk time-out
    std::string tempDir = defaultTemporaryDirectory();
    std::shared_ptr<CancelToken> cancel;
};

} // namespace kelmot
