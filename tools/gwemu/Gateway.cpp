#include "Gateway.h"

#include "Report.h"

namespace gwemu {

Gateway::Gateway(int index, const kelmot::MacAddress& mac, std::uint16_t hardwareId,
                 std::uint32_t address)
    : number(index), macAddress(mac), type(hardwareId), ownAddress(address),
      bootTime(std::chrono::steady_clock::now()), state(address) {}

void Gateway::keepStateIn(const std::string& dir) {
    stateDir = dir;
    state.load(dir);
    persist();
}

void Gateway::persist(int slot) {
    if (stateDir.empty()) return;
    bool ok = state.save(stateDir);
    if (slot >= 0) ok = state.savePackage(stateDir, slot) && ok;
    if (!ok) complain("cannot write the state of " + macText() + " in " + stateDir);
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
    bootTime = std::chrono::steady_clock::now();
}

} // namespace gwemu
