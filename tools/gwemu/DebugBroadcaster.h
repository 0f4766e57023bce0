#pragma once
// The gateways' debug broadcasts: every interval each gateway sends one datagram of text
// followed by the XOR of its bytes, from its own address to the listener.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "Net.h"

namespace gwemu {

class DebugBroadcaster {
public:
    /// One sender: its address and the text of its next message.
    struct Sender {
        std::uint32_t address;
        std::function<std::string()> nextText;
    };

    DebugBroadcaster(EventLoop& loop, std::vector<Sender> senders, Endpoint to,
                     double intervalSeconds, bool garbled);
    ~DebugBroadcaster();
    DebugBroadcaster(const DebugBroadcaster&) = delete;
    DebugBroadcaster& operator=(const DebugBroadcaster&) = delete;

    /// Opens the socket and starts the timer; false with `error` when no socket.
    bool start(std::string& error);

    /// The datagram for a text: the text and its XOR checksum byte.
    static std::string datagram(const std::string& text);

private:
    void tick();
    void send(std::uint32_t from, const std::string& bytes);

    EventLoop& loop;
    std::vector<Sender> senders;
    Endpoint to;
    double interval;
    bool garbled;
    int fd = -1;
    std::uint64_t timer = 0;
    std::uint64_t sent = 0;
};

} // namespace gwemu
