/*
 * Maps each FleetSection to its lowercase name and back through one shared table, so the two
 * directions always agree.
 */
#include "fleet/FleetSection.h"

#include <utility>

namespace kelmot {
namespace {

// A section missing from this table prints as "unknown" and cannot be parsed.
const std::pair<FleetSection, const char*> names[] = {
    {FleetSection::NetStatus, "netstatus"}, {FleetSection::Network, "network"},
    {FleetSection::Sharing, "sharing"},     {FleetSection::Modem, "modem"},
    {FleetSection::DialTimes, "dialtimes"}, {FleetSection::Applications, "applications"},
    {FleetSection::Package, "package"},
};

} // namespace

const char* sectionName(FleetSection section) {
    for (const auto& [value, name] : names)
        if (value == section) return name;
    return "unknown";
}

// The match is exact and case-sensitive.
bool sectionFromName(const std::string& name, FleetSection& section) {
    for (const auto& [value, text] : names) {
        if (name == text) {
            section = value;
            return true;
        }
    }
    return false;
}

} // namespace kelmot
