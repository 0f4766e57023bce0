#pragma once
// The texts the diagnostics windows put into their message areas.

#include <cstdint>
#include <string>
#include <string_view>

namespace kelmot {

/// Builds the message-area texts of the debug listener and the gateway simulator.
class DiagnosticText {
public:
    /// Shown for a debug datagram whose checksum does not match.
    static constexpr const char* GarbledLine =
        "\n# Received something, but the message was garbled\n";
    /// The empty data report the simulator sends: an empty "dr" element.
    static constexpr const char* DataReport = "<dr>\n</dr>\n";

    /// The listener's banner: five lines naming the tool, its maker and the port, then an
    /// empty line.
    static std::string listenerBanner(std::uint16_t port);
    /// "Message Received <stamp> {<text>}" and a line feed.
    static std::string messageLine(std::string_view stamp, std::string_view text);
    /// What the simulator shows for text it sends: "\nSending {\n", four blanks, the
    /// text, "}\n".
    static std::string sendingBlock(std::string_view text);
    /// What the simulator shows for bytes it received: "\nRecieved {\n", the bytes up to
    /// the first zero byte, "}\n".
    static std::string receivedBlock(std::string_view bytes);
};

} // namespace kelmot
