#include "Options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>

namespace gwemu {
namespace {

const char* const usage = R"USAGE(NAME
    kelmot-gwemu - emulate DA7110 gateways on loopback for Kelmot

SYNOPSIS
    kelmot-gwemu [OPTION]...

DESCRIPTION
    Stands in for several DA7110 communication gateways (and, on request, gateways of
    other hardware types) so that Kelmot can be tried, taught and tested without
    hardware. One process answers the gateway search, serves each gateway's
    configuration service with state of its own, sends debug broadcasts, can stand in
    for the data-centre server and can emulate one gateway's serial console with its
    FTP service for firmware updates.

    Everything binds loopback addresses (127.0.0.0/8) by default and nothing is ever
    sent outside that range unless --allow-non-loopback is given.

    SIGINT and SIGTERM stop the emulator cleanly, its FTP server included.

GATEWAYS
    --gateways N
        Number of emulated DA7110 gateways (default 3). Their MAC addresses are
        00:90:E8:00:00:01, 00:90:E8:00:00:02, ... in order.
    --first-mac MAC
        MAC address of the first gateway (default 00:90:E8:00:00:01); each further
        gateway, the added types included, takes the next one (00:90:E8:00:01:00
        follows 00:90:E8:00:00:FF). Emulators in several network namespaces stand
        for distinct gateways when each starts where the one before ended.
    --base-address ADDRESS
        Address of the first gateway (default 127.0.0.11); each further gateway takes
        the next address (127.0.0.12, ...).
    --config-port PORT
        TCP port of each gateway's configuration service (default 6051); 0 lets the
        system choose a port for each gateway.
    --add-type TYPE
        Adds one gateway of another hardware id after the DA7110s: a type name
        (VU4511, DA7110) or a number (0x1071, hexadecimal with 0x). Repeatable.
    --state DIR
        Keeps each gateway's state (addressing, firewall.cfg, modMgr.cfg, the last
        chat.dial, uploaded packages) in files under DIR, so it survives a restart.
    --answer-delay MS
        Every gateway waits MS milliseconds (0 to 60000, default 0) before each answer
        of its configuration service, as a gateway across a network does, so that tools
        working on many gateways at once can be measured against the waiting they
        overlap.
    --package-name SLOT:HEX
        Every gateway reports the bytes HEX (two hexadecimal digits a byte, any byte
        but "|", 7C, which ends the name) as the name of package SLOT (0 to 255),
        exactly, where the factory names are printable ASCII. For trying how the tool
        keeps unusual gateway text. Repeatable; not kept in the --state files.

DISCOVERY
    --discovery-address ADDRESS
        Address the search service listens on (default 127.0.0.1).
    --discovery-port PORT
        UDP port of the search service (default 4800; 0 lets the system choose).
        Every 8-byte datagram received is answered with one 24-byte answer per
        gateway, sent back to its sender.
    --answer-twice
        Sends every answer twice.

FAULTS
    --fault MAC:KIND[:ARG]
        Makes the gateway with that MAC address misbehave on every configuration
        request. Repeatable, one fault per gateway. KIND is one of:
          bad-crc            answers with a wrong CRC (and waits for the tool's
                             status even after a status answer)
          close-mid-message  closes the connection in the middle of its answer
          silent             accepts the request and never answers (but shows the
                             status the tool sends when it gives up)
          drip               answers one byte per TCP segment, one every 2 ms
          status:N           answers every request with status code N
          redirect:K         answers with a chain of K redirects (Indirect messages)
                             through extra ports before the data
          redirect-refused   redirects to a port where nothing listens
        A redirecting gateway acts on an update or a reboot before its first redirect,
        as the tool sends the payload to the gateway it addressed only.

