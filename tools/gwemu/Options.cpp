/*
 * Turns the emulator's command line into an EmulatorOptions value and holds the manual that --help
 * prints. parseOptions builds a table in which each option name is bound to a reader lambda that
 * writes one field of the options, and the shared OptionParser hands each value to its reader. The
 * readers here check numbers, ports, decimals, MAC addresses, endpoints, faults, raw answers and
 * package names, and write their target only once the whole value is valid. After parsing, two
 * checks look at the options together: the gateways' MAC range must fit in 48 bits, and every
 * address must stay in loopback unless allowed. gatewayCount, macOfGateway, rawAnswerItems and
 * faultName derive per-gateway values from the same options and names.
 */
#include "Options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>

#include "options/OptionParser.h"
#include "options/OptionValue.h"

namespace gwemu {
namespace {

// The manual that usageText returns. Its ranges, defaults and formats are the ones the readers and
// the table below enforce, such as ports from 0 to 65535, an answer delay from 0 to 60000 and
// exactly three data-centre ports, so a change to either side needs the other changed too.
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

    Every option that takes a value also takes it as OPTION=VALUE. Numbers are
    decimal: "010" is ten. Addresses are four decimal numbers from 0 to 255 joined by
    dots, and MAC addresses six pairs of hexadecimal digits joined by ":", nothing else.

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
        (VU4511, DA7110) or a number from 1 to 65535, decimal (4209) or hexadecimal
        with 0x (0x1071). Repeatable.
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
    --request-memory MIB
        The requests that all clients have announced and not yet sent in full may
        hold MIB mebibytes together (1 to 65536, default 256), beside the 64 MiB that
        one request may announce; a request that would pass it is answered with
        status 12 and its connection closed.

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
        The FTP server is Debian's python3-pyftpdlib run by /usr/bin/python3. It
        refuses SITE CHMOD and never writes through a symbolic link.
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
    removed on exit. Every file the emulator writes, renames or removes is reached
    from these folders one name at a time without following symbolic links: a link
    planted in their place (a gateway's folder, a file, its ".new" file, the RAM disk)
    is refused and reported on standard error, and the console's mount removes a link
    in the RAM disk, never what it points at.

EXIT STATUS
    0 after a clean stop, 1 when a service cannot be started, 64 for a bad command line.

EXAMPLES
    kelmot-gwemu --gateways 3 --console --datacentre 127.0.0.2 --debug-interval 5
    kelmot-gwemu --config-port 0 --discovery-port 0 --fault 00:90:E8:00:00:02:drip
)USAGE";

using kelmot::OptionEntry;
using kelmot::OptionValue;

// Decimal digits only, as every program's options read numbers: "010" is ten.
bool readNumber(const std::string& text, unsigned long smallest, unsigned long largest, int& out,
                std::string& problem) {
    // The shared reader checks the digits and the range and explains a failure in `problem`. `out`
    // is written only on success, and every range passed here ends at 65535 or below, so the cast
    // to int cannot overflow.
    unsigned long value = 0;
    if (!OptionValue::number(text, smallest, largest, value, problem)) return false;
    out = static_cast<int>(value);
    return true;
}

// A port the emulator binds: 0 lets the system choose.
bool readPort(const std::string& text, std::uint16_t& out, std::string& problem) {
    unsigned long value = 0;
    std::string ignored;
    // The shared reader's message is dropped so that every port option reports the same wording
    // with the range spelled out, for example for "70000" or "-1".
    if (!OptionValue::number(text, 0, 65535, value, ignored)) {
        problem = OptionValue::quoted(text) + " is not a port from 0 to 65535";
        return false;
    }
    out = static_cast<std::uint16_t>(value);
    return true;
}

bool isZero(const std::string& text) {
    // Accepts only zeros with at most one dot, such as "0", "000", "0." and ".0". It rejects ""
    // and ".", as well as "0.0.0" because that has two dots. Any other digit, as in "0.5", makes
    // it false.
    return !text.empty() && text != "." && text.find_first_not_of("0.") == std::string::npos &&
           std::count(text.begin(), text.end(), '.') <= 1;
}

// A decimal number from 0 to `largest`, fractions allowed: zero, or what the shared reader
// of positive decimal numbers takes, to the millisecond.
bool readDecimal(const std::string& text, double largest, double& out, std::string& problem) {
    int thousandths = 0;
    std::string ignored;
    // Zero is handled here because the shared seconds reader takes only positive numbers, and both
    // --debug-interval and --console-delay-scale give 0 a meaning of its own.
    if (isZero(text)) {
        out = 0;
        return true;
    }
    // The shared reader gives the value in thousandths: "2.5" yields 2500, and so `out` becomes
    // 2.5. The upper bound is `largest`, which is 86400 for the debug interval and 100 for the
    // delay scale.
    if (!OptionValue::seconds(text, thousandths, ignored, largest)) {
        // `largest` is truncated to a whole number only for the message, so 86400.0 reads as "from
        // 0 to 86400".
        problem = OptionValue::quoted(text) + " is not a decimal number from 0 to " +
                  std::to_string(static_cast<long>(largest));
        return false;
    }
    out = thousandths / 1000.0;
    return true;
}

bool readHardwareType(const std::string& text, std::uint16_t& out, std::string& problem) {
    kelmot::DeviceType type;
    // A known type name wins first. A name that resolves only to Unknown is not taken, so it falls
    // through to the numeric forms below.
    if (type.fromName(text) && type.code() != kelmot::DeviceType::Unknown) {
        out = static_cast<std::uint16_t>(type.code());
        return true;
    }
    // Hardware ids are customarily written in hexadecimal, so "0x" says which is meant.
    unsigned long value = 0;
    // The hexadecimal form is "0x" followed by one to four hex digits, for example "0x1071", which
    // gives 4209. Because at least one digit is present and at most four are allowed, the stoul
    // call below cannot throw and cannot exceed 0xFFFF. An upper-case "0X" is not taken as hex and
    // then fails as a decimal number.
    const bool hex = text.size() > 2 && text.size() <= 6 && text.compare(0, 2, "0x") == 0 &&
                     text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
    std::string ignored;
    if (hex)
        value = std::stoul(text.substr(2), nullptr, 16);
    else if (!OptionValue::number(text, 1, 0xFFFF, value, ignored))
        value = 0;
    // Both failure paths end here with a value of 0: "0x0" parses to 0, and a rejected decimal is
    // set to 0. Either way the same message is given.
    if (value < 1 || value > 0xFFFF) {
        problem = OptionValue::quoted(text) +
                  " is not a type name (VU4511, DA7110) or a number from 1 to 65535 "
                  "(0x1 to 0xFFFF)";
        return false;
    }
    out = static_cast<std::uint16_t>(value);
    return true;
}

bool readMac(const std::string& text, kelmot::MacAddress& out) {
    kelmot::MacAddress read;
    // An empty text is refused before fromString is called, and `out` keeps its old value on any
    // failure, so --first-mac keeps its default when the value is rejected.
    if (text.empty() || !read.fromString(text)) return false;
    out = read;
    return true;
}

// "ADDRESS:PORT", both as the other options read them.
bool readEndpoint(const std::string& text, Endpoint& out, std::string& problem) {
    const auto colon = text.rfind(':');
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    if (colon == std::string::npos) {
        problem = OptionValue::quoted(text) + " is not ADDRESS:PORT";
        return false;
    }
    if (!OptionValue::address(text.substr(0, colon), address, problem) ||
        !readPort(text.substr(colon + 1), port, problem))
        return false;
    out = Endpoint{address, port};
    return true;
}

// X.Y.Z, three decimal numbers.
bool isKernelVersion(const std::string& text) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        // When there is no further dot, the npos length takes the rest of the text as the last
        // part.
        const std::string part = text.substr(start, dot == std::string::npos ? dot : dot - start);
        // Each part must be one to five digits. For example, "4.1.0" passes, "4.1" has only two
        // parts, and "4..0" or "4.1.0." each yield an empty part and fail.
        if (part.empty() || part.size() > 5 ||
            part.find_first_not_of("0123456789") != std::string::npos)
            return false;
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts == 3;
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
        // When no colon is left, colon - start is still huge, so substr takes the rest of the
        // text.
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    // Six MAC groups plus the kind give 7 parts, and an argument makes 8. For example,
    // "00:90:E8:00:00:02:drip" has 7 parts, and "00:90:E8:00:00:02:status:12" has 8.
    if (parts.size() < 7 || parts.size() > 8) return false;
    std::string mac = parts[0];
    for (int i = 1; i < 6; ++i)
        mac += ":" + parts[i];
    // `out.mac` is written before the kind is checked, so on failure `out` may be half filled. The
    // caller therefore parses into a fresh FaultSpec.
    if (!readMac(mac, out.mac)) return false;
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
        // The plain kinds take no argument, so "drip:5" is refused even though "drip" is known.
        return !hasArgument;
    }
    std::string ignored;
    // status takes any code from 0 to 65535, and redirect takes a chain of 1 to 8 hops. Either
    // kind without an argument falls through to the final false.
    if (kind == "status" && hasArgument && readNumber(parts[7], 0, 65535, out.argument, ignored)) {
        out.kind = FaultKind::Status;
        return true;
    }
    if (kind == "redirect" && hasArgument && readNumber(parts[7], 1, 8, out.argument, ignored)) {
        out.kind = FaultKind::Redirect;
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
        // A doubled backslash yields one backslash and consumes both characters.
        if (at + 1 < text.size() && text[at + 1] == '\\') {
            out += '\\';
            ++at;
            continue;
        }
        // Any other backslash must begin a full "\x" with two hex digits in either case. A
        // trailing backslash, "\x4" at the end, or "\n" makes the whole value invalid rather than
        // being kept literally. For example, "A\x00\\" yields three bytes: 'A', 0 and a backslash.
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
    if (text.size() < 18 || text[17] != ':' || !readMac(text.substr(0, 17), out.mac)) return false;
    const std::size_t colon = text.find(':', 18);
    if (colon == std::string::npos) return false;
    // The item runs from index 18 to the next colon and must be one of rawAnswerItems, so an empty
    // item, as in "MAC::x", is refused.
    out.item = text.substr(18, colon - 18);
    const auto& items = rawAnswerItems();
    if (std::find(items.begin(), items.end(), out.item) == items.end()) return false;
    // Everything after that colon is the answer. It may be empty, which gives a zero-byte answer,
    // and it may contain further colons.
    return parseEscapedBytes(text.substr(colon + 1), out.bytes);
}

// SLOT:HEX, the name as pairs of hexadecimal digits so that any byte can be given.
bool parsePackageName(const std::string& text, std::map<int, std::string>& names) {
    const auto colon = text.find(':');
    int slot = 0;
    std::string ignored;
    // The slot is the decimal number before the first colon and must be from 0 to 255. The digits
    // after the colon are the name.
    if (colon == std::string::npos || !readNumber(text.substr(0, colon), 0, 255, slot, ignored))
        return false;
    const std::string hex = text.substr(colon + 1);
    // An odd digit count cannot form whole bytes. An empty HEX passes and gives an empty name.
    if (hex.size() % 2 != 0) return false;
    std::string name;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(hex[i])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
            return false;
        const char byte = static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        // The byte 0x7C is refused because it ends the name. Any other byte, including 0, is kept
        // as given. For example, "3:41420A" gives slot 3 the three bytes 'A', 'B' and a line feed.
        if (byte == '|') return false;
        name += byte;
    }
    // A repeated slot replaces the earlier name, so the last --package-name for a slot wins.
    names[slot] = name;
    return true;
}

