#include "ConfigService.h"

#include <chrono>
#include <cstdio>

#include "ConfigRequestHandler.h"
#include "Report.h"
#include "platform/Socket.h"
#include "protocol/Crc16.h"
#include "protocol/MessageCodec.h"

namespace gwemu {

using namespace kelmot;

namespace {

// Room for the largest package a slot takes; a request announcing more is refused.
constexpr std::int64_t MaxRequestSize = 64 * 1024 * 1024;
// After its answer a gateway reads only the tool's closing Status message, a header and a
// name; a client announcing more is cut off instead of being buffered.
constexpr std::int64_t MaxAfterAnswerSize = 4096;
// Connections one listener holds at once; beyond them a new connection is accepted and
// closed at once, so one client cannot take every descriptor from the other gateways.
constexpr int MaxConnectionsPerListener = 256;
constexpr int RequestSeconds = 120;
constexpr int AfterAnswerSeconds = 300;
constexpr auto DripPause = std::chrono::milliseconds(2);

std::int32_t sizeField(const std::string& bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 8; i < 12; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    return static_cast<std::int32_t>(value);
}

std::string words(const char* name) {
    std::string text = name;
    for (char& c : text)
        if (c == ' ') c = '-';
    return text;
}

std::string describe(const GatewayMessage& request, std::size_t payload) {
    char field[8];
    std::snprintf(field, sizeof field, "%04X", request.Field);
    return "class=" + std::to_string(request.Class) + ":" + words(className(request.Class)) +
           " function=" + std::to_string(request.Function) + ":" +
           words(functionName(request.Function)) + " field=0x" + field + " name=\"" +
           request.FileName + "\" payload=" + std::to_string(payload);
}

} // namespace

struct ConfigService::Connection {
    enum class Phase { Request, Answered, Silent };
    int fd = -1;
    int listenerFd = -1;
    Gateway* gateway = nullptr;
    int hop = 0;
    Endpoint local;
    Endpoint peer;
    Phase phase = Phase::Request;
    std::uint64_t serial = 0; ///< tells this connection from a later one on the same fd
    std::string in;
    std::string out;
    bool drip = false;
    bool closeAfterSend = false;
    std::uint64_t idleTimer = 0;
    std::uint64_t dripTimer = 0;
    std::int64_t reserved = 0; ///< budget held for the request being received
};

ConfigService::ConfigService(EventLoop& loop, std::vector<std::unique_ptr<Gateway>>& gateways)
    : loop(loop), gateways(gateways) {}

ConfigService::~ConfigService() {
    while (!connections.empty())
        close(connections.begin()->first);
    for (auto& listener : listeners) {
        loop.unwatch(listener.first);
        closeFd(listener.first);
    }
    for (int fd : reservedPorts)
        closeFd(fd);
}

bool ConfigService::start(std::uint16_t port, std::string& error) {
    for (auto& gateway : gateways) {
        if (!listen(*gateway, 0, port, error)) return false;
        const FaultSpec& fault = gateway->fault();
        if (fault.kind == FaultKind::Redirect) {
            for (int hop = 1; hop <= fault.argument; ++hop)
                if (!listen(*gateway, hop, 0, error)) return false;
        }
        if (fault.kind == FaultKind::RedirectRefused) {
            // Bound but never listening: connections are refused and no one else takes it.
            Endpoint at{gateway->address(), 0};
            int fd = openClosedTcpPort(at, error);
            if (fd < 0) return false;
            reservedPorts.push_back(fd);
            at.port = boundPort(fd);
            hops[gateway.get()].push_back(at);
            report("refusing redirect-target " + at.toString() + " " + gateway->macText());
        }
    }
    return true;
}

bool ConfigService::listen(Gateway& gateway, int hop, std::uint16_t port, std::string& error) {
    Endpoint at{gateway.address(), port};
    int fd = openTcpListener(at, error);
    if (fd < 0) return false;
    at.port = boundPort(fd);
    Listener& listener = listeners[fd];
    listener.gateway = &gateway;
    listener.hop = hop;
    listener.at = at;
    listener.acceptor = std::make_unique<Acceptor>(loop, fd,
                                                   std::string(hop == 0 ? "config " : "redirect ") +
                                                       at.toString() + " " + gateway.macText());
    if (hop > 0) hops[&gateway].push_back(at);
    report(std::string("listening ") + (hop == 0 ? "config " : "redirect ") + at.toString() + " " +
           gateway.macText());
    loop.watch(fd, POLLIN, [this, fd](short) { accept(fd); });
    return true;
}

void ConfigService::accept(int listenerFd) {
    Listener& listener = listeners[listenerFd];
    for (int i = 0; i < 16; ++i) {
        auto connection = std::make_unique<Connection>();
        connection->fd = listener.acceptor->accept(connection->peer);
        if (connection->fd < 0) return;
        if (listener.open >= MaxConnectionsPerListener) {
            refuse(connection->fd, listener, connection->peer);
            continue;
        }
        ++listener.open;
        connection->listenerFd = listenerFd;
        connection->gateway = listener.gateway;
        connection->hop = listener.hop;
        connection->local = listener.at;
        connection->drip = listener.gateway->fault().kind == FaultKind::Drip;
        connection->serial = ++connectionSerial;
        int fd = connection->fd;
        Connection& ref = *connection;
        connections[fd] = std::move(connection);
        armIdleTimer(ref, RequestSeconds);
        loop.watch(fd, POLLIN, [this, fd](short revents) {
            auto found = connections.find(fd);
            if (found == connections.end()) return;
            if (revents & POLLOUT) pumpOutput(*found->second);
            if (connections.count(fd) && (revents & (POLLIN | POLLHUP | POLLERR)))
                onReadable(*found->second);
        });
    }
}

void ConfigService::refuse(int fd, const Listener& listener, const Endpoint& peer) {
    report("refused " + listener.gateway->macText() + " " + listener.at.toString() +
           " connection from " + peer.toString() + ": " +
           std::to_string(MaxConnectionsPerListener) + " connections open");
    closeFd(fd);
}

std::string ConfigService::header(const Connection& connection) const {
    return connection.gateway->macText() + " " + connection.local.toString();
}

void ConfigService::armIdleTimer(Connection& connection, int seconds) {
    if (connection.idleTimer) loop.cancelTimer(connection.idleTimer);
    int fd = connection.fd;
    connection.idleTimer = loop.after(std::chrono::seconds(seconds), [this, fd] {
        auto found = connections.find(fd);
        if (found == connections.end()) return;
        found->second->idleTimer = 0;
        report("idle " + header(*found->second) + " connection from " +
               found->second->peer.toString() + " closed");
        close(fd);
    });
}

void ConfigService::onReadable(Connection& connection) {
    char buffer[65536];
    long got = Socket::receive(connection.fd, buffer, sizeof buffer);
    if (got < 0 && wouldBlock()) return;
    if (got <= 0) {
        // Whoever waits on a silent gateway can see that the tool let go of it.
        if (connection.phase == Connection::Phase::Silent)
            report("closed-by-tool " + header(connection));
        close(connection.fd);
        return;
    }
    connection.in.append(buffer, static_cast<std::size_t>(got));
    int fd = connection.fd;
    if (connection.phase == Connection::Phase::Request) {
        // Answering may close the connection (a fault, a failed send).
        bool taken = takeRequest(connection);
        if (!taken || !connections.count(fd)) return;
    }
    // A silent gateway never answers but still shows the status the tool gives up with.
    takeToolMessages(connection);
}

// Takes a complete request off the input; false while it is still incomplete or when the
// connection was closed.
bool ConfigService::takeRequest(Connection& connection) {
    int fd = connection.fd;
    std::string& in = connection.in;
    if (in.size() < 12) return false;
    std::int64_t size = sizeField(in);
    std::size_t total = static_cast<std::size_t>(size) + 34;
    const bool outOfRange = size < 1 || size > MaxRequestSize;
    if (outOfRange || !reserve(connection, static_cast<std::int64_t>(total))) {
        int code = size < 1 ? GwStatus::BadFormat : GwStatus::NoRoom;
        std::string why;
        if (!outOfRange)
            why = " (unfinished requests hold " + std::to_string(reservedBytes) + " of " +
                  std::to_string(requestBudget) + " bytes)";
        report("request " + header(connection) + " announcing " + std::to_string(size) +
               " bytes -> status " + std::to_string(code) + why);
        GatewayMessage refusal;
        refusal.Source = GwSource::Status;
        refusal.Status = static_cast<std::uint16_t>(code);
        connection.phase = Connection::Phase::Answered;
        in.clear();
        in.shrink_to_fit();
        send(connection, encode(refusal, ""), true);
        return false;
    }
    if (in.size() < total) return false;
    std::string message = in.substr(0, total);
    in.erase(0, total);
    // What follows is at most a closing status: give back the room the request took.
    in.shrink_to_fit();
    release(connection);
    connection.phase = Connection::Phase::Answered;

    GatewayMessage request;
    std::size_t offset = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
    int decoded = decodeHeader(request, bytes, total - 2, offset);
    std::uint16_t crc = crc16(bytes, total - 2);
    std::uint16_t received = static_cast<std::uint16_t>((bytes[total - 2] << 8) | bytes[total - 1]);
    std::string payload = offset < total - 2 ? message.substr(offset, total - 2 - offset) : "";
    if (decoded != 0 || crc != received) {
        int code = decoded != 0 ? decoded : GwStatus::CrcMismatch;
        report("request " + header(connection) + " " + describe(request, payload.size()) +
               " -> status " + std::to_string(code) + " (" + statusName(code) + ")");
        GatewayMessage refusal = request;
        refusal.Source = GwSource::Status;
        refusal.Status = static_cast<std::uint16_t>(code);
        send(connection, encode(refusal, ""), false);
        return true;
    }
    answer(connection, request, payload);
    return connections.count(fd) > 0;
}

void ConfigService::answer(Connection& connection, const GatewayMessage& request,
                           const std::string& payload) {
    const FaultSpec& fault = connection.gateway->fault();
    std::string line = "request " + header(connection) + " " + describe(request, payload.size());
    if (fault.kind == FaultKind::Silent) {
        connection.phase = Connection::Phase::Silent;
        if (connection.idleTimer) loop.cancelTimer(connection.idleTimer);
        connection.idleTimer = 0;
        report(line + " -> silence");
        return;
    }
    std::string what;
    bool endsExchange = false;
    std::string bytes = answerBytes(connection, request, payload, what, endsExchange);
    // After status 0 the tool sends nothing more on this hop; any other answer is followed
    // by the tool's own status.
    bool closeAfter = endsExchange;
    if (fault.kind == FaultKind::BadCrc) {
        bytes.back() = static_cast<char>(bytes.back() ^ 0xFF);
        // The tool answers a spoiled status with its own: stay on the line to show it.
        closeAfter = false;
        what += ", bad CRC";
    } else if (fault.kind == FaultKind::CloseMidMessage) {
        bytes.resize(bytes.size() / 2);
        closeAfter = true;
        what += ", closed after " + std::to_string(bytes.size()) + " bytes";
    } else if (fault.kind == FaultKind::Drip) {
        what += ", one byte per segment";
    }
    report(line + " -> " + what);
    if (answerDelayMs <= 0) {
        send(connection, bytes, closeAfter);
        return;
    }
    const int fd = connection.fd;
    const std::uint64_t serial = connection.serial;
    loop.after(std::chrono::milliseconds(answerDelayMs), [this, fd, serial, bytes, closeAfter] {
        // The tool may have given up and the fd gone to another connection meanwhile.
        auto found = connections.find(fd);
        if (found != connections.end() && found->second->serial == serial)
            send(*found->second, bytes, closeAfter);
    });
}

std::string ConfigService::answerBytes(Connection& connection, const GatewayMessage& request,
                                       const std::string& payload, std::string& what,
                                       bool& endsExchange) {
    const FaultSpec& fault = connection.gateway->fault();
    GatewayMessage reply = request;
    reply.Status = 0;
    bool redirect = (fault.kind == FaultKind::Redirect && connection.hop < fault.argument) ||
                    (fault.kind == FaultKind::RedirectRefused && connection.hop == 0);
    if (redirect) {
        // The tool hands its payload only to the gateway it addressed and follows a redirect
        // with a Get Data of the same item, so an update or a reboot takes effect here, before
        // the tool is sent on; a refused one is answered with its status instead.
        std::string taken;
        if (connection.hop == 0 && request.Function != GwFunction::GetData) {
            ConfigAnswer change =
                ConfigRequestHandler::answer(*connection.gateway, request, payload);
            if (change.isData || change.status != GwStatus::NoError)
                return messageFor(reply, change, what, endsExchange);
            taken = change.summary + ", then ";
        }
        const Endpoint& next = hops[connection.gateway][static_cast<std::size_t>(connection.hop)];
        // Put Data makes the tool forward the same item as a Get Data request to the target.
        reply.Source = GwSource::Indirect;
        reply.Function = GwFunction::PutData;
        reply.Address = next.address;
        reply.Port = next.port;
        what = taken + "redirect to " + next.toString();
        return encode(reply, "");
    }
    if (fault.kind == FaultKind::Status) {
        reply.Source = GwSource::Status;
        reply.Status = static_cast<std::uint16_t>(fault.argument);
        endsExchange = fault.argument == GwStatus::NoError;
        what = "status " + std::to_string(fault.argument) + " (" + statusName(fault.argument) + ")";
        return encode(reply, "");
    }
    return messageFor(reply, ConfigRequestHandler::answer(*connection.gateway, request, payload),
                      what, endsExchange);
}

std::string ConfigService::messageFor(GatewayMessage reply, const ConfigAnswer& answer,
                                      std::string& what, bool& endsExchange) {
    if (answer.isData) {
        reply.Source = GwSource::Direct;
        reply.Function = GwFunction::PutData;
        what = "data " + std::to_string(answer.payload.size()) + " bytes (" + answer.summary + ")";
        return encode(reply, answer.payload);
    }
    reply.Source = GwSource::Status;
    reply.Status = static_cast<std::uint16_t>(answer.status);
    endsExchange = answer.status == GwStatus::NoError;
    what = "status " + std::to_string(answer.status) + " (" + statusName(answer.status) +
           "): " + answer.summary;
    return encode(reply, "");
}

// After its answer the gateway reads what the tool sends back: a Status message at the end
// of the exchange, on every hop of a redirect chain.
void ConfigService::takeToolMessages(Connection& connection) {
    std::string& in = connection.in;
    while (in.size() >= 12) {
        std::int64_t size = sizeField(in);
        if (size < 1 || size > MaxAfterAnswerSize) {
            report("message-from-tool " + header(connection) + " announcing " +
                   std::to_string(size) + " bytes after the answer: connection closed");
            close(connection.fd);
            return;
        }
        std::size_t total = static_cast<std::size_t>(size) + 34;
        if (in.size() < total) return;
        GatewayMessage message;
        std::size_t offset = 0;
        decodeHeader(message, reinterpret_cast<const std::uint8_t*>(in.data()), total - 2, offset);
        in.erase(0, total);
        if (message.Source == GwSource::Status)
            report("status-from-tool " + header(connection) + " " + std::to_string(message.Status) +
                   " (" + statusName(message.Status) + ")");
        else
            report("message-from-tool " + header(connection) + " " + describe(message, 0));
    }
}

void ConfigService::send(Connection& connection, std::string bytes, bool closeAfter) {
    connection.out += bytes;
    connection.closeAfterSend = closeAfter;
    armIdleTimer(connection, AfterAnswerSeconds);
    pumpOutput(connection);
}

void ConfigService::pumpOutput(Connection& connection) {
    int fd = connection.fd;
    if (connection.dripTimer) return;
    while (!connection.out.empty()) {
        std::size_t chunk = connection.drip ? 1 : connection.out.size();
        long sent = Socket::send(fd, connection.out.data(), chunk);
        if (sent < 0 && wouldBlock()) break;
        if (sent <= 0) {
            close(fd);
            return;
        }
        connection.out.erase(0, static_cast<std::size_t>(sent));
        if (connection.drip && !connection.out.empty()) {
            connection.dripTimer = loop.after(DripPause, [this, fd] {
                auto found = connections.find(fd);
                if (found == connections.end()) return;
                found->second->dripTimer = 0;
                pumpOutput(*found->second);
            });
            return;
        }
    }
    if (connection.out.empty() && connection.closeAfterSend) {
        close(fd);
        return;
    }
    loop.setEvents(fd, connection.out.empty() ? POLLIN : POLLIN | POLLOUT);
}

// Holds room for a whole request of `bytes` against the budget of every connection, once
// per request: counting what was announced rather than what arrived so far keeps the
// bound whatever pace the clients send at.
bool ConfigService::reserve(Connection& connection, std::int64_t bytes) {
    if (connection.reserved > 0) return true;
    if (bytes > requestBudget - reservedBytes) return false;
    connection.reserved = bytes;
    reservedBytes += bytes;
    // One read past the request fits too, so the buffer never doubles on the way.
    connection.in.reserve(static_cast<std::size_t>(bytes) + 65536);
    return true;
}

void ConfigService::release(Connection& connection) {
    reservedBytes -= connection.reserved;
    connection.reserved = 0;
}

void ConfigService::close(int fd) {
    auto found = connections.find(fd);
    if (found == connections.end()) return;
    release(*found->second);
    if (found->second->idleTimer) loop.cancelTimer(found->second->idleTimer);
    if (found->second->dripTimer) loop.cancelTimer(found->second->dripTimer);
    loop.unwatch(fd);
    auto listener = listeners.find(found->second->listenerFd);
    if (listener != listeners.end()) --listener->second.open;
    connections.erase(found);
    closeFd(fd);
}

std::string ConfigService::encode(GatewayMessage message, const std::string& payload) {
    // The gateway signs its messages with its own name in the identity field.
    static const char identity[] = "kelmot-gwemu";
    message.ID.fill(0);
    for (std::size_t i = 0; i + 1 < sizeof identity; ++i)
        message.ID[i] = static_cast<std::uint8_t>(identity[i]);
    std::uint8_t head[FixedHeaderLength + GatewayMessage::MaxFileName + 8];
    std::size_t written = 0;
    encodeHeader(message, static_cast<std::int64_t>(payload.size()), head, sizeof head, written);
    std::string bytes(reinterpret_cast<const char*>(head), written);
    bool carriesPayload =
        message.Source == GwSource::Direct &&
        (message.Function == GwFunction::PutData || message.Function == GwFunction::Update);
    if (carriesPayload) bytes += payload;
    std::uint16_t crc = crc16(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    bytes.push_back(static_cast<char>(crc >> 8));
    bytes.push_back(static_cast<char>(crc & 0xFF));
    return bytes;
}

} // namespace gwemu
