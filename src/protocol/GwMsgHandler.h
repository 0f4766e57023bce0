#pragma once

#include <cstdint>
#include <limits>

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
    /// The most payload bytes a data answer to the Get Data `request` may carry; the
    /// endpoint refuses a larger announcement with 9 before reading it. Unbounded unless a
    /// handler says otherwise.
    virtual std::int64_t answerLimit(const GatewayMessage& request) const {
        (void)request;
        return std::numeric_limits<std::int32_t>::max();
    }
};

} // namespace kelmot