    --raw-answer MAC:ITEM:BYTES
        Makes the gateway with that MAC address answer a Get Data request for ITEM
        with BYTES instead of its own data, for trying how clients take hostile or
        broken gateway data. Repeatable. ITEM is system-status, interface-status
        (the 40-byte records), package-status (the records) or firewall (the
        firewall.cfg text). In BYTES, \xNN stands for the byte with the hexadecimal
        value NN and \\ for a backslash; every other character stands for itself.

DEBUG BROADCASTS
    --debug-to ADDRESS:PORT
        Where the gateways send their debug datagrams (default 127.0.0.1:7723).
    --debug-interval SECONDS
        Each gateway sends one debug datagram (text and an XOR checksum byte) every
        SECONDS; 0 or absent sends none.
    --debug-garbled
        Every fourth datagram carries a wrong checksum.

DATA CENTRE
    --datacentre ADDRESS
        Stands in for the data-centre server on ADDRESS: accepts and closes TCP
        connections on ports 4001 and 6051 and runs a line server on port 8085 that
        answers each line it receives with one line, "ACK " and the line. Choose an
        address no gateway uses (for example 127.0.0.2).
    --datacentre-ports A,B,C
        Overrides the three ports (default 4001,6051,8085); 0 lets the system choose.

SERIAL CONSOLE
    --console
        Opens a pseudo-terminal, prints "console PATH" and emulates the first
        gateway's root shell on it as the firmware update expects (19200 bit/s,
        echo, "\r\n" line ends, the prompt "# "): kversion, fsversion,
        cat /etc/version, dhcpcd eth0 &, ifconfig eth0, downramdisk, mount,
        inetd & (starts a real FTP server for the gateway's RAM disk), upkernel FILE,
        bf FILE, tar -xf FILE, cd, ls, date, hwclock, stdef and /bin/reboot.
    --generation 2|3
        Gateway generation (default 3): sets the kernel version reported; a
        generation 3 gateway has a root file system version (fsversion) and restarts
        by itself after upkernel has written a kernel image (a .bin file).
    --kernel-version X.Y.Z
        Reports this kernel version instead (for example 4.1.0 to try a refusal).
    --ftp-password PASSWORD
        Password of the FTP user "root" (default "vemk").
    --ftp-port PORT
        FTP port (default 21; 0 lets the system choose, printed as "listening ftp").
        The FTP server is Debian's python3-pyftpdlib run by /usr/bin/python3.
    --console-delay-scale FACTOR
        Multiplies every console delay (boot, flash writes, the line speed) by
        FACTOR (default 1; 0 removes them), for tests.

GENERAL
    --allow-non-loopback
        Allows addresses outside 127.0.0.0/8 (for network-namespace tests).
    --help
        Prints this text and exits.
    --version
        Prints the version and exits.

OUTPUT
    Standard output is line-buffered, so scripts and tests can read it as it comes:
      listening SERVICE ADDRESS:PORT [MAC]
          one line per bound service: discovery, config (one per gateway, with its
          MAC address), redirect (the extra ports of a redirect chain),
          datacentre-4001, datacentre-6051, line-server, and ftp once "inetd &" ran
      refusing redirect-target ADDRESS:PORT MAC
          the port a redirect-refused gateway points at
      console PATH
          the pseudo-terminal of the serial console
      ready
          every service is up
    then one line per event: "request MAC ADDRESS:PORT class=... function=...
    field=0x... name="..." payload=N -> ANSWER" for each configuration request,
    "status-from-tool MAC ADDRESS:PORT N (TEXT)" for each status the tool sends
    back (on every hop of a redirect chain, and to a silent gateway), and lines for discovery requests, console commands, files the console's
    FTP server stored or deleted ("console ftp stored /ramdisk/NAME", "console ftp
    deleted /ramdisk/NAME") and data-centre connections. Modem account texts are
    never shown. Errors go to standard error.
    Text that comes from clients (names in requests, console input, lines sent to
    the line server, file names given to the FTP server) is shown with every byte
    outside printable US-ASCII, and every backslash, written as \xNN.

FILES
    With --state DIR, each gateway keeps DIR/MAC/ (colons written as dashes):
    eth0.cfg, firewall.cfg, modMgr.cfg, chat.dial, packages.txt and slot-N.pkg
    for each uploaded package. The console's file system (its RAM disk under
    ramdisk/) is DIR/console-root/; without --state it is a temporary directory
    removed on exit.

EXIT STATUS
    0 after a clean stop, 1 when a service cannot be started, 64 for a bad command line.

EXAMPLES
    kelmot-gwemu --gateways 3 --console --datacentre 127.0.0.2 --debug-interval 5
    kelmot-gwemu --config-port 0 --discovery-port 0 --fault 00:90:E8:00:00:02:drip
)USAGE";

