#pragma once
// The parts of a gateway's configuration that the fleet operations read, send or compare.

#include <string>

namespace kelmot {

/// One step of a fleet operation on a gateway: a configuration section, the interface
/// status that identifies a gateway known only by its address, or the upload of a package
/// into one of its slots.
enum class FleetSection { NetStatus, Network, Sharing, Modem, DialTimes, Applications, Package };

/// "netstatus", "network", "sharing", "modem", "dialtimes", "applications" or "package".
const char* sectionName(FleetSection section);

/// The section with that name; false (`section` untouched) for any other text.
bool sectionFromName(const std::string& name, FleetSection& section);

} // namespace kelmot
