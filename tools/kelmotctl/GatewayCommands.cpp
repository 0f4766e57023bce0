/*
 * Runs one command against one gateway. runGatewayCommand looks the command name up in a table of
 * handlers, sets the trace sink, calls the handler with the link and the invocation, and turns the
 * returned exchange status into an exit status, printing the failure cause and the status name
 * when it is not NoError. Each handler first checks its word count, then parses its words through
 * helpers that throw UsageProblem or SessionFileProblem. Those exceptions unwind straight to
 * runGatewayCommand, so no exchange starts once one is thrown. Handlers that fetch print only when
 * the exchange returned NoError.
 */
#include "GatewayCommands.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

#include "CommandLine.h"
#include "ExitStatus.h"
#include "Usage.h"
#include "diagnostics/NetStatusText.h"
#include "gateway/GatewaySections.h"
#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "options/OptionValue.h"
#include "platform/FailureCause.h"
#include "platform/PrintableText.h"
#include "platform/Trace.h"
#include "protocol/GatewayMessage.h"

namespace kelmotctl {
namespace {

using kelmot::GatewayLink;
using kelmot::GwStatus::NoError;
namespace Sections = kelmot::GatewaySections;

// Handed to fetchNetStatus as the capacity of the record list it fills.
constexpr int netStatusCapacity = 10;

// A usage problem found while reading a command's arguments.
struct UsageProblem {
    std::string text;
};

// A session file that cannot be read or lacks the device named; the message is out.
struct SessionFileProblem {};

// The invocation holds the gateway address in host order; this wraps it for the link.
kelmot::Ipv4Address address(const Invocation& call) {
    return kelmot::Ipv4Address::fromHostOrder(call.gateway);
}

// The message reads e.g. "reboot takes no arguments"; `form` is the part after "takes".
void expectArgs(const Invocation& call, std::size_t count, const char* form) {
    if (call.words.size() != count) throw UsageProblem{call.command + " takes " + form};
}

// "eth0" names interface type "eth", number 0; the client decides which ones exist.
kelmot::NetworkSetting interfaceNamed(const std::string& key) {
    // For "eth0" the first digit is at 3, giving type "eth" and number text "0". Digits at 0
    // ("0eth") leave no type, and npos ("eth") leaves no number; both are refused. The number text
    // must also pass OptionValue::number within 0..0x7FFFFFFF, which keeps the later cast to int32
    // in range.
    const std::size_t digits = key.find_first_of("0123456789");
    unsigned long number = 0;
    std::string ignored;
    if (digits == 0 || digits == std::string::npos ||
        !kelmot::OptionValue::number(key.substr(digits), 0, 0x7FFFFFFF, number, ignored))
        throw UsageProblem{kelmot::OptionValue::quoted(key) +
                           " is not an interface name such as eth0"};
    kelmot::NetworkSetting setting;
    setting.deviceType = key.substr(0, digits);
    setting.deviceNum = static_cast<std::int32_t>(number);
    return setting;
}

kelmot::Ipv4Address addressArg(const std::string& text) {
    std::uint32_t address = 0;
    std::string problem;
    // The parser's own wording becomes the usage message.
    if (!kelmot::OptionValue::address(text, address, problem)) throw UsageProblem{problem};
    return kelmot::Ipv4Address::fromHostOrder(address);
}

// A device of a session file. The file and the device are the user's, not the gateway's:
// a missing one ends the command with the session-file status before any exchange.
kelmot::Device deviceFromSession(const std::string& path, const std::string& macText) {
    kelmot::MacAddress mac;
    std::string problem;
    // The MAC is parsed before the file is opened, so a malformed MAC is a usage error even when
    // the session file is also unreadable.
    if (!kelmot::OptionValue::mac(macText, mac, problem)) throw UsageProblem{problem};
    kelmot::KelmotSettings session;
    std::string error;
    if (!kelmot::SessionFile::load(path, session, error)) {
        // The message is printed here because SessionFileProblem carries no text;
        // runGatewayCommand only maps it to the session-file status.
        std::fprintf(stderr, "kelmotctl: cannot read %s\n",
                     kelmot::SessionFile::loadFailure(kelmot::printableText(path), error).c_str());
        throw SessionFileProblem{};
    }
    kelmot::Device device;
    if (!session.findDevice(mac, device)) {
        std::fprintf(stderr, "kelmotctl: no device %s in %s\n", mac.toString().c_str(),
                     kelmot::printableText(path).c_str());
        throw SessionFileProblem{};
    }
    return device;
}

const char* boolText(bool value) {
    return value ? "true" : "false";
}

int reboot(const GatewayLink& link, const Invocation& call) {
    expectArgs(call, 0, "no arguments");
    return Sections::reboot(link, address(call));
}

int sysinfo(const GatewayLink& link, const Invocation& call) {
    expectArgs(call, 0, "no arguments");
    std::string text;
    const int status = Sections::fetchSystemStatus(link, address(call), text);
    // The text is the gateway's lines; anything but printable US-ASCII and line breaks is
    // escaped, so the gateway cannot drive the terminal or forge a line through a lone CR.
    if (status == NoError) std::cout << kelmot::printableLines(text);
    return status;
}

int netstatus(const GatewayLink& link, const Invocation& call) {
    expectArgs(call, 0, "no arguments");
    std::vector<kelmot::NetStatusRecord> records;
    const int status = Sections::fetchNetStatus(link, address(call), netStatusCapacity, records);
    if (status != NoError) return status;
    for (const std::string& line : kelmot::NetStatusText::lines(records))
        std::printf("%s\n", line.c_str());
    return status;
}

int getNetwork(const GatewayLink& link, const Invocation& call) {
    expectArgs(call, 1, "IFACE");
    kelmot::NetworkSetting setting = interfaceNamed(call.words[0]);
    kelmot::Device device;
    const int status = Sections::fetchInterface(link, address(call), setting.deviceType,
                                                setting.deviceNum, device);
    // Nothing is printed unless the exchange succeeded and the fetched device holds this
    // interface's key. The status is returned either way.
    if (status == NoError &&
        device.getNetworkSettings().getInterface(setting.interfaceKey(), setting))
        std::printf("configType=%s ip=%s mask=%s gateway=%s\n",
                    setting.configType ? "STATIC" : "DHCP", setting.networkIP.toString().c_str(),
                    setting.networkMask.toString().c_str(),
                    setting.networkGateway.toString().c_str());
    return status;
}

int putNetwork(const GatewayLink& link, const Invocation& call) {
    const char* form = "IFACE dhcp or IFACE static IP MASK GATEWAY";
    // This check comes before reading words[1], which must exist to choose the mode.
    if (call.words.size() < 2) throw UsageProblem{call.command + " takes " + form};
    kelmot::NetworkSetting setting = interfaceNamed(call.words[0]);
    const std::string& mode = call.words[1];
    if (mode == "dhcp") {
        // Each mode then demands its exact count: dhcp takes 2 words, static takes 5 (interface,
        // mode, IP, mask, gateway).
        expectArgs(call, 2, form);
        setting.configType = false;
    } else if (mode == "static") {
        expectArgs(call, 5, form);
        setting.configType = true;
        setting.networkIP = addressArg(call.words[2]);
        setting.networkMask = addressArg(call.words[3]);
        setting.networkGateway = addressArg(call.words[4]);
    } else {
        throw UsageProblem{call.command + " takes " + form};
    }
    return Sections::sendInterface(link, address(call), setting);
}

int getSharing(const GatewayLink& link, const Invocation& call) {
    expectArgs(call, 0, "no arguments");
    kelmot::Device device;
    const int status = Sections::fetchSharing(link, address(call), device);
    // The settings are copied whatever the status, but they are printed only on NoError.
    const kelmot::CGFirewallSettings sharing = device.getFirewallSettings();
    if (status == NoError)
        std::printf("natEnabled=%s sharedIF=%s\n", boolText(sharing.isNatEnabled()),
                    kelmot::printableText(sharing.getSharedIF()).c_str());
    return status;
}

int putSharing(const GatewayLink& link, const Invocation& call) {
    expectArgs(call, 1, "none or IFNAME");
    kelmot::CGFirewallSettings sharing;
    // "none" sends the settings as constructed. Any other word turns NAT on and shares that
    // interface name.
    if (call.words[0] != "none") {
        sharing.setNatEnabled(true);
        sharing.setSharedIF(call.words[0]);
    }
    kelmot::Device device;
    device.setFirewallSettings(sharing);
    return Sections::sendSharing(link, address(call), device);
}

int putModem(const GatewayLink& link, const Invocation& call) {
    expectArgs(call, 2, "SESSION MAC");
    // A missing file or device throws here, before the link is used.
    const kelmot::Device device = deviceFromSession(call.words[0], call.words[1]);
    return Sections::sendModemAccounts(link, address(call), device);
}

int getDialTimes(const GatewayLink& link, const Invocation& call) {
    expectArgs(call, 0, "no arguments");
    kelmot::Device device;
    const int status = Sections::fetchDialTimes(link, address(call), device);
    if (status != NoError) return status;
    // The dial times are rendered in dialer-file form into a string so the whole text can be
    // escaped before it reaches the terminal.
    std::ostringstream file;
    device.getDialTimes().writeDialerFile(file);
    std::cout << kelmot::printableLines(file.str());
    return status;
}

int putDialTimes(const GatewayLink& link, const Invocation& call) {
    expectArgs(call, 2, "SESSION MAC");
    const kelmot::Device device = deviceFromSession(call.words[0], call.words[1]);
    return Sections::sendDialTimes(link, address(call), device);
}

int pkgStatus(const GatewayLink& link, const Invocation& call) {
    expectArgs(call, 0, "no arguments");
    kelmot::Device device;
    const int status = Sections::fetchPackageStatus(link, address(call), device);
    if (status != NoError) return status;
    const kelmot::CGApplications applications = device.getApplications();
    // One line per application entry, in the order entries() yields them.
    for (const auto& [number, entry] : applications.entries())
        std::printf("pkgNum=%u active=%s name=%s\n", static_cast<unsigned>(number),
                    boolText(entry.active), kelmot::printableText(entry.name).c_str());
    return status;
}

int pkgUpload(const GatewayLink& link, const Invocation& call) {
    expectArgs(call, 2, "SLOT FILE");
    unsigned long slot = 0;
    std::string problem;
    // The range 0..255 is checked before the narrowing cast to int below.
    if (!kelmot::OptionValue::number(call.words[0], 0, 255, slot, problem))
        throw UsageProblem{"SLOT: " + problem};
    return Sections::uploadPackage(link, address(call), static_cast<int>(slot), call.words[1]);
}

using Command = std::function<int(const GatewayLink&, const Invocation&)>;

const std::map<std::string, Command>& commands() {
    // Built once on first use. Because std::map sorts by key, lookups and name listings follow
    // alphabetical order.
    static const std::map<std::string, Command> table = {
        {"reboot", reboot},
        {"sysinfo", sysinfo},
        {"netstatus", netstatus},
        {"get-network", getNetwork},
        {"put-network", putNetwork},
        {"get-sharing", getSharing},
        {"put-sharing", putSharing},
        {"put-modem", putModem},
        {"get-dialtimes", getDialTimes},
        {"put-dialtimes", putDialTimes},
        {"pkg-status", pkgStatus},
        {"pkg-upload", pkgUpload},
    };
    return table;
}

} // namespace

bool isGatewayCommand(const std::string& name) {
    return commands().count(name) != 0;
}

std::vector<std::string> gatewayCommandNames() {
    std::vector<std::string> names;
    // The names come out in ascending order, from the map's keys.
    for (const auto& entry : commands())
        names.push_back(entry.first);
    return names;
}

int runGatewayCommand(const Invocation& call) {
    try {
        // at() throws std::out_of_range for a name missing from the table, and only UsageProblem
        // and SessionFileProblem are caught below.
        const Command& command = commands().at(call.command);
        // The sink is chosen before the handler runs, so every trace of the exchange follows
        // --trace.
        kelmot::setTraceSink(call.trace ? kelmot::stderrTraceSink() : kelmot::silentTraceSink());
        const int status = command(CommandLine::linkOf(call), call);
        // Standard output is flushed first so that what the command printed comes before the error
        // lines on standard error.
        std::cout.flush();
        // The cause says what the status cannot (which directory refused a payload file);
        // it goes out even with the traces silenced.
        const std::string cause = kelmot::takeFailureCause();
        if (status != NoError && !cause.empty()) std::fprintf(stderr, "%s\n", cause.c_str());
        if (status != NoError)
            std::fprintf(stderr, "error %i: %s\n", status,
                         kelmot::statusName(static_cast<unsigned int>(status)));
        // Success maps to exit 0; a failed exchange's status is translated by exitStatusOf.
        return exitStatusOf(status);
    } catch (const UsageProblem& problem) {
        // Argument problems from any handler or helper end here with the usage status, and no
        // exchange is attempted.
        return usageError(problem.text);
    } catch (const SessionFileProblem&) {
        return kSessionFileExit;
    }
}

} // namespace kelmotctl
