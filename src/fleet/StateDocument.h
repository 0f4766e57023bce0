#pragma once
// A gateway's readable configuration as one JSON document, section by section: what
// `kelmotctl state` prints, what a desired-state file holds, and what backup reports show.

#include <set>

#include <nlohmann/json.hpp>

#include "fleet/FleetSection.h"
#include "model/CGApplications.h"
#include "model/CGDialTimes.h"
#include "model/CGFirewallSettings.h"
#include "model/Device.h"
#include "model/NetworkSetting.h"

namespace kelmot::StateDocument {

using Json = nlohmann::ordered_json;

/// {"configType": "STATIC"|"DHCP", "networkIP", "networkMask", "networkGateway"}.
Json interface(const NetworkSetting& setting);
/// {"natEnabled", "sharedIF"} as the gateway wrote them ("lo" included).
Json sharing(const CGFirewallSettings& sharing);
/// {"dialType": "interval"|"always", "onBootDial", "intervals": [{"start", "duration"}]},
/// the windows in ascending UTC start, `start` in minutes after midnight UTC.
Json dialTimes(const CGDialTimes& times);
/// [{"pkgNum", "active", "name"}] in ascending slot number.
Json applications(const CGApplications& applications);

/// The document of the chosen sections of `device` (network, sharing, dialtimes,
/// applications; "network" holds the "eth0" record when the device has one), in that
/// order. The modem accounts are never part of it: no gateway reports them.
Json document(const Device& device, const std::set<FleetSection>& sections);

} // namespace kelmot::StateDocument
