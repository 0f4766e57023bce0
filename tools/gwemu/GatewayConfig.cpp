#include "GatewayConfig.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Net.h"
#include "platform/Trace.h"

namespace gwemu {
namespace {

const char* const factoryDialer =
    "CONNECT_TYPE: INTERVAL\nCONNECT_ON_START: 15\nINTERVAL: 200,30\n";

// The model readers trace every field they parse; the emulator's output is for requests.
kelmot::TraceSink quiet() {
    return kelmot::silentTraceSink();
}

std::string readFile(const std::filesystem::path& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool writeFile(const std::filesystem::path& path, const std::string& text) {
    // Written beside and renamed over, so a crash never leaves half a file.
    std::filesystem::path temporary = path;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

std::string interfaceText(const InterfaceRecord& record) {
    return std::string("mode ") + (record.mode == 1 ? "dhcp" : "static") + "\naddress " +
           addressText(record.address) + "\nnetmask " + addressText(record.netmask) + "\ngateway " +
           addressText(record.gateway) + "\n";
}

void readInterfaceText(const std::string& text, InterfaceRecord& record) {
    std::istringstream in(text);
    std::string key, value;
    while (in >> key >> value) {
        if (key == "mode") record.mode = value == "dhcp" ? 1 : 0;
        if (key == "address") parseAddress(value, record.address);
        if (key == "netmask") parseAddress(value, record.netmask);
        if (key == "gateway") parseAddress(value, record.gateway);
    }
}

// One line per slot: number, start-at-boot flag, name; the package itself is a file beside.
// Names from --package-name stay out: they may hold a line end, and the option gives them
// again at the next start.
std::string slotsText(const std::map<int, PackageSlot>& packages) {
    std::string text;
    for (const auto& slot : packages)
        if (!slot.second.exactName)
            text += std::to_string(slot.first) + "|" + (slot.second.startAtBoot ? "1" : "0") + "|" +
                    slot.second.name + "\n";
    return text;
}

} // namespace

GatewayConfig::GatewayConfig(std::uint32_t address) {
    eth0 = InterfaceRecord{0, address, 0xFF000000u, 0x7F000001u};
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
    firewall = received;
    return true;
}

bool GatewayConfig::takeDialerFile(const std::string& text) {
    if (text.empty()) return false;
    kelmot::ScopedTraceSink silence(quiet());
    kelmot::CGDialTimes received;
    received.clearIntervals();
    std::istringstream in(text);
    received.readDialerFile(in);
    dialTimes = received;
    return true;
}

void GatewayConfig::load(const std::string& dir) {
    namespace fs = std::filesystem;
    bool found = false;
    std::string text = readFile(fs::path(dir) / "eth0.cfg", found);
    if (found) readInterfaceText(text, eth0);
    text = readFile(fs::path(dir) / "firewall.cfg", found);
    if (found) takeFirewallFile(text);
    text = readFile(fs::path(dir) / "modMgr.cfg", found);
    if (found) takeDialerFile(text);
    chatDial = readFile(fs::path(dir) / "chat.dial", found);
    text = readFile(fs::path(dir) / "packages.txt", found);
    if (!found) return;
    packages.clear();
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        auto first = line.find('|');
        auto second = line.find('|', first == std::string::npos ? first : first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        int slot = std::atoi(line.substr(0, first).c_str());
        if (slot < 0 || slot > 255) continue;
        PackageSlot& entry = packages[slot];
        entry.startAtBoot = line.substr(first + 1, second - first - 1) != "0";
        entry.name = line.substr(second + 1);
        entry.contents = readFile(fs::path(dir) / ("slot-" + std::to_string(slot) + ".pkg"), found);
    }
}

bool GatewayConfig::save(const std::string& dir) const {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(dir, error);
    bool ok = writeFile(fs::path(dir) / "eth0.cfg", interfaceText(eth0)) &&
              writeFile(fs::path(dir) / "firewall.cfg", firewallFile()) &&
              writeFile(fs::path(dir) / "modMgr.cfg", dialerFile()) &&
              writeFile(fs::path(dir) / "packages.txt", slotsText(packages));
    if (!chatDial.empty()) ok = writeFile(fs::path(dir) / "chat.dial", chatDial) && ok;
    return ok;
}

bool GatewayConfig::savePackage(const std::string& dir, int slot) const {
    auto found = packages.find(slot);
    if (found == packages.end()) return false;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    return writeFile(std::filesystem::path(dir) / ("slot-" + std::to_string(slot) + ".pkg"),
                     found->second.contents);
}

} // namespace gwemu
