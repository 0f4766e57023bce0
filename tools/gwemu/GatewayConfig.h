#pragma once
// What one emulated gateway keeps of its configuration, in the forms the configuration
// service exchanges: the eth0 record, firewall.cfg, modMgr.cfg, the last chat.dial and the
// package slots. Optionally kept in files so it survives a restart.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ConfinedFolder.h"
#include "model/CGDialTimes.h"
#include "model/CGFirewallSettings.h"

namespace gwemu {

/// The LAN interface's addressing (addresses in host byte order).
struct InterfaceRecord {
    std::uint32_t mode = 0; ///< 0 static, 1 DHCP
    std::uint32_t address = 0;
    std::uint32_t netmask = 0;
    std::uint32_t gateway = 0;
};

/// One application package slot.
struct PackageSlot {
    bool startAtBoot = true;
    std::string name;       ///< the name/version text the package status reports
    std::string contents;   ///< the uploaded package, empty for the factory packages
    bool exactName = false; ///< --package-name: reported byte for byte, never kept in files
};

class GatewayConfig {
public:
    /// The factory state of a gateway at `address` (host byte order).
    explicit GatewayConfig(std::uint32_t address);

    InterfaceRecord eth0;
    kelmot::CGFirewallSettings firewall;
    kelmot::CGDialTimes dialTimes;
    std::string chatDial; ///< the last one received; empty when none
    std::map<int, PackageSlot> packages;

    /// "firewall.cfg" and "modMgr.cfg" as the gateway sends them.
    std::string firewallFile() const;
    std::string dialerFile() const;
    /// Takes a received file; false when the text is not usable.
    bool takeFirewallFile(const std::string& text);
    bool takeDialerFile(const std::string& text);

    /// Reads the state kept in `dir` (missing files keep the factory values); each file
    /// that cannot be read (a link, say) adds a line to `problems`.
    void load(const ConfinedFolder& dir, std::vector<std::string>& problems);
    /// Writes everything but the uploaded packages into `dir`; false with why when a file
    /// fails.
    bool save(const ConfinedFolder& dir, std::string& error) const;
    /// Writes one uploaded package into `dir`.
    bool savePackage(const ConfinedFolder& dir, int slot, std::string& error) const;
};

} // namespace gwemu
