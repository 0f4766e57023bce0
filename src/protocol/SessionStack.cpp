/*
 * Keeps up to Capacity hops in a fixed array; push copies a hop into the next slot, and pop closes
 * the top hop's socket and clears its slot for reuse.
 */
#include "protocol/SessionStack.h"

#include "platform/Socket.h"

namespace kelmot {

SessionStack::~SessionStack() {
    while (hopCount > 0)
        pop();
}

int SessionStack::push(const GatewayMessage& hop) {
    if (hopCount >= Capacity) return -1;
    hops[static_cast<std::size_t>(hopCount)] = hop;
    return ++hopCount;
}

int SessionStack::pop() {
    if (hopCount == 0) return 0;
    GatewayMessage& top = hops[static_cast<std::size_t>(hopCount - 1)];
    // A hop without a socket is only cleared.
    if (top.Socket != NoSocket) {
        Socket::shutdownBoth(top.Socket);
        Socket::close(top.Socket);
    }
    top.clear();
    return --hopCount;
}

GatewayMessage* SessionStack::getHop() {
    return hopCount > 0 ? &hops[static_cast<std::size_t>(hopCount - 1)] : nullptr;
}

} // namespace kelmot
