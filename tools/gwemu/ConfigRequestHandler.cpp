/*
 * Answers one gateway configuration request for the emulator. answer rejects anything that is not
 * a Direct request or lies outside the known class and function ranges, then hands it to a
 * per-class helper. The helper reads or changes the Gateway's config, persisting and, for a new
 * package, rebooting. Every answer is either data with a payload or a status code, each with a
 * summary for the output line. Whole-item Get Data requests go through the data overload that
 * checks for a raw answer, so a configured replacement reaches the tool in place of the built
 * image.
 */
#include "ConfigRequestHandler.h"

#include <algorithm>

#include "protocol/PackageStatusReader.h"

namespace gwemu {
namespace {

using namespace kelmot;

// A status-only answer: isData stays false, so the caller sends a Status message carrying `code`.
ConfigAnswer status(int code, const std::string& summary) {
    ConfigAnswer out;
    out.status = code;
    out.summary = summary;
    return out;
}

// A data answer. The status field stays 0, and the payload goes out in a Put Data message.
ConfigAnswer data(std::string payload, const std::string& summary) {
    ConfigAnswer out;
    out.isData = true;
    out.payload = std::move(payload);
    out.summary = summary;
    return out;
}

// The gateway's own data for `item`, unless --raw-answer gave it other bytes.
ConfigAnswer data(const Gateway& gateway, const char* item, const std::string& own,
                  const std::string& summary) {
    // A null result means no raw bytes are set for `item`; raw bytes are marked ", raw" in the
    // summary.
    const std::string* raw = gateway.rawAnswer(item);
    return raw ? data(*raw, summary + ", raw") : data(own, summary);
}

// Writes big-endian, most significant byte first: 0xC0A80001 becomes C0 A8 00 01.
void putWord(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(value >> shift));
}

// Reads four bytes at `at` big-endian. The caller must ensure at + 4 ≤ size; network checks for 16
// bytes before reading offsets 0, 4, 8 and 12.
std::uint32_t wordAt(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// Builds 40 bytes: four words (16), a 16-byte name, a 6-byte MAC and 2 zero bytes. The name is cut
// to 15 characters, so at least one NUL follows it; "eth0" is 4 characters followed by 12 NULs.
std::string statusRecord(std::uint32_t address, std::uint32_t netmask, std::uint32_t gateway,
                         const std::string& name, const std::array<std::uint8_t, 6>& mac) {
    std::string record;
    putWord(record, address);
    putWord(record, netmask);
    putWord(record, gateway);
    putWord(record, 0);
    std::string padded = name.substr(0, 15);
    padded.resize(16, '\0');
    record += padded;
    record.append(mac.begin(), mac.end());
    record.append(2, '\0');
    return record;
}

// A package text ends at "|" and holds at most 285 characters of printable ASCII.
std::string packageText(const std::string& name) {
    std::string text = name.substr(0, MaxPackageNameLength);
    for (char& c : text)
        if (c == '|' || c < 0x20 || c > 0x7E) c = '_';
    return text;
}

// Whole with Get Data returns the three status records. The interface record reads or writes 16
// bytes: mode, address, netmask, gateway. Any other field is not available.
ConfigAnswer network(Gateway& gateway, const GatewayMessage& request, const std::string& payload) {
    GatewayConfig& config = gateway.config();
    if (request.Field == GwField::Whole && request.Function == GwFunction::GetData)
        return data(gateway, "interface-status", ConfigRequestHandler::interfaceStatus(gateway),
                    "interface status");
    if (request.Field != GwField::InterfaceRecord)
        return status(GwStatus::NotAvailable, "no such interface");
    if (request.Function == GwFunction::GetData) {
        std::string record;
        putWord(record, config.eth0.mode);
        putWord(record, config.eth0.address);
        putWord(record, config.eth0.netmask);
        putWord(record, config.eth0.gateway);
        return data(record, "eth0 record");
    }
    // Only the first 16 bytes are read; anything beyond them is ignored.
    if (payload.size() < 16) return status(GwStatus::LessData, "short eth0 record");
    std::uint32_t mode = wordAt(payload, 0);
    // Only modes 0 (static) and 1 (DHCP) are accepted; the config is left unchanged otherwise.
    if (mode > 1) return status(GwStatus::DataOutOfRange, "bad addressing mode");
    config.eth0 =
        InterfaceRecord{mode, wordAt(payload, 4), wordAt(payload, 8), wordAt(payload, 12)};
    gateway.persist();
    // Gives "eth0 set to DHCP" or, for mode 0, "eth0 set to static " followed by the address text.
    return status(GwStatus::NoError, std::string("eth0 set to ") + (mode ? "DHCP" : "static ") +
                                         (mode ? "" : addressText(config.eth0.address)));
}

ConfigAnswer package(Gateway& gateway, const GatewayMessage& request, const std::string& payload) {
    GatewayConfig& config = gateway.config();
    bool get = request.Function == GwFunction::GetData;
    if (request.Field == GwField::Whole && get)
        return data(gateway, "package-status", ConfigRequestHandler::packageStatus(gateway),
                    "package status");
    if (request.Field == GwField::DialTimes) {
        if (get) return data(config.dialerFile(), "modMgr.cfg");
        if (!config.takeDialerFile(payload)) return status(GwStatus::LessData, "empty modMgr.cfg");
        gateway.persist();
        return status(GwStatus::NoError, "modMgr.cfg stored");
    }
    // The high byte must be PackageFile and the low byte names the slot, so slots 0 to 9 are
    // accepted. A Get Data on a package field is refused too.
    int slot = request.Field & 0xFF;
    if ((request.Field & 0xFF00) != GwField::PackageFile || slot > 9 || get)
        return status(GwStatus::NotAvailable, "no such package field");
    if (payload.empty()) return status(GwStatus::LessData, "empty package");
    PackageSlot& entry = config.packages[slot];
    entry.startAtBoot = true;
    entry.exactName = false;
    entry.contents = payload;
    // A 1024-byte upload named "app.bin" is listed as "app.bin (1024 bytes)". exactName is false,
    // so packageStatus sanitises the name again when it reports it.
    entry.name = packageText(request.FileName + " (" + std::to_string(payload.size()) + " bytes)");
    gateway.persist(slot);
    // A gateway restarts to run a new package.
    gateway.reboot();
    return status(GwStatus::NoError,
                  "package stored in slot " + std::to_string(slot) + ", rebooting");
}

// answer passes Reboot only with the System class, so any Reboot arriving here reboots, whatever
// the field. Get Data works on field 0 only.
ConfigAnswer system(Gateway& gateway, const GatewayMessage& request) {
    if (request.Function == GwFunction::Reboot) {
        gateway.reboot();
        return status(GwStatus::NoError, "rebooting");
    }
    if (request.Field == 0 && request.Function == GwFunction::GetData)
        return data(gateway, "system-status", ConfigRequestHandler::systemStatus(gateway),
                    "system status");
    return status(GwStatus::NotAvailable, "no such system field");
}

ConfigAnswer firewall(Gateway& gateway, const GatewayMessage& request, const std::string& payload) {
    if (request.Field != GwField::Firewall)
        return status(GwStatus::NotAvailable, "no such firewall field");
    if (request.Function == GwFunction::GetData)
        return data(gateway, "firewall", gateway.config().firewallFile(), "firewall.cfg");
    // An update that takeFirewallFile rejects leaves the stored file and persisted state as they
    // were.
    if (!gateway.config().takeFirewallFile(payload))
        return status(GwStatus::LessData, "empty firewall.cfg");
    gateway.persist();
    return status(GwStatus::NoError, "firewall.cfg stored");
}

ConfigAnswer modem(Gateway& gateway, const GatewayMessage& request, const std::string& payload) {
    if (request.Field != GwField::ChatDial)
        return status(GwStatus::NotAvailable, "no such modem field");
    std::string& chatDial = gateway.config().chatDial;
    if (request.Function == GwFunction::GetData) {
        // Before any update, a Get Data is answered with a NotAvailable status rather than empty
        // data.
        if (chatDial.empty()) return status(GwStatus::NotAvailable, "no chat.dial received yet");
        return data(chatDial, "chat.dial");
    }
    if (payload.empty()) return status(GwStatus::LessData, "empty chat.dial");
    chatDial = payload;
    gateway.persist();
    // The accounts hold passwords: the output names only how many lines came.
    auto lines = std::count(payload.begin(), payload.end(), '\n');
    // Only newline characters are counted, so a last line without a trailing newline is not
    // included.
    return status(GwStatus::NoError, "chat.dial stored (" + std::to_string(lines) + " lines)");
}

} // namespace

// The checks run in order: source, then numeric range, then supported function, then class
// dispatch. A Reboot outside the System class ends at the function check as NotImplemented.
ConfigAnswer ConfigRequestHandler::answer(Gateway& gateway, const GatewayMessage& request,
                                          const std::string& payload) {
    if (request.Source != GwSource::Direct)
        return status(GwStatus::HeaderOutOfRange, "not a request");
    // The range test treats FireWall and Reboot as the highest class and function values.
    if (request.Class > GwClass::FireWall || request.Function > GwFunction::Reboot)
        return status(GwStatus::HeaderOutOfRange, "class or function out of range");
    bool get = request.Function == GwFunction::GetData;
    bool update = request.Function == GwFunction::Update;
    bool reboot = request.Function == GwFunction::Reboot && request.Class == GwClass::System;
    if (!get && !update && !reboot)
        return status(GwStatus::NotImplemented, "function not implemented");
    switch (request.Class) {
    case GwClass::Package:
        return package(gateway, request, payload);
    case GwClass::System:
        return system(gateway, request);
    case GwClass::Network:
        return network(gateway, request, payload);
    case GwClass::Modem:
        return modem(gateway, request, payload);
    case GwClass::FireWall:
        return firewall(gateway, request, payload);
    default:
        return status(GwStatus::NotImplemented, "class not implemented");
    }
}

// The figures are derived from uptime and the gateway's index, so they change over time and differ
// between gateways. With uptime 100 and index 2: 38 + 2 + 1 = 41 processes, free 23000 + (3700 +
// 202) % 4000 = 26902, and loads "0.00 0.04 0.01".
std::string ConfigRequestHandler::systemStatus(Gateway& gateway) {
    long uptime = gateway.uptimeSeconds();
    int processes = 38 + gateway.index() % 5 + static_cast<int>(uptime % 3);
    long free = 23000 + (uptime * 37 + gateway.index() * 101) % 4000;
    std::string text;
    auto line = [&text](const char* key, const std::string& value) {
        text += std::string(key) + "|" + value + "\n";
    };
    line("UPTIME", std::to_string(uptime));
    line("PROCS", std::to_string(processes));
    line("LOADS", "0.0" + std::to_string(uptime % 10) + " 0.04 0.01");
    line("R_TOTAL", "62312");
    line("R_FREE", std::to_string(free));
    line("R_SHARED", "0");
    line("R_BUFFER", "2140");
    line("S_TOTAL", "0");
    line("S_FREE", "0");
    line("HI_TOTAL", "0");
    line("HI_FREE", "0");
    line("MEM_UNIT", "1024");
    line("U_VERSION", gateway.userImage());
    line("K_VERSION", gateway.kernel());
    return text;
}

std::string ConfigRequestHandler::interfaceStatus(Gateway& gateway) {
    const InterfaceRecord& eth0 = gateway.config().eth0;
    // Under DHCP the gateway shows the address it leased, its own.
    std::uint32_t address = eth0.mode == 1 ? gateway.address() : eth0.address;
    std::uint32_t netmask = eth0.mode == 1 ? 0xFF000000u : eth0.netmask;
    std::uint32_t router = eth0.mode == 1 ? 0x7F000001u : eth0.gateway;
    // ppp0 and lo carry an all-zero MAC; ppp0 gets an all-ones netmask and a zero address.
    std::array<std::uint8_t, 6> none{};
    return statusRecord(address, netmask, router, "eth0", gateway.mac().raw()) +
           statusRecord(0, 0xFFFFFFFFu, 0, "ppp0", none) +
           statusRecord(0x7F000001u, 0xFF000000u, 0, "lo", none);
}

// One record per slot, in the container's iteration order. Names marked exactName are sent as
// stored, without the packageText replacement.
std::string ConfigRequestHandler::packageStatus(Gateway& gateway) {
    std::string out;
    for (const auto& slot : gateway.config().packages) {
        out.push_back(static_cast<char>(slot.first));
        out.push_back(slot.second.startAtBoot ? 1 : 0);
        out += (slot.second.exactName ? slot.second.name : packageText(slot.second.name)) + "|";
    }
    return out;
}

} // namespace gwemu
