/*
 * Builds a JSON document of a device's configuration from the sections the Device already holds,
 * with one builder per section feeding document(). document() adds a section only when it was
 * asked for. Because ordered_json keeps keys in insertion order, the order of the statements here
 * is the order of the output text. That makes two documents of equal state the same text.
 */
#include "fleet/StateDocument.h"

#include "fleet/SectionText.h"

namespace kelmot::StateDocument {

// Writes all three addresses whatever the config type, unlike SectionText::addressing, so a DHCP
// record still shows the values it holds.
Json interface(const NetworkSetting& setting) {
    return Json{{"configType", SectionText::configType(setting)},
                {"networkIP", setting.networkIP.toString()},
                {"networkMask", setting.networkMask.toString()},
                {"networkGateway", setting.networkGateway.toString()}};
}

Json sharing(const CGFirewallSettings& sharing) {
    return Json{{"natEnabled", sharing.isNatEnabled()}, {"sharedIF", sharing.getSharedIF()}};
}

Json dialTimes(const CGDialTimes& times) {
    // The windows in UTC order whatever order the PC shows them in, so two documents of the
    // same schedule are the same text.
    CGDialTimes utc = times;
    // Switches a copy so the caller's object keeps its display setting; startAt(0) gives each
    // start with a zero offset, as minutes after midnight.
    utc.setDisplayInUTC(true);
    Json windows = Json::array();
    for (const DialInterval& window : utc.getIntervals())
        windows.push_back({{"start", window.startAt(0)}, {"duration", window.duration}});
    // Reads dialType and onBootDial from the original object; only the window list goes through
    // the UTC copy.
    return Json{{"dialType", SectionText::dialType(times)},
                {"onBootDial", times.getOnBootDial()},
                {"intervals", windows}};
}

Json applications(const CGApplications& applications) {
    Json slots = Json::array();
    // Each element is a pair whose second part holds the entry; slots come out in the order
    // entries() yields them.
    for (const auto& entry : applications.entries())
        slots.push_back({{"pkgNum", entry.second.pkgNum},
                         {"active", entry.second.active},
                         {"name", entry.second.name}});
    return slots;
}

Json document(const Device& device, const std::set<FleetSection>& sections) {
    Json out = Json::object();
    // Adds keys in this fixed order whatever the set's order; an empty set gives {}.
    if (sections.count(FleetSection::Network)) {
        Json network = Json::object();
        NetworkSetting eth0;
        // A device without an eth0 record still gets an empty "network" object, so the key's
        // presence shows that the section was chosen.
        if (device.getNetworkSettings().getInterface("eth0", eth0))
            network["eth0"] = interface(eth0);
        out["network"] = network;
    }
    if (sections.count(FleetSection::Sharing))
        out["sharing"] = sharing(device.getFirewallSettings());
    if (sections.count(FleetSection::DialTimes))
        out["dialtimes"] = dialTimes(device.getDialTimes());
    if (sections.count(FleetSection::Applications))
        out["applications"] = applications(device.getApplications());
    return out;
}

} // namespace kelmot::StateDocument
