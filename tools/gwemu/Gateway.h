#pragma once
// One emulated gateway: its identity, its fault and the configuration state its services
// read and change.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "GatewayConfig.h"
#include "Options.h"
#include "discovery/DiscoveryDatagram.h"
#include "model/ValueTypes.h"

namespace gwemu {

class Gateway {
public:
    Gateway(int index, const kelmot::MacAddress& mac, std::uint16_t hardwareId,
            std::uint32_t address);

    int index() const { return number; }
    const kelmot::MacAddress& mac() const { return macAddress; }
    std::string macText() const { return macAddress.toString(); }
    std::uint16_t hardwareId() const { return type; }
    /// The gateway's own address (host byte order).
    std::uint32_t address() const { return ownAddress; }
    kelmot::GatewayAnnouncement announcement() const;

    const FaultSpec& fault() const { return faultSpec; }
    void setFault(const FaultSpec& fault) { faultSpec = fault; }

    /// Answers a Get Data request for `item` (see rawAnswerItems) with `bytes` from now on.
    void setRawAnswer(const std::string& item, const std::string& bytes) {
        rawAnswers[item] = bytes;
    }
    /// The bytes given for `item`, or null when the gateway answers with its own data.
    const std::string* rawAnswer(const std::string& item) const {
        auto found = rawAnswers.find(item);
        return found == rawAnswers.end() ? nullptr : &found->second;
    }

    /// Seconds since the last (emulated) boot.
    long uptimeSeconds() const;
    void reboot();

    GatewayConfig& config() { return state; }

    /// Versions the system status reports (and the console, for the first gateway).
    void setVersions(const std::string& kernel, const std::string& user) {
        kernelVersion = kernel;
        userVersion = user;
    }
    const std::string& kernel() const { return kernelVersion; }
    const std::string& userImage() const { return userVersion; }
    /// Keeps the state in files in the folder `name` under `top` from now on and reads what
    /// is there; false with why when the folder cannot be had.
    bool keepStateIn(const ConfinedFolder& top, const std::string& name, std::string& error);
    /// Writes the state (and, when `slot` is 0 or more, that uploaded package) to its files.
    void persist(int slot = -1);

private:
    int number;
    kelmot::MacAddress macAddress;
    std::uint16_t type;
    std::uint32_t ownAddress;
    FaultSpec faultSpec;
    std::map<std::string, std::string> rawAnswers;
    std::chrono::steady_clock::time_point bootTime;
    GatewayConfig state;
    ConfinedFolder stateDir;
    std::string kernelVersion;
    std::string userVersion;
};

} // namespace gwemu
