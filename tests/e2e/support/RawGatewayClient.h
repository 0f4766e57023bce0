#pragma once
// The tool's side of the configuration protocol at the byte level, built on the core's
// message encoding and CRC, so tests can send exactly what they mean and see every byte
// of the answer.

#include <cstdint>
#include <string>

#include "model/ValueTypes.h"
#include "protocol/Crc16.h"
#include "protocol/GatewayMessage.h"
#include "protocol/MessageCodec.h"
#include "support/Loopback.h"

namespace kelmot::e2e {

/// One message read from the gateway.
struct Reply {
    bool complete = false; ///< the whole message (Size + 34 bytes) arrived
    bool closed = false;   ///< the gateway closed the connection
    bool crcOk = false;
    int receives = 0; ///< how many receive calls it took
    std::string raw;
    GatewayMessage message;
    std::string payload;
};

/// A whole request: header, name, trailer, payload when the function carries one, CRC.
inline std::string encodeRequest(GatewayMessage message, const std::string& payload,
                                 bool spoilCrc = false) {
    static const char identity[] = "gwCfgServer";
    message.ID.fill(0);
    for (std::size_t i = 0; i + 1 < sizeof identity; ++i)
        message.ID[i] = static_cast<std::uint8_t>(identity[i]);
    std::uint8_t head[512];
    std::size_t written = 0;
    encodeHeader(message, static_cast<std::int64_t>(payload.size()), head, sizeof head, written);
    std::string bytes(reinterpret_cast<const char*>(head), written);
    if (message.Source == GwSource::Direct &&
        (message.Function == GwFunction::PutData || message.Function == GwFunction::Update))
        bytes += payload;
    std::uint16_t crc = crc16(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (spoilCrc) crc ^= 0x0101;
    bytes.push_back(static_cast<char>(crc >> 8));
    bytes.push_back(static_cast<char>(crc & 0xFF));
    return bytes;
}

inline GatewayMessage request(std::uint16_t cls, std::uint16_t function, std::uint16_t field,
                              const std::string& name) {
    GatewayMessage message;
    message.Class = cls;
    message.Function = function;
    message.Field = field;
    message.Source = GwSource::Direct;
    setFileName(message, name);
    return message;
}

class RawGatewayClient {
public:
    RawGatewayClient(const std::string& address, int port) : connection(address, port) {}

    bool connected() const { return connection.connected(); }
    bool sendBytes(const std::string& bytes) { return connection.send(bytes); }
    bool send(const GatewayMessage& message, const std::string& payload = "") {
        return connection.send(encodeRequest(message, payload));
    }

    /// Reads one message, waiting at most `timeoutMs` for each chunk.
    Reply read(int timeoutMs = 5000) {
        Reply reply;
        while (true) {
            if (pending.size() >= 12) {
                std::uint32_t size = 0;
                for (int i = 8; i < 12; ++i)
                    size = (size << 8) | static_cast<std::uint8_t>(pending[i]);
                std::size_t total = static_cast<std::size_t>(size) + 34;
                if (size < (1u << 28) && pending.size() >= total) {
                    reply.raw = pending.substr(0, total);
                    pending.erase(0, total);
                    decode(reply);
                    return reply;
                }
            }
            bool closed = false;
            std::string more = connection.receiveSome(timeoutMs, closed);
            if (closed) reply.closed = true;
            if (more.empty()) {
                reply.raw = pending;
                return reply;
            }
            ++reply.receives;
            pending += more;
        }
    }

    /// Sends the Status message that ends an exchange on this connection.
    bool sendStatus(const GatewayMessage& about, int code) {
        GatewayMessage status = about;
        status.Source = GwSource::Status;
        status.Status = static_cast<std::uint16_t>(code);
        return connection.send(encodeRequest(status, ""));
    }

    /// Whether the gateway closed the connection within `timeoutMs`.
    bool closedWithin(int timeoutMs) {
        bool closed = false;
        connection.receiveAll(timeoutMs, closed);
        return closed;
    }

private:
    static void decode(Reply& reply) {
        reply.complete = true;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(reply.raw.data());
        std::size_t body = reply.raw.size() - 2;
        std::size_t offset = 0;
        decodeHeader(reply.message, bytes, body, offset);
        if (offset < body) reply.payload = reply.raw.substr(offset, body - offset);
        std::uint16_t crc = crc16(bytes, body);
        reply.crcOk = crc == ((bytes[body] << 8) | bytes[body + 1]);
    }

    TcpClient connection;
    std::string pending;
};

} // namespace kelmot::e2e