bool parseDatacentrePorts(const std::string& text, std::uint16_t ports[3]) {
    std::uint16_t parsed[3];
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        auto comma = text.find(',', start);
        // The first two ports must each be followed by a comma, and the third must not be. So
        // "4001,6051,8085" passes, while "1,2" fails on its second port and "1,2,3,4" fails on its
        // third.
        if ((i < 2) == (comma == std::string::npos)) return false;
        std::string ignored;
        if (!readPort(text.substr(start, comma - start), parsed[i], ignored)) return false;
        start = comma + 1;
    }
    // The ports are written only after all three have parsed, so a rejected value leaves the
    // defaults untouched.
    for (int i = 0; i < 3; ++i)
        ports[i] = parsed[i];
    return true;
}

bool checkMacRange(const EmulatorOptions& options, std::string& error) {
    constexpr std::uint64_t lastMac = 0xFFFFFFFFFFFFull;
    const auto count = static_cast<std::uint64_t>(gatewayCount(options));
    // The added types are counted too. A count of 0 is skipped because count - 1 would wrap
    // around. For example, first FF:FF:FF:FF:FF:FE with 3 gateways leaves a headroom of 1, which
    // is less than 2, so the range is refused.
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
    // The DA7110 count plus one gateway per --add-type, in that order. This is the count the MAC
    // and address ranges are checked against.
    return options.gateways + static_cast<int>(options.addedTypes.size());
}

