#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "model/CGApplications.h"
#include "model/CGDialTimes.h"
#include "model/CGFirewallSettings.h"
#include "model/CGModemAccounts.h"
#include "model/NetworkSetting.h"
#include "protocol/GatewayMessage.h"
#include "protocol/GwEndpoint.h"
#include "protocol/GwMsgHandler.h"
#include "protocol/NetStatusRecord.h"
#include "protocol/TransferStream.h"

namespace kelmot {

class FileReadBuffer;

/// The configuration client of one gateway: one operation per thing the tool reads from or
/// writes to it, each a single exchange over TCP. Addresses are IPv4 in host byte order;
/// every operation returns a status code (0 success) and changes the caller's object only
/// on success. Handles the data answers of classes 0, 1, 2, 3 and 8 itself.
class GwCfgCG : public GwMsgHandler {
public:
    static constexpr std::uint16_t DefaultPort = 6051;
    /// Bytes of the interface record exchanged by fetch/putNetworkSetting.
    static constexpr std::size_t InterfaceRecordLength = 16;
    /// Written into the working directory by every package status answer.
    static constexpr const char* PackageStatusCopy = "pkgStatus.output";

    /// The most payload bytes each kind of data answer may carry (its Size may add room
    /// for the longest name). Each is a small file or table on the gateway, a few KiB at
    /// most; a larger announcement is refused with 9 before any of it is read.
    static constexpr std::int64_t SystemStatusLimit = 4 << 20;
    static constexpr std::int64_t NetStatusLimit = 1 << 20;
    static constexpr std::int64_t InterfaceRecordLimit = 64 << 10;
    static constexpr std::int64_t FirewallFileLimit = 1 << 20;
    static constexpr std::int64_t DialTimesFileLimit = 1 << 20;
    static constexpr std::int64_t PackageStatusLimit = 1 << 20;

    GwCfgCG();
    ~GwCfgCG() override = default;
    GwCfgCG(const GwCfgCG&) = delete;
    GwCfgCG& operator=(const GwCfgCG&) = delete;

    /// The gateway's TCP port (6051 unless set).
    void setPort(std::uint16_t port) { gatewayPort = port; }
    std::uint16_t port() const { return gatewayPort; }
    /// Lowers the endpoint's time-outs: first chunk and each send, and later chunks.
    void setTimeouts(int firstMs, int laterMs) { endpoint.setTimeouts(firstMs, laterMs); }
    /// Bounds each whole exchange (see GwEndpoint::setDeadline).
    void setDeadline(int ms) { endpoint.setDeadline(ms); }
    /// Where payload streams make their temporary files ($TMPDIR, else /tmp, unless set).
    void setTempDirectory(const std::string& directory);
    /// Lets `token` cancel every exchange of this client (see GwEndpoint::setCancelToken).
    void setCancelToken(std::shared_ptr<const CancelToken> token) {
        endpoint.setCancelToken(std::move(token));
    }