bool parseNumber(const std::string& text, long minimum, long maximum, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || value < minimum || value > maximum) return false;
    out = value;
    return true;
}

bool parseDouble(const std::string& text, double minimum, double maximum, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !(value >= minimum && value <= maximum)) return false;
    out = value;
    return true;
}

bool parsePort(const std::string& text, std::uint16_t& out) {
    long value = 0;
    if (!parseNumber(text, 0, 65535, value)) return false;
    out = static_cast<std::uint16_t>(value);
    return true;
}

bool parseHardwareType(const std::string& text, std::uint16_t& out) {
    kelmot::DeviceType type;
    if (type.fromName(text) && type.code() != kelmot::DeviceType::Unknown) {
        out = static_cast<std::uint16_t>(type.code());
        return true;
    }
    long value = 0;
    if (!parseNumber(text, 1, 0xFFFF, value)) return false;
    out = static_cast<std::uint16_t>(value);
    return true;
}

// Exactly six groups of two hexadecimal digits: the system's reader would also take one
// digit a group and ignore what follows.
bool parseMac(const std::string& text, kelmot::MacAddress& out) {
    if (text.size() != 17) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool colonHere = i % 3 == 2;
        if (colonHere ? text[i] != ':' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return out.fromString(text);
}

std::uint64_t macNumber(const kelmot::MacAddress& mac) {
    std::uint64_t number = 0;
    for (std::uint8_t byte : mac.raw())
        number = number << 8 | byte;
    return number;
}

bool parseFault(const std::string& text, FaultSpec& out) {
    // The MAC address holds colons itself: six groups, then the kind, then its argument.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto colon = text.find(':', start);
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (parts.size() < 7 || parts.size() > 8) return false;
    std::string mac = parts[0];
    for (int i = 1; i < 6; ++i)
        mac += ":" + parts[i];
    if (!parseMac(mac, out.mac)) return false;
    const std::string& kind = parts[6];
    bool hasArgument = parts.size() == 8;
    static const std::map<std::string, FaultKind> plain = {
        {"bad-crc", FaultKind::BadCrc},
        {"close-mid-message", FaultKind::CloseMidMessage},
        {"silent", FaultKind::Silent},
        {"drip", FaultKind::Drip},
        {"redirect-refused", FaultKind::RedirectRefused},
    };
    auto found = plain.find(kind);
    if (found != plain.end()) {
        out.kind = found->second;
        return !hasArgument;
    }
    long value = 0;
    if (kind == "status" && hasArgument && parseNumber(parts[7], 0, 65535, value)) {
        out.kind = FaultKind::Status;
        out.argument = static_cast<int>(value);
        return true;
    }
    if (kind == "redirect" && hasArgument && parseNumber(parts[7], 1, 8, value)) {
        out.kind = FaultKind::Redirect;
        out.argument = static_cast<int>(value);
        return true;
    }
    return false;
}

// "\xNN" for any byte and "\\" for a backslash, so a shell argument can carry every byte.
bool parseEscapedBytes(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\\') {
            out += text[at];
            continue;
        }
        if (at + 1 < text.size() && text[at + 1] == '\\') {
            out += '\\';
            ++at;
            continue;
        }
        if (at + 3 >= text.size() || text[at + 1] != 'x' ||
            !std::isxdigit(static_cast<unsigned char>(text[at + 2])) ||
            !std::isxdigit(static_cast<unsigned char>(text[at + 3])))
            return false;
        out += static_cast<char>(std::stoi(text.substr(at + 2, 2), nullptr, 16));
        at += 3;
    }
    return true;
}

bool parseRawAnswer(const std::string& text, RawAnswer& out) {
    // The MAC address holds colons itself; the bytes may hold more.
    if (text.size() < 18 || text[17] != ':' || !parseMac(text.substr(0, 17), out.mac)) return false;
    const std::size_t colon = text.find(':', 18);
    if (colon == std::string::npos) return false;
    out.item = text.substr(18, colon - 18);
    const auto& items = rawAnswerItems();
    if (std::find(items.begin(), items.end(), out.item) == items.end()) return false;
    return parseEscapedBytes(text.substr(colon + 1), out.bytes);
}