kelmot::MacAddress macOfGateway(const EmulatorOptions& options, int index) {
    // Gateways are numbered from the first MAC, and the 48-bit number is written back big-endian.
    // For example, 00:90:E8:00:00:FF plus 1 gives 00:90:E8:00:01:00. Bits above 48 are dropped,
    // and checkMacRange keeps every index below gatewayCount from reaching them.
    const std::uint64_t number = macNumber(options.firstMac) + static_cast<std::uint64_t>(index);
    std::array<std::uint8_t, 6> bytes{};
    for (int i = 0; i < 6; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(number >> (8 * (5 - i)));
    return kelmot::MacAddress(bytes);
}

const std::vector<std::string>& rawAnswerItems() {
    // These are the only items --raw-answer accepts. parseRawAnswer looks values up in this same
    // list, so an item added here becomes accepted at once.
    static const std::vector<std::string> items = {"system-status", "interface-status",
                                                   "package-status", "firewall"};
    return items;
}

std::string faultName(FaultKind kind) {
    // The names match the keys parseFault reads, with "status" and "redirect" given without their
    // argument.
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
    // This is reached only for a value outside the listed enumerators.
    return "none";
}

namespace {

// A reader that takes the value as `read` does and, when it does not, leaves the message
// to the parser ("bad value '...'").
OptionEntry::Reader plain(std::function<bool(const std::string&)> read) {
    // The parser's own message is left in place, so a failed value is reported generically.
    // Readers that need a specific message, such as ports, endpoints and duplicate faults, write
    // `problem` themselves instead.
    return [read](const std::string& text, std::string&) { return read(text); };
}

std::vector<OptionEntry> optionTable(EmulatorOptions& options) {
    // Every reader keeps references into `options`, so the table is valid only while that object
    // lives. parseOptions builds the table and uses it within the same call.
    auto portInto = [](std::uint16_t& port) -> OptionEntry::Reader {
        return [&port](const std::string& text, std::string& problem) {
            return readPort(text, port, problem);
        };
    };
    // The value is stored first, and an empty text is then refused. Because the option fails, the
    // stored empty value never reaches a successful parse.
    auto nonEmptyInto = [](std::string& value) {
        return plain([&value](const std::string& text) {
            value = text;
            return !text.empty();
        });
    };
    return {
        {"--gateways", "", true, OptionValue::numberInto(0, 65535, options.gateways), {}},
        {"--first-mac",
         "",
         true,
         plain([&options](const std::string& text) { return readMac(text, options.firstMac); }),
         {}},
        {"--base-address", "", true, OptionValue::addressInto(options.baseAddress), {}},
        {"--config-port", "", true, portInto(options.configPort), {}},
        {"--add-type",
         "",
         true,
         [&options](const std::string& text, std::string& problem) {
             // Each occurrence appends one type, so repeating --add-type adds gateways in
             // command-line order after the DA7110s.
             std::uint16_t type = 0;
             if (!readHardwareType(text, type, problem)) return false;
             options.addedTypes.push_back(type);
             return true;
         },
         {}},
        {"--state", "", true, nonEmptyInto(options.stateDir), {}},
        {"--answer-delay", "", true, OptionValue::numberInto(0, 60000, options.answerDelayMs), {}},
        {"--package-name",
         "",
         true,
         plain([&options](const std::string& text) {
             return parsePackageName(text, options.packageNames);
         }),
         {}},
        {"--request-memory",
         "",
         true,
         OptionValue::numberInto(1, EmulatorOptions::LargestRequestMemoryMiB,
                                 options.requestMemoryMiB),
         {}},
        {"--discovery-address", "", true, OptionValue::addressInto(options.discovery.address), {}},
        {"--discovery-port", "", true, portInto(options.discovery.port), {}},
        {"--answer-twice", "", false, OptionValue::flagInto(options.answerTwice), {}},
        {"--fault",
         "",
         true,
         [&options](const std::string& text, std::string& problem) {
             FaultSpec fault;
             if (!parseFault(text, fault)) return false;
             // Only one fault is allowed per MAC. A second --fault for the same gateway is refused
             // with its own message rather than replacing the first.
             for (const FaultSpec& other : options.faults)
                 if (other.mac == fault.mac) {
                     problem = "a fault for " + fault.mac.toString() + " is already given";
                     return false;
                 }
             options.faults.push_back(fault);
             return true;
         },
         {}},
        {"--raw-answer",
         "",
         true,
         plain([&options](const std::string& text) {
             RawAnswer answer;
             if (!parseRawAnswer(text, answer)) return false;
             // Raw answers are appended with no duplicate check, so several may name the same MAC
             // and item.
             options.rawAnswers.push_back(answer);
             return true;
         }),
         {}},
        {"--debug-to",
         "",
         true,
         [&options](const std::string& text, std::string& problem) {
             return readEndpoint(text, options.debugTo, problem);
         },
         {}},
        {"--debug-interval",
         "",
         true,
         [&options](const std::string& text, std::string& problem) {
             return readDecimal(text, 86400, options.debugInterval, problem);
         },
         {}},
        {"--debug-garbled", "", false, OptionValue::flagInto(options.debugGarbled), {}},
        {"--datacentre",
         "",
         true,
         [&options](const std::string& text, std::string& problem) {
             // The flag is set before the address is read. A bad address still fails the whole
             // parse, so the flag is never acted on alone.
             options.datacentre = true;
             return OptionValue::address(text, options.datacentreAddress, problem);
         },
         {}},
        {"--datacentre-ports",
         "",
         true,
         plain([&options](const std::string& text) {
             return parseDatacentrePorts(text, options.datacentrePorts);
         }),
         {}},
        {"--console", "", false, OptionValue::flagInto(options.console), {}},
        {"--generation",
         "",
         true,
         plain([&options](const std::string& text) {
             // Only the exact texts "2" and "3" are accepted, so "03" or "3.0" are refused even
             // though other numbers accept leading zeros.
             if (text != "2" && text != "3") return false;
             options.generation = text[0] - '0';
             return true;
         }),
         {}},
        {"--kernel-version",
         "",
         true,
         plain([&options](const std::string& text) {
             if (!isKernelVersion(text)) return false;
             options.kernelVersion = text;
             return true;
         }),
         {}},
        {"--ftp-password", "", true, nonEmptyInto(options.ftpPassword), {}},
        {"--ftp-port", "", true, portInto(options.ftpPort), {}},
        {"--console-delay-scale",
         "",
         true,
         [&options](const std::string& text, std::string& problem) {
             return readDecimal(text, 100, options.consoleDelayScale, problem);
         },
         {}},
        {"--allow-non-loopback", "", false, OptionValue::flagInto(options.allowNonLoopback), {}},
        {"--help", "-h", false, OptionValue::flagInto(options.help), {}},
        {"--version", "", false, OptionValue::flagInto(options.version), {}},
    };
}

} // namespace

// Parsing fills `options` in place, so any field that is not given keeps the value it had on
// entry. On failure, `error` says why.
bool parseOptions(int argc, char** argv, EmulatorOptions& options, std::string& error) {
    const kelmot::OptionParser parser(optionTable(options));
    std::vector<std::string> words;
    // argv[0] is skipped. Any words the parser leaves over are not options, and the first one is
    // reported.
    if (!parser.parse(std::vector<std::string>(argv + 1, argv + argc), words, error)) return false;
    if (!words.empty()) {
        error = "unexpected argument " + OptionValue::quoted(words.front());
        return false;
    }
    // --help and --version return before the range and loopback checks, so they work even when
    // those checks would fail. A value the parser itself rejects still fails, though.
    if (options.help || options.version) return true;
    // The MAC range is checked first, so when both are wrong only its message is reported.
    return checkMacRange(options, error) && checkLoopback(options, error);
}

} // namespace gwemu
