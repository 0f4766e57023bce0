#pragma once
// One message of the gateway configuration protocol and the fixed tables that name its
// numbers.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/SocketHandle.h"

namespace kelmot {

/// Status codes carried by `Status` messages and returned by every protocol routine.
namespace GwStatus {
constexpr int NoError = 0;
constexpr int UnknownDevice = 1;
constexpr int CrcMismatch = 2;
constexpr int LessData = 3;
constexpr int Timeout = 4;
constexpr int NotImplemented = 5;
constexpr int HeaderOutOfRange = 6;
constexpr int DataOutOfRange = 7;
constexpr int BadFormat = 8;
constexpr int TooLarge = 9;
constexpr int NotAvailable = 10;
constexpr int InternalError = 11;
constexpr int NoRoom = 12;
constexpr int TooManyRedirects = 13;
constexpr int ConnectionRefused = 14;
constexpr int NoConnection = 15;
constexpr int SourceAccessFailed = 16;
constexpr int CannotRedirect = 17;
/// Ours, never on the wire: the user (or the program) cancelled the exchange. Far outside
/// the gateway's table so that no gateway code is ever mistaken for it.
constexpr int Cancelled = 100;
/// Ours, never on the wire: the exchange ran past the deadline its link set for the whole
/// of it (connect, sends, every chunk, every redirect hop). The gateway is told a time-out.
constexpr int DeadlinePassed = 101;
} // namespace GwStatus

/// Configuration areas (`Class`).
namespace GwClass {
constexpr std::uint16_t Package = 0;
constexpr std::uint16_t System = 1;
constexpr std::uint16_t Network = 2;
constexpr std::uint16_t Modem = 3;
constexpr std::uint16_t Initialization = 4;
constexpr std::uint16_t RcStartup = 5;
constexpr std::uint16_t Web = 6;
constexpr std::uint16_t File = 7;
constexpr std::uint16_t FireWall = 8;
constexpr int Count = 9;
} // namespace GwClass

/// Requested actions (`Function`).
namespace GwFunction {
constexpr std::uint16_t GetData = 0;
constexpr std::uint16_t PutData = 1;
constexpr std::uint16_t Update = 2;
constexpr std::uint16_t Disable = 3;
constexpr std::uint16_t Enable = 4;
constexpr std::uint16_t Reboot = 5;
} // namespace GwFunction

/// Message kinds (`Source`).
namespace GwSource {
constexpr std::uint16_t Status = 0;
constexpr std::uint16_t Direct = 1;
constexpr std::uint16_t Indirect = 2;
} // namespace GwSource

/// Sub-selectors (`Field`) of the requests the client sends and a gateway serves.
namespace GwField {
constexpr std::uint16_t Whole = 0;                ///< interface status, package status, system text
constexpr std::uint16_t ChatDial = 1;             ///< modem accounts ("chat.dial")
constexpr std::uint16_t Firewall = 3;             ///< connection sharing ("firewall.cfg")
constexpr std::uint16_t PackageFile = 0x8000;     ///< plus the slot number
constexpr std::uint16_t DialTimes = 0x8101;       ///< dial schedule ("modMgr.cfg")
constexpr std::uint16_t InterfaceRecord = 0x8200; ///< plus the interface index
} // namespace GwField

/// One protocol message; also the routing record of a hop. `Socket` and `isTCP` never
/// travel on the wire.
struct GatewayMessage {
    static constexpr std::size_t IdLength = 20;
    static constexpr std::size_t MaxFileName = 259;

    std::uint16_t Class = 0;
    std::uint16_t Function = 0;
    std::uint16_t Field = 0;
    std::uint16_t Source = 0;
    std::int32_t Size = 0;
    std::uint32_t Address = 0; ///< host byte order
    std::uint16_t Port = 0;    ///< host byte order
    SocketHandle Socket = NoSocket;
    bool isTCP = false;
    std::uint16_t Status = 0;
    std::array<std::uint8_t, IdLength> ID{};
    std::string FileName;

    GatewayMessage() = default;
    /// Copies every field; the copy's `FileName` is cut at `MaxFileName` characters.
    GatewayMessage(const GatewayMessage& other);
    GatewayMessage& operator=(const GatewayMessage& other);

    /// Back to the initial state: numbers 0, no socket, `ID` zero, `FileName` empty.
    void clear();
};

/// Text of a status code; "Undefined" above 17 except for our own codes 100 and 101.
const char* statusName(unsigned int code);
/// Text of a class; "Undefined" above 8.
const char* className(unsigned int code);
/// Text of a function; "Undefined" above 5.
const char* functionName(unsigned int code);
/// Text of a source kind; "Undefined" above 2.
const char* sourceName(unsigned int code);

/// Stores the last backslash-separated piece of `path` as the message's `FileName` (a
/// default name for an empty path, nothing for 260 characters or more); returns it.
const std::string& setFileName(GatewayMessage& message, std::string_view path);

} // namespace kelmot
