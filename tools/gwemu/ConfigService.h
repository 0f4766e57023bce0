#pragma once
// The configuration service of every gateway: one listener per gateway (and one per
// redirect hop), a connection state machine per client, and the faults a gateway can be
// given.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "Gateway.h"
#include "Net.h"
#include "protocol/GatewayMessage.h"

namespace gwemu {

struct ConfigAnswer;

class ConfigService {
public:
    ConfigService(EventLoop& loop, std::vector<std::unique_ptr<Gateway>>& gateways);
    ~ConfigService();
    ConfigService(const ConfigService&) = delete;
    ConfigService& operator=(const ConfigService&) = delete;

    /// Binds each gateway's service on `port` of its own address (0: the system chooses),
    /// plus the ports its fault needs; reports each. False with `error` on failure.
    bool start(std::uint16_t port, std::string& error);

    /// Makes every answer wait `ms` milliseconds before it goes out (0: none).
    void setAnswerDelay(int ms) { answerDelayMs = ms; }
    /// The bytes all unfinished requests together may hold; a request announcing more than
    /// is left gets status 12.
    void setRequestBudget(std::int64_t bytes) { requestBudget = bytes; }

    /// The default of setRequestBudget: 256 MiB.
    static constexpr std::int64_t DefaultRequestBudget = 256ll * 1024 * 1024;

    /// A whole message: header, name, trailer, payload (Put Data and Update only) and CRC.
    static std::string encode(kelmot::GatewayMessage message, const std::string& payload);

private:
    struct Listener {
        Gateway* gateway = nullptr;
        int hop = 0; ///< 0 for the gateway's own port, 1.. for the ports of a redirect chain
        Endpoint at;
        std::unique_ptr<Acceptor> acceptor;
        int open = 0; ///< connections accepted here and not yet closed
    };
    struct Connection;

    bool listen(Gateway& gateway, int hop, std::uint16_t port, std::string& error);
    void accept(int listenerFd);
    void refuse(int fd, const Listener& listener, const Endpoint& peer);
    void onReadable(Connection& connection);
    bool takeRequest(Connection& connection);
    void answer(Connection& connection, const kelmot::GatewayMessage& request,
                const std::string& payload);
    void takeToolMessages(Connection& connection);
    std::string answerBytes(Connection& connection, const kelmot::GatewayMessage& request,
                            const std::string& payload, std::string& what, bool& endsExchange);
    /// The message that carries a handled request's answer: its data or its status.
    static std::string messageFor(kelmot::GatewayMessage reply, const ConfigAnswer& answer,
                                  std::string& what, bool& endsExchange);
    void send(Connection& connection, std::string bytes, bool closeAfter);
    void pumpOutput(Connection& connection);
    void armIdleTimer(Connection& connection, int seconds);
    bool reserve(Connection& connection, std::int64_t bytes);
    void release(Connection& connection);
    void close(int fd);
    std::string header(const Connection& connection) const;

    EventLoop& loop;
    std::vector<std::unique_ptr<Gateway>>& gateways;
    std::map<int, Listener> listeners;
    std::map<int, std::unique_ptr<Connection>> connections;
    std::map<Gateway*, std::vector<Endpoint>> hops; ///< redirect targets by hop number - 1
    std::vector<int> reservedPorts;
    int answerDelayMs = 0;
    std::int64_t requestBudget = DefaultRequestBudget;
    std::int64_t reservedBytes = 0; ///< held for the unfinished requests of every connection
    std::uint64_t connectionSerial = 0;
};

} // namespace gwemu
