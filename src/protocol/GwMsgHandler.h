#pragma once

#include "protocol/GatewayMessage.h"
#include "protocol/TransferStream.h"

namespace kelmot {

/// Processes the `Direct` messages of the classes it is registered for with a `GwEndpoint`.
class GwMsgHandler {
public:
    virtual ~GwMsgHandler() = default;

    /// Handles a received message and its payload, filling `response`; returns a status
    /// code. 0 with a response that is not a `Status` message sends the response and goes
    /// on; anything else ends the exchange with the result.
    virtual int processMsg(GatewayMessage& message, GatewayMessage& response,
                           TransferStream& stream) = 0;
    /// 0 when the message can be processed, otherwise the status code that says why not.
    virtual int testProcessMsg(const GatewayMessage& message) = 0;
};

} // namespace kelmot
