#pragma once
// Field-by-field comparison of a device as a session holds it with the same device as its
// gateway reports it, one configuration section at a time.

#include <string>
#include <vector>

#include "fleet/FleetReport.h"
#include "fleet/FleetSection.h"
#include "model/CGApplications.h"
#include "model/CGDialTimes.h"
#include "model/CGFirewallSettings.h"
#include "model/Device.h"
#include "model/NetworkSetting.h"

namespace kelmot::DeviceComparison {

/// The interface records: the addressing mode, and the three addresses only when both
/// sides use static addressing (under DHCP they are whatever the gateway leased).
std::vector<FieldDifference> network(const NetworkSetting& session, const NetworkSetting& gateway);

/// Sharing as it takes effect: "natEnabled" and "sharedIF", where sharing of "lo" counts
/// as sharing off with no interface.
std::vector<FieldDifference> sharing(const CGFirewallSettings& session,
                                     const CGFirewallSettings& gateway);

/// The dial schedule: "dialType", "onBootDial" and the windows ("intervals", in UTC).
/// The display mode is the PC's choice, not the gateway's, and takes no part.
std::vector<FieldDifference> dialTimes(const CGDialTimes& session, const CGDialTimes& gateway);

/// The package slots: "pkgN" for a slot only one side has, else "pkgN.active" and
/// "pkgN.name".
std::vector<FieldDifference> applications(const CGApplications& session,
                                          const CGApplications& gateway);

/// Why the session's device holds nothing to compare for the section (no "eth0" record
/// for network, or a section no gateway reports), or empty when it holds something.
std::string nothingToCompare(FleetSection section, const Device& session);

/// Compares one section of two devices (network, sharing, dialtimes or applications) into
/// `differences`. False, with nothing compared, where nothingToCompare says why.
bool compare(FleetSection section, const Device& session, const Device& gateway,
             std::vector<FieldDifference>& differences);

} // namespace kelmot::DeviceComparison
