/*
 * Converts a gateway's configuration between its in-memory form and the text files that are
 * exchanged and kept. eth0 is written as key/value lines, and the firewall and dialer files go
 * through the model classes' readers and writers. The packages become a pipe-separated list, with
 * each upload in its own slot-N.pkg file. The constructor sets the factory values, load() lays
 * whatever files exist over them, and save() writes them all back. The model readers and writers
 * run under a silent trace sink.
 */
#include "GatewayConfig.h"

#include <sstream>

#include "Net.h"
#include "platform/DottedQuad.h"
#include "platform/Trace.h"

namespace gwemu {
namespace {

const char* const factoryDialer =
    "CONNECT_TYPE: INTERVAL\nCONNECT_ON_START: 15\nINTERVAL: 200,30\n";

// The model readers trace every field they parse; the emulator's output is for requests.
kelmot::TraceSink quiet() {
    return kelmot::silentTraceSink();
}

std::string interfaceText(const InterfaceRecord& record) {
    return std::string("mode ") + (record.mode == 1 ? "dhcp" : "static") + "\naddress " +
           addressText(record.address) + "\nnetmask " + addressText(record.netmask) + "\ngateway " +
           addressText(record.gateway) + "\n";
}

void readInterfaceText(const std::string& text, InterfaceRecord& record) {
    std::istringstream in(text);
    std::string key, value;
    // Reads whitespace-separated key/value pairs; unknown keys are skipped, missing keys keep the
    // record's current values, and any mode other than "dhcp" means static.
    while (in >> key >> value) {
        if (key == "mode") record.mode = value == "dhcp" ? 1 : 0;
        if (key == "address") kelmot::parseDottedQuad(value, record.address);
        if (key == "netmask") kelmot::parseDottedQuad(value, record.netmask);
        if (key == "gateway") kelmot::parseDottedQuad(value, record.gateway);
    }
}

// One line per slot: number, start-at-boot flag, name; the package itself is a file beside.
// Names from --package-name stay out: they may hold a line end, and the option gives them
// again at the next start.
std::string slotsText(const std::map<int, PackageSlot>& packages) {
    std::string text;
    // A slot with exactName is left out, so after a restart it is either given again by the option
    // or gone.
    for (const auto& slot : packages)
        if (!slot.second.exactName)
            text += std::to_string(slot.first) + "|" + (slot.second.startAtBoot ? "1" : "0") + "|" +
                    slot.second.name + "\n";
    return text;
}

} // namespace

GatewayConfig::GatewayConfig(std::uint32_t address) {
    eth0 = InterfaceRecord{0, address, 0xFF000000u, 0x7F000001u};
    // The factory dialer settings are parsed by the same path as a received modMgr.cfg.
    takeDialerFile(factoryDialer);
    packages[0] = PackageSlot{true, "appmgr 2.4.1", ""};
    packages[1] = PackageSlot{true, "dialer 1.9.0", ""};
    packages[2] = PackageSlot{false, "proxy 1.2.3", ""};
    packages[5] = PackageSlot{true, "meter-reader 3.0.2", ""};
}

std::string GatewayConfig::firewallFile() const {
    std::ostringstream out;
    firewall.writeFirewallFile(out);
    return out.str();
}

std::string GatewayConfig::dialerFile() const {
    kelmot::ScopedTraceSink silence(quiet());
    std::ostringstream out;
    dialTimes.writeDialerFile(out);
    return out.str();
}

bool GatewayConfig::takeFirewallFile(const std::string& text) {
    if (text.empty()) return false;
    kelmot::ScopedTraceSink silence(quiet());
    kelmot::CGFirewallSettings received;
    std::istringstream in(text);
    received.readFirewallFile(in);
    // The text is parsed into a fresh object and then assigned, so the previous settings are
    // replaced whole rather than merged; any non-empty text counts as usable.
    firewall = received;
    return true;
}

bool GatewayConfig::takeDialerFile(const std::string& text) {
    if (text.empty()) return false;
    kelmot::ScopedTraceSink silence(quiet());
    kelmot::CGDialTimes received;
    // Reading starts from an object with its intervals cleared, so only the intervals in the text
    // remain.
    received.clearIntervals();
    std::istringstream in(text);
    received.readDialerFile(in);
    dialTimes = received;
    return true;
}

void GatewayConfig::load(const ConfinedFolder& dir, std::vector<std::string>& problems) {
    auto readKept = [&dir, &problems](const std::string& name, bool& found) {
        std::string text, error;
        if (!dir.read(name, text, found, error)) problems.push_back(error);
        return text;
    };
    bool found = false;
    // The same found flag is reused, and each read sets it again.
    std::string text = readKept("eth0.cfg", found);
    if (found) readInterfaceText(text, eth0);
    text = readKept("firewall.cfg", found);
    if (found) takeFirewallFile(text);
    text = readKept("modMgr.cfg", found);
    if (found) takeDialerFile(text);
    chatDial = readKept("chat.dial", found);
    text = readKept("packages.txt", found);
    // Without packages.txt the factory slots stay; with it the whole map is replaced, so a file
    // with no valid lines leaves no slots at all.
    if (!found) return;
    packages.clear();
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        auto first = line.find('|');
        // When there is no first '|', the search starts at npos rather than npos + 1, which would
        // wrap to 0 and find a bar from the start.
        auto second = line.find('|', first == std::string::npos ? first : first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        // atoi yields 0 for text that is not a number, so such a line lands in slot 0; only 0 to
        // 255 is kept.
        int slot = std::atoi(line.substr(0, first).c_str());
        if (slot < 0 || slot > 255) continue;
        PackageSlot& entry = packages[slot];
        // Any flag other than "0" means start at boot: "3|1|proxy 1.2.3" gives slot 3, started,
        // named "proxy 1.2.3".
        entry.startAtBoot = line.substr(first + 1, second - first - 1) != "0";
        entry.name = line.substr(second + 1);
        // Each listed slot reads its slot-N.pkg; a failure to read adds a problem but keeps the
        // slot.
        entry.contents = readKept("slot-" + std::to_string(slot) + ".pkg", found);
    }
}

bool GatewayConfig::save(const ConfinedFolder& dir, std::string& error) const {
    const std::pair<const char*, std::string> files[] = {
        {"eth0.cfg", interfaceText(eth0)}, {"firewall.cfg", firewallFile()},
        {"modMgr.cfg", dialerFile()},      {"packages.txt", slotsText(packages)},
        {"chat.dial", chatDial},
    };
    // Every file is tried, so one refused name does not cost the others; the first
    // failure is the one reported.
    bool ok = true;
    for (const auto& file : files) {
        // chat.dial is skipped when empty, so no file is written for it; the other texts are
        // written even when empty.
        if (file.second.empty() && std::string(file.first) == "chat.dial") continue;
        std::string failure;
        if (!dir.write(file.first, file.second, failure)) {
            if (ok) error = failure;
            ok = false;
        }
    }
    return ok;
}

bool GatewayConfig::savePackage(const ConfinedFolder& dir, int slot, std::string& error) const {
    auto found = packages.find(slot);
    // A slot that does not exist gives false without setting error.
    if (found == packages.end()) return false;
    return dir.write("slot-" + std::to_string(slot) + ".pkg", found->second.contents, error);
}

} // namespace gwemu