// SLOT:HEX, the name as pairs of hexadecimal digits so that any byte can be given.
bool parsePackageName(const std::string& text, std::map<int, std::string>& names) {
    const auto colon = text.find(':');
    long slot = 0;
    if (colon == std::string::npos || !parseNumber(text.substr(0, colon), 0, 255, slot))
        return false;
    const std::string hex = text.substr(colon + 1);
    if (hex.size() % 2 != 0) return false;
    std::string name;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(hex[i])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
            return false;
        const char byte = static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        if (byte == '|') return false;
        name += byte;
    }
    names[static_cast<int>(slot)] = name;
    return true;
}

bool parseDatacentrePorts(const std::string& text, std::uint16_t ports[3]) {
    std::uint16_t parsed[3];
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        auto comma = text.find(',', start);
        if ((i < 2) == (comma == std::string::npos)) return false;
        if (!parsePort(text.substr(start, comma - start), parsed[i])) return false;
        start = comma + 1;
    }
    for (int i = 0; i < 3; ++i)
        ports[i] = parsed[i];
    return true;
}

bool checkMacRange(const EmulatorOptions& options, std::string& error) {
    constexpr std::uint64_t lastMac = 0xFFFFFFFFFFFFull;
    const auto count = static_cast<std::uint64_t>(gatewayCount(options));
    if (count > 0 && lastMac - macNumber(options.firstMac) < count - 1) {
        error = "the MAC addresses of " + std::to_string(count) + " gateways from " +
                options.firstMac.toString() + " pass FF:FF:FF:FF:FF:FF";
        return false;
    }
    return true;
}

bool checkLoopback(const EmulatorOptions& options, std::string& error) {
    if (options.allowNonLoopback) return true;
    std::uint32_t last =
        options.baseAddress + static_cast<std::uint32_t>(gatewayCount(options)) - 1;
    if (!isLoopback(options.baseAddress) || !isLoopback(last) || last < options.baseAddress) {
        error = "the gateway addresses leave 127.0.0.0/8 (see --allow-non-loopback)";
        return false;
    }
    const std::pair<const char*, std::uint32_t> others[] = {
        {"--discovery-address", options.discovery.address},
        {"--debug-to", options.debugTo.address},
        {"--datacentre", options.datacentre ? options.datacentreAddress : 0x7F000001u},
    };
    for (const auto& other : others) {
        if (!isLoopback(other.second)) {
            error =
                std::string(other.first) + " is not a loopback address (see --allow-non-loopback)";
            return false;
        }
    }
    return true;
}

} // namespace

const char* usageText() {
    return usage;
}

int gatewayCount(const EmulatorOptions& options) {
    return options.gateways + static_cast<int>(options.addedTypes.size());
}

