#include "GatewayCommands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include "CommandLine.h"
#include "Usage.h"
#include "gateway/GatewayLink.h"
#include "model/KelmotSettings.h"
#include "model/PrintableText.h"
#include "model/SessionFile.h"
#include "platform/FailureCause.h"
#include "platform/Trace.h"
#include "protocol/GatewayMessage.h"
#include "protocol/GwCfgCG.h"
#include "protocol/GwEndpoint.h"

namespace kelmotctl {
namespace {

using kelmot::GwCfgCG;
using kelmot::GwStatus::NoError;
using Args = std::vector<std::string>;

constexpr int netStatusCapacity = 10;

struct Invocation {
    std::uint16_t port = GwCfgCG::DefaultPort;
    int timeoutMs = -1; // keep the engine's own time-outs
    int deadlineMs = 0; // the link's default: ten times the first-chunk time-out
    bool trace = false;
    std::uint32_t address = 0;
    std::string command;
    Args rest;
};

// A usage problem found while reading the command line.
struct UsageProblem {
    std::string text;
};

Invocation parseInvocation(const Args& args) {
    Invocation call;
    std::size_t at = 0;
    auto valueOf = [&](const std::string& option) -> const std::string& {
        if (at + 1 >= args.size()) throw UsageProblem{option + " needs a value"};
        return args[++at];
    };
    for (; at < args.size() && args[at].rfind("--", 0) == 0; ++at) {
        const std::string& option = args[at];
        if (option == "--port") {
            unsigned long port = 0;
            if (!parseUnsigned(valueOf(option), 65535, port) || port == 0)
                throw UsageProblem{"--port takes a port from 1 to 65535"};
            call.port = static_cast<std::uint16_t>(port);
        } else if (option == "--timeout") {
            if (!parseSeconds(valueOf(option), call.timeoutMs))
                throw UsageProblem{"--timeout takes a positive number of seconds"};
        } else if (option == "--deadline") {
            if (!parseSeconds(valueOf(option), call.deadlineMs))
                throw UsageProblem{"--deadline takes a positive number of seconds"};
        } else if (option == "--trace") {
            call.trace = true;
        } else {
            throw UsageProblem{"unknown option '" + option + "'"};
        }
    }
    if (at >= args.size()) throw UsageProblem{"no gateway given"};
    if (!parseDottedQuad(args[at], call.address))
        throw UsageProblem{"'" + args[at] + "' is not a dotted IPv4 address"};
    if (++at >= args.size()) throw UsageProblem{"no gateway command given"};
    call.command = args[at];
    call.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(at) + 1, args.end());
    return call;
}

void expectArgs(const Invocation& call, std::size_t count, const char* form) {
    if (call.rest.size() != count) throw UsageProblem{call.command + " takes " + form};
}

// "eth0" names interface type "eth", number 0; the client decides which ones exist.
kelmot::NetworkSetting interfaceNamed(const std::string& key) {
    const std::size_t digits = key.find_first_of("0123456789");
    unsigned long number = 0;
    if (digits == 0 || digits == std::string::npos ||
        !parseUnsigned(key.substr(digits), 0x7FFFFFFF, number))
        throw UsageProblem{"'" + key + "' is not an interface name such as eth0"};
    kelmot::NetworkSetting setting;
    setting.deviceType = key.substr(0, digits);
    setting.deviceNum = static_cast<std::int32_t>(number);
    return setting;
}

kelmot::Ipv4Address addressArg(const std::string& text) {
    std::uint32_t address = 0;
    if (!parseDottedQuad(text, address))
        throw UsageProblem{"'" + text + "' is not a dotted IPv4 address"};
    return kelmot::Ipv4Address::fromHostOrder(address);
}

// A device of a session file, or the status that says why there is none.
int deviceFromSession(const std::string& path, const std::string& macText, kelmot::Device& device) {
    kelmot::MacAddress mac;
    if (!mac.fromString(macText) || mac.isZero())
        throw UsageProblem{"'" + macText + "' is not a MAC address such as 00:90:E8:00:00:01"};
    kelmot::KelmotSettings session;
    if (!kelmot::SessionFile::load(path, session)) {
        std::fprintf(stderr, "kelmotctl: cannot read session file %s\n", path.c_str());
        return kelmot::GwStatus::SourceAccessFailed;
    }
    if (!session.findDevice(mac, device)) {
        std::fprintf(stderr, "kelmotctl: no device %s in %s\n", mac.toString().c_str(),
                     path.c_str());
        return kelmot::GwStatus::UnknownDevice;
    }
    return NoError;
}

const char* boolText(bool value) {
    return value ? "true" : "false";
}

int reboot(GwCfgCG& client, const Invocation& call) {
    expectArgs(call, 0, "no arguments");
    return client.reboot(call.address);
}

int sysinfo(GwCfgCG& client, const Invocation& call) {
    expectArgs(call, 0, "no arguments");
    std::string text;
    const int status = client.getSysInfo(call.address, text);
    // The text is the gateway's lines; anything but printable US-ASCII and line breaks is
    // escaped, so the gateway cannot drive the terminal or forge a line through a lone CR.
    if (status == NoError) std::cout << kelmot::printableLines(text);
    return status;
}

int netstatus(GwCfgCG& client, const Invocation& call) {
    expectArgs(call, 0, "no arguments");
    kelmot::NetStatusRecord records[netStatusCapacity];
    int count = netStatusCapacity;
    const int status = client.getNetStatus(call.address, records, count);
    if (status != NoError) return status;
    for (int i = 0; i < count; ++i) {
        const kelmot::NetStatusRecord& r = records[i];
        const auto& mac = r.mac.raw();
        std::printf("Name: \t%s\n", kelmot::printableText(r.name).c_str());
        std::printf("    ipAddress: %s\n", r.address.toString().c_str());
        std::printf("    Netmask:   %s\n", r.mask.toString().c_str());
        std::printf("    Gateway:   %s\n", r.gateway.toString().c_str());
        std::printf("    MAC Addr:  %02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX\n\n", mac[0], mac[1],
                    mac[2], mac[3], mac[4], mac[5]);
    }
    return status;
}

int getNetwork(GwCfgCG& client, const Invocation& call) {
    expectArgs(call, 1, "IFACE");
    kelmot::NetworkSetting setting = interfaceNamed(call.rest[0]);
    const int status = client.fetchNetworkSetting(call.address, setting);
    if (status == NoError)
        std::printf("configType=%s ip=%s mask=%s gateway=%s\n",
                    setting.configType ? "STATIC" : "DHCP", setting.networkIP.toString().c_str(),
                    setting.networkMask.toString().c_str(),
                    setting.networkGateway.toString().c_str());
    return status;
}

int putNetwork(GwCfgCG& client, const Invocation& call) {
    const char* form = "IFACE dhcp or IFACE static IP MASK GATEWAY";
    if (call.rest.size() < 2) throw UsageProblem{call.command + " takes " + form};
    kelmot::NetworkSetting setting = interfaceNamed(call.rest[0]);
    const std::string& mode = call.rest[1];
    if (mode == "dhcp") {
        expectArgs(call, 2, form);
        setting.configType = false;
    } else if (mode == "static") {
        expectArgs(call, 5, form);
        setting.configType = true;
        setting.networkIP = addressArg(call.rest[2]);
        setting.networkMask = addressArg(call.rest[3]);
        setting.networkGateway = addressArg(call.rest[4]);
    } else {
        throw UsageProblem{call.command + " takes " + form};
    }
    return client.putNetworkSetting(call.address, setting);
}

int getSharing(GwCfgCG& client, const Invocation& call) {
    expectArgs(call, 0, "no arguments");
    kelmot::CGFirewallSettings sharing;
    const int status = client.fetchFirewallSettings(call.address, sharing);
    if (status == NoError)
        std::printf("natEnabled=%s sharedIF=%s\n", boolText(sharing.isNatEnabled()),
                    kelmot::printableText(sharing.getSharedIF()).c_str());
    return status;
}

int putSharing(GwCfgCG& client, const Invocation& call) {
    expectArgs(call, 1, "none or IFNAME");
    kelmot::CGFirewallSettings sharing;
    if (call.rest[0] != "none") {
        sharing.setNatEnabled(true);
        sharing.setSharedIF(call.rest[0]);
    }
    return client.putFirewallSettings(call.address, sharing);
}

int putModem(GwCfgCG& client, const Invocation& call) {
    expectArgs(call, 2, "SESSION MAC");
    kelmot::Device device;
    const int found = deviceFromSession(call.rest[0], call.rest[1], device);
    if (found != NoError) return found;
    return client.putModemAccounts(call.address, device.getModemAccounts());
}

int getDialTimes(GwCfgCG& client, const Invocation& call) {
    expectArgs(call, 0, "no arguments");
    kelmot::CGDialTimes times;
    const int status = client.fetchDialTimes(call.address, times);
    if (status != NoError) return status;
    std::ostringstream file;
    times.writeDialerFile(file);
    std::cout << kelmot::printableLines(file.str());
    return status;
}

int putDialTimes(GwCfgCG& client, const Invocation& call) {
    expectArgs(call, 2, "SESSION MAC");
    kelmot::Device device;
    const int found = deviceFromSession(call.rest[0], call.rest[1], device);
    if (found != NoError) return found;
    return client.putDialTimes(call.address, device.getDialTimes());
}

int pkgStatus(GwCfgCG& client, const Invocation& call) {
    expectArgs(call, 0, "no arguments");
    kelmot::CGApplications applications;
    const int status = client.fetchPackageStatus(call.address, applications);
    if (status != NoError) return status;
    for (const auto& [number, entry] : applications.entries())
        std::printf("pkgNum=%u active=%s name=%s\n", static_cast<unsigned>(number),
                    boolText(entry.active), kelmot::printableText(entry.name).c_str());
    return status;
}

int pkgUpload(GwCfgCG& client, const Invocation& call) {
    expectArgs(call, 2, "SLOT FILE");
    unsigned long slot = 0;
    if (!parseUnsigned(call.rest[0], 255, slot)) throw UsageProblem{"SLOT is a number 0 to 255"};
    return client.putPackageFile(call.address, static_cast<int>(slot), call.rest[1]);
}

using Command = std::function<int(GwCfgCG&, const Invocation&)>;

const std::map<std::string, Command>& commands() {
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

kelmot::GatewayLink linkOf(const Invocation& call) {
    kelmot::GatewayLink link;
    link.setPort(call.port);
    if (call.timeoutMs > 0)
        link.setTimeouts(std::min(call.timeoutMs, kelmot::GwEndpoint::DefaultFirstTimeoutMs),
                         std::min(call.timeoutMs, kelmot::GwEndpoint::DefaultLaterTimeoutMs));
    link.setDeadline(call.deadlineMs);
    return link;
}

} // namespace

bool isGatewayCommand(const Args& args) {
    if (args.empty()) return false;
    const std::string& first = args[0];
    std::uint32_t address = 0;
    return first == "--port" || first == "--timeout" || first == "--deadline" ||
           first == "--trace" || parseDottedQuad(first, address);
}

int runGatewayCommand(const Args& args) {
    try {
        const Invocation call = parseInvocation(args);
        auto command = commands().find(call.command);
        if (command == commands().end())
            throw UsageProblem{"unknown gateway command '" + call.command + "'"};
        kelmot::setTraceSink(call.trace ? kelmot::stderrTraceSink() : kelmot::silentTraceSink());
        GwCfgCG client;
        linkOf(call).configure(client);
        const int status = command->second(client, call);
        std::cout.flush();
        // The cause says what the status cannot (which directory refused a payload file);
        // it goes out even with the traces silenced.
        const std::string cause = kelmot::takeFailureCause();
        if (status != NoError && !cause.empty()) std::fprintf(stderr, "%s\n", cause.c_str());
        if (status != NoError)
            std::fprintf(stderr, "error %i: %s\n", status,
                         kelmot::statusName(static_cast<unsigned int>(status)));
        return exitStatusOf(status);
    } catch (const UsageProblem& problem) {
        return gatewayUsageError(problem.text);
    }
}

} // namespace kelmotctl
