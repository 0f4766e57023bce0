#pragma once
// One exchange per section of a device's configuration, written once for the pages and
// the fleet runs. A fetch reads the gateway's copy over the device's own section and
// stores it only on success; a send takes what it sends from the device. Each makes a
// fresh client from the link, so it can run on a worker with its own objects.

#include <string>
#include <vector>

#include "gateway/GatewayLink.h"
#include "gateway/PackageImage.h"
#include "model/Device.h"
#include "model/NetworkSetting.h"
#include "model/ValueTypes.h"
#include "protocol/NetStatusRecord.h"

namespace kelmot::GatewaySections {

/// The interface record of that type and number ("eth", 0) into the device's network
/// settings.
int fetchInterface(const GatewayLink& link, Ipv4Address address, const std::string& deviceType,
                   int deviceNum, Device& device);
/// Sends one interface record.
int sendInterface(const GatewayLink& link, Ipv4Address address, const NetworkSetting& record);
/// Connection sharing ("firewall.cfg").
int fetchSharing(const GatewayLink& link, Ipv4Address address, Device& device);
int sendSharing(const GatewayLink& link, Ipv4Address address, const Device& device);
/// Modem accounts ("chat.dial"); the gateway has no way to give them back.
int sendModemAccounts(const GatewayLink& link, Ipv4Address address, const Device& device);
/// Dial schedule ("modMgr.cfg").
int fetchDialTimes(const GatewayLink& link, Ipv4Address address, Device& device);
int sendDialTimes(const GatewayLink& link, Ipv4Address address, const Device& device);
/// The package slots the gateway reports.
int fetchPackageStatus(const GatewayLink& link, Ipv4Address address, Device& device);
/// Uploads the file at `path` into package slot `slot`.
int uploadPackage(const GatewayLink& link, Ipv4Address address, int slot, const std::string& path);
/// Uploads a package read before into package slot `slot`.
int uploadPackage(const GatewayLink& link, Ipv4Address address, int slot,
                  const PackageImage& package);

/// Up to `capacity` interface status records into `records`.
int fetchNetStatus(const GatewayLink& link, Ipv4Address address, int capacity,
                   std::vector<NetStatusRecord>& records);
/// The system status text.
int fetchSystemStatus(const GatewayLink& link, Ipv4Address address, std::string& text);
/// Asks the gateway to reboot.
int reboot(const GatewayLink& link, Ipv4Address address);

} // namespace kelmot::GatewaySections
