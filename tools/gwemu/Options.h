#pragma once
// Command line of kelmot-gwemu: every setting with its default, the parser and the usage
// text.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Net.h"
#include "model/ValueTypes.h"

namespace gwemu {

/// How one gateway misbehaves on its configuration service.
enum class FaultKind {
    None,
    BadCrc,
    CloseMidMessage,
    Silent,
    Drip,
    Status,
    Redirect,
    RedirectRefused
};

struct FaultSpec {
    kelmot::MacAddress mac;
    FaultKind kind = FaultKind::None;
    int argument = 0; ///< the status code of Status, the hop count of Redirect
};

/// What one gateway answers instead of its own data for one item, byte for byte.
struct RawAnswer {
    kelmot::MacAddress mac;
    std::string item; ///< one of rawAnswerItems()
    std::string bytes;
};

struct EmulatorOptions {
    int gateways = 3;
    /// The first gateway's MAC address; each further gateway takes the next one.
    kelmot::MacAddress firstMac{{0x00, 0x90, 0xE8, 0x00, 0x00, 0x01}};
    std::uint32_t baseAddress = 0x7F00000B; // 127.0.0.11
    std::uint16_t configPort = 6051;
    std::vector<std::uint16_t> addedTypes;
    Endpoint discovery{0x7F000001, 4800};
    bool answerTwice = false;
    /// --request-memory: MiB that the unfinished requests of all connections may hold.
    int requestMemoryMiB = 256;
    static constexpr int LargestRequestMemoryMiB = 65536;
    std::string stateDir;
    /// --answer-delay: milliseconds each configuration answer waits before it goes out.
    int answerDelayMs = 0;
    /// --package-name: slot to the exact bytes every gateway reports as that package's name.
    std::map<int, std::string> packageNames;
    std::vector<FaultSpec> faults;
    std::vector<RawAnswer> rawAnswers;
    Endpoint debugTo{0x7F000001, 7723};
    double debugInterval = 0;
    bool debugGarbled = false;
    bool datacentre = false;
    std::uint32_t datacentreAddress = 0;
    std::uint16_t datacentrePorts[3] = {4001, 6051, 8085};
    bool console = false;
    std::string ftpPassword = "vemk";
    std::uint16_t ftpPort = 21;
    int generation = 3;
    std::string kernelVersion; ///< empty: the generation's own
    double consoleDelayScale = 1.0;
    bool allowNonLoopback = false;
    bool help = false;
    bool version = false;
};

/// Parses argv into `options`; false with a one-line `error` for bad input.
bool parseOptions(int argc, char** argv, EmulatorOptions& options, std::string& error);

/// The full usage text printed by --help.
const char* usageText();

/// Total number of emulated gateways (the DA7110s and the added types).
int gatewayCount(const EmulatorOptions& options);

/// The MAC address of the gateway with this index (counting from 0): the first gateway's
/// address plus the index, as one 48-bit number.
kelmot::MacAddress macOfGateway(const EmulatorOptions& options, int index);

/// The items --raw-answer replaces: "system-status", "interface-status", "package-status",
/// "firewall".
const std::vector<std::string>& rawAnswerItems();

/// "bad-crc" and so on, for output lines.
std::string faultName(FaultKind kind);

} // namespace gwemu
