#pragma once

#include <array>

#include "protocol/GatewayMessage.h"

namespace kelmot {

/// The open connections (hops) of one exchange, newest on top. The stack owns the hops'
/// sockets: popping a hop, or destroying the stack, shuts its connection down and closes it.
class SessionStack {
public:
    static constexpr int Capacity = 3;

    SessionStack() = default;
    ~SessionStack();
    SessionStack(const SessionStack&) = delete;
    SessionStack& operator=(const SessionStack&) = delete;

    /// Copies the hop on top; returns the new count, or -1 when the stack is full.
    int push(const GatewayMessage& hop);
    /// Closes the top hop's connection and removes it; returns the new count (0 when empty).
    int pop();
    /// The top hop, or nullptr when the stack is empty.
    GatewayMessage* getHop();
    int count() const { return hopCount; }

private:
    std::array<GatewayMessage, Capacity> hops;
    int hopCount = 0;
};

} // namespace kelmot