    /// Asks the gateway to reboot.
    int reboot(std::uint32_t address);
    /// The gateway's system status text into `text`.
    int getSysInfo(std::uint32_t address, std::string& text);
    /// Up to `count` interface status records into `records` (the caller's array, `count`
    /// its capacity); on success `count` is the number received. 6 without an array.
    int getNetStatus(std::uint32_t address, NetStatusRecord* records, int& count);
    /// Addressing of the interface "eth0" or "eth1" (6 for any other key) into `setting`.
    int fetchNetworkSetting(std::uint32_t address, NetworkSetting& setting);
    /// Sends the addressing of the interface "eth0" or "eth1" (6 for any other key).
    int putNetworkSetting(std::uint32_t address, const NetworkSetting& setting);
    /// Connection sharing from the gateway's "firewall.cfg".
    int fetchFirewallSettings(std::uint32_t address, CGFirewallSettings& settings);
    /// Sends "firewall.cfg"; 3 without connecting when the file cannot be written.
    int putFirewallSettings(std::uint32_t address, const CGFirewallSettings& settings);
    /// Sends "chat.dial"; 3 without connecting when it would be empty or cannot be written.
    int putModemAccounts(std::uint32_t address, const CGModemAccounts& accounts);
    /// The dial schedule from "modMgr.cfg", read over a copy of `times` without windows.
    int fetchDialTimes(std::uint32_t address, CGDialTimes& times);
    /// Sends "modMgr.cfg"; 3 without connecting when it cannot be written.
    int putDialTimes(std::uint32_t address, const CGDialTimes& times);
    /// The package slots the gateway reports; slots it does not report are left out.
    int fetchPackageStatus(std::uint32_t address, CGApplications& applications);
    /// Uploads the file at `path` into package slot `slot` (0 to 255, else 6); 16 without
    /// connecting for an empty or unreadable path.
    int putPackageFile(std::uint32_t address, int slot, const std::string& path);
    /// Uploads `count` bytes held by the caller as the package file `name` into slot `slot`,
    /// as putPackageFile does with a file's content: for a package read once and sent to
    /// many gateways. 6 for a slot outside 0 to 255, 16 without a name or for a count the
    /// protocol cannot carry, 12 when the bytes find no room in a temporary file.
    int putPackageBytes(std::uint32_t address, int slot, const std::string& name, const void* bytes,
                        std::int64_t count);

    int processMsg(GatewayMessage& message, GatewayMessage& response,
                   TransferStream& stream) override;
    int testProcessMsg(const GatewayMessage& message) override;
    /// The limit of the item a Get Data asks for (the constants above), 0 for anything
    /// this client does not read.
    std::int64_t answerLimit(const GatewayMessage& request) const override;

    /// An interface record answer (at least 16 bytes, else 3).
    int handleNetDataCpy(TransferStream& stream);
    /// Interface status records, as many whole ones as the caller's array takes.
    int handleNetStatus(TransferStream& stream);
    /// The system status text, up to its first zero byte.
    int handleSystemStatus(TransferStream& stream);
    /// "firewall.cfg" (`Field` 3, else 10).
    int handleFirewallCpy(const GatewayMessage& message, TransferStream& stream);
    /// "modMgr.cfg" (`Field` low byte 1, else 5).
    int HandlePlgCfgCpy(const GatewayMessage& message, TransferStream& stream);
    /// The package status, also saved as "pkgStatus.output" in the working directory.
    int handlePkgStatus(TransferStream& stream);

private:
    // Which data answer reached its handler during the current exchange.
    enum class Received {
        Nothing,
        NetData,
        NetStatus,
        SystemStatus,
        Firewall,
        DialTimes,
        PackageStatus
    };

    static Received itemOf(const GatewayMessage& message);
    bool answersItsHop(const GatewayMessage& answer) const;

    /// One exchange; `wanted` is the kind of data the request asks for (Nothing for an
    /// update or a reboot).
    int exchange(std::uint32_t address, GatewayMessage& request, TransferStream& payload,
                 Received wanted = Received::Nothing);
    int fetch(std::uint32_t address, GatewayMessage& request, Received expected);
    /// The upload itself, once the payload holds the package.
    int putPackage(std::uint32_t address, int slot, const std::string& name,
                   TransferStream& payload);
    int putText(std::uint32_t address, GatewayMessage& request, bool written,
                const std::string& text, std::string_view shown);
    /// The payload in its file, opened as `in`: 0, or 12 without a file, 11 when unreadable.
    int openTextCopy(TransferStream& stream, FileReadBuffer& in) const;

    std::uint16_t gatewayPort = DefaultPort;
    GwEndpoint endpoint;
    std::array<std::uint8_t, InterfaceRecordLength> interfaceRecord{};
    CGDialTimes dialTimes;
    CGFirewallSettings sharing;
    CGApplications applications;
    std::string systemText;
    NetStatusRecord* statusRecords = nullptr;
    int statusCapacity = 0;
    int statusCount = 0;
    Received received = Received::Nothing;
    Received asked = Received::Nothing; ///< what the exchange under way asked for
    std::string tempDirectory = defaultTemporaryDirectory();
};

} // namespace kelmot
