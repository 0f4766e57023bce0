/*
 * Holds one gateway's identity, uptime clock and configuration state, starting from the factory
 * values for its address. persist() writes nothing until keepStateIn() has opened a state folder.
 * After that, each call writes the whole state again.
 */
#include "Gateway.h"

#include "Report.h"

namespace gwemu {

Gateway::Gateway(int index, const kelmot::MacAddress& mac, std::uint16_t hardwareId,
                 std::uint32_t address)
    : number(index), macAddress(mac), type(hardwareId), ownAddress(address),
      bootTime(std::chrono::steady_clock::now()), state(address) {}

bool Gateway::keepStateIn(const ConfinedFolder& top, const std::string& name, std::string& error) {
    if (!top.folder(name, true, stateDir, error)) return false;
    std::vector<std::string> problems;
    // Unreadable files are reported but are not fatal; the state keeps its factory values for
    // them.
    state.load(stateDir, problems);
    for (const std::string& problem : problems)
        complain("cannot read the state of " + macText() + ": " + problem);
    // The state is written back at once, so the folder holds a full set, including files that were
    // absent before.
    persist();
    return true;
}

void Gateway::persist(int slot) {
    if (!stateDir.isOpen()) return;
    std::string error;
    bool ok = state.save(stateDir, error);
    // The package is written even when the state files failed, and ok stays false if either write
    // failed.
    if (slot >= 0) ok = state.savePackage(stateDir, slot, error) && ok;
    if (!ok) complain("cannot write the state of " + macText() + ": " + error);
}

kelmot::GatewayAnnouncement Gateway::announcement() const {
    kelmot::GatewayAnnouncement out;
    out.hardwareId = type;
    out.mac = macAddress;
    out.address = kelmot::Ipv4Address::fromHostOrder(ownAddress);
    return out;
}

long Gateway::uptimeSeconds() const {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - bootTime)
                                 .count());
}

void Gateway::reboot() {
    // A reboot only restarts the uptime clock; the configuration is left as it is.
    bootTime = std::chrono::steady_clock::now();
}

} // namespace gwemu