kelmot::MacAddress macOfGateway(const EmulatorOptions& options, int index) {
    const std::uint64_t number = macNumber(options.firstMac) + static_cast<std::uint64_t>(index);
    std::array<std::uint8_t, 6> bytes{};
    for (int i = 0; i < 6; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(number >> (8 * (5 - i)));
    return kelmot::MacAddress(bytes);
}

const std::vector<std::string>& rawAnswerItems() {
    static const std::vector<std::string> items = {"system-status", "interface-status",
                                                   "package-status", "firewall"};
    return items;
}

std::string faultName(FaultKind kind) {
    switch (kind) {
    case FaultKind::None:
        return "none";
    case FaultKind::BadCrc:
        return "bad-crc";
    case FaultKind::CloseMidMessage:
        return "close-mid-message";
    case FaultKind::Silent:
        return "silent";
    case FaultKind::Drip:
        return "drip";
    case FaultKind::Status:
        return "status";
    case FaultKind::Redirect:
        return "redirect";
    case FaultKind::RedirectRefused:
        return "redirect-refused";
    }
    return "none";
}

bool parseOptions(int argc, char** argv, EmulatorOptions& options, std::string& error) {
    using Setter = std::function<bool(const std::string&)>;
    long number = 0;
    const std::map<std::string, Setter> withValue = {
        {"--gateways",
         [&](const std::string& v) {
             if (!parseNumber(v, 0, 65535, number)) return false;
             options.gateways = static_cast<int>(number);
             return true;
         }},
        {"--first-mac", [&](const std::string& v) { return parseMac(v, options.firstMac); }},
        {"--base-address",
         [&](const std::string& v) { return parseAddress(v, options.baseAddress); }},
        {"--config-port", [&](const std::string& v) { return parsePort(v, options.configPort); }},
        {"--add-type",
         [&](const std::string& v) {
             std::uint16_t type = 0;
             if (!parseHardwareType(v, type)) return false;
             options.addedTypes.push_back(type);
             return true;
         }},
        {"--discovery-address",
         [&](const std::string& v) { return parseAddress(v, options.discovery.address); }},
        {"--discovery-port",
         [&](const std::string& v) { return parsePort(v, options.discovery.port); }},
        {"--state",
         [&](const std::string& v) {
             options.stateDir = v;
             return !v.empty();
         }},
        {"--package-name",
         [&](const std::string& v) { return parsePackageName(v, options.packageNames); }},
        {"--answer-delay",
         [&](const std::string& v) {
             if (!parseNumber(v, 0, 60000, number)) return false;
             options.answerDelayMs = static_cast<int>(number);
             return true;
         }},
        {"--fault",
         [&](const std::string& v) {
             FaultSpec fault;
             if (!parseFault(v, fault)) return false;
             for (const FaultSpec& other : options.faults)
                 if (other.mac == fault.mac) return false;
             options.faults.push_back(fault);
             return true;
         }},
        {"--raw-answer",
         [&](const std::string& v) {
             RawAnswer answer;
             if (!parseRawAnswer(v, answer)) return false;
             options.rawAnswers.push_back(answer);
             return true;
         }},
        {"--debug-to", [&](const std::string& v) { return parseEndpoint(v, options.debugTo); }},
        {"--debug-interval",
         [&](const std::string& v) { return parseDouble(v, 0, 86400, options.debugInterval); }},
        {"--datacentre",
         [&](const std::string& v) {
             options.datacentre = true;
             return parseAddress(v, options.datacentreAddress);
         }},
        {"--datacentre-ports",
         [&](const std::string& v) { return parseDatacentrePorts(v, options.datacentrePorts); }},
        {"--ftp-password",
         [&](const std::string& v) {
             options.ftpPassword = v;
             return !v.empty();
         }},
        {"--ftp-port", [&](const std::string& v) { return parsePort(v, options.ftpPort); }},
        {"--generation",
         [&](const std::string& v) {
             if (v != "2" && v != "3") return false;
             options.generation = v[0] - '0';
             return true;
         }},
        {"--kernel-version",
         [&](const std::string& v) {
             unsigned major = 0, minor = 0, patch = 0;
             char tail = 0;
             if (std::sscanf(v.c_str(), "%u.%u.%u%c", &major, &minor, &patch, &tail) != 3)
                 return false;
             options.kernelVersion = v;
             return true;
         }},
        {"--console-delay-scale",
         [&](const std::string& v) { return parseDouble(v, 0, 100, options.consoleDelayScale); }},
    };
    const std::map<std::string, bool*> flags = {
        {"--answer-twice", &options.answerTwice},
        {"--debug-garbled", &options.debugGarbled},
        {"--console", &options.console},
        {"--allow-non-loopback", &options.allowNonLoopback},
        {"--help", &options.help},
        {"-h", &options.help},
        {"--version", &options.version},
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        auto equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            inlineValue = true;
        }
        auto flag = flags.find(arg);
        if (flag != flags.end() && !inlineValue) {
            *flag->second = true;
            continue;
        }
        auto setter = withValue.find(arg);
        if (setter == withValue.end()) {
            error = "unknown option '" + arg + "'";
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                error = "option '" + arg + "' needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (!setter->second(value)) {
            error = "bad value '" + value + "' for option '" + arg + "'";
            return false;
        }
    }
    if (options.help || options.version) return true;
    return checkMacRange(options, error) && checkLoopback(options, error);
}

} // namespace gwemu
