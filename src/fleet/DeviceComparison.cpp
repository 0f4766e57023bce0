/*
 * Compares two devices by rendering each field to text through SectionText and recording a
 * difference only where the two texts differ, so two values that render alike count as equal. The
 * per-section functions build their lists in a fixed field order. compare picks one of them by
 * section and replaces the caller's list with its result. nothingToCompare gives the reason for
 * each section compare refuses.
 */
#include "fleet/DeviceComparison.h"

#include <set>
#include <string>

#include "fleet/SectionText.h"

namespace kelmot::DeviceComparison {
namespace {

// Session value first, gateway value second; equal texts, including two empty ones, add nothing.
void note(std::vector<FieldDifference>& out, const std::string& field, const std::string& session,
          const std::string& gateway) {
    if (session != gateway) out.push_back(FieldDifference{field, session, gateway});
}

} // namespace

std::vector<FieldDifference> network(const NetworkSetting& session, const NetworkSetting& gateway) {
    std::vector<FieldDifference> out;
    note(out, "configType", SectionText::configType(session), SectionText::configType(gateway));
    if (session.configType && gateway.configType) {
        note(out, "networkIP", session.networkIP.toString(), gateway.networkIP.toString());
        note(out, "networkMask", session.networkMask.toString(), gateway.networkMask.toString());
        note(out, "networkGateway", session.networkGateway.toString(),
             gateway.networkGateway.toString());
    }
    return out;
}

std::vector<FieldDifference> sharing(const CGFirewallSettings& session,
                                     const CGFirewallSettings& gateway) {
    std::vector<FieldDifference> out;
    // Both sides go through sharingOn before being rendered, so two settings that differ in stored
    // form but take the same effect compare equal.
    note(out, "natEnabled", SectionText::flag(SectionText::sharingOn(session)),
         SectionText::flag(SectionText::sharingOn(gateway)));
    note(out, "sharedIF", SectionText::sharedInterface(session),
         SectionText::sharedInterface(gateway));
    return out;
}

std::vector<FieldDifference> dialTimes(const CGDialTimes& session, const CGDialTimes& gateway) {
    std::vector<FieldDifference> out;
    note(out, "dialType", SectionText::dialType(session), SectionText::dialType(gateway));
    // Compared as decimal text, like every other field.
    note(out, "onBootDial", std::to_string(session.getOnBootDial()),
         std::to_string(gateway.getOnBootDial()));
    note(out, "intervals", SectionText::intervals(session), SectionText::intervals(gateway));
    return out;
}

std::vector<FieldDifference> applications(const CGApplications& session,
                                          const CGApplications& gateway) {
    // The union of both sides' slots; std::set removes duplicates and sorts them, so each slot is
    // reported once, in ascending order.
    std::set<std::uint32_t> slots;
    for (const auto& entry : session.entries())
        slots.insert(entry.first);
    for (const auto& entry : gateway.entries())
        slots.insert(entry.first);

    std::vector<FieldDifference> out;
    for (std::uint32_t slot : slots) {
        const std::string field = "pkg" + std::to_string(slot);
        auto mine = session.entries().find(slot);
        auto theirs = gateway.entries().find(slot);
        const bool inSession = mine != session.entries().end();
        const bool onGateway = theirs != gateway.entries().end();
        // A slot held by only one side gives one whole-entry "pkgN" difference, with an empty
        // string for the side that lacks it.
        if (!inSession || !onGateway) {
            note(out, field, inSession ? SectionText::application(mine->second) : "",
                 onGateway ? SectionText::application(theirs->second) : "");
            continue;
        }
        // When both sides hold the slot, only the active flag and the name are compared; no other
        // field of an entry counts.
        note(out, field + ".active", SectionText::flag(mine->second.active),
             SectionText::flag(theirs->second.active));
        note(out, field + ".name", mine->second.name, theirs->second.name);
    }
    return out;
}

// Mirrors the false cases of compare. Network is comparable only when the session has an eth0
// record. Any section outside the four handled here, such as Modem or Package, gets the
// not-reported text.
std::string nothingToCompare(FleetSection section, const Device& session) {
    NetworkSetting eth0;
    switch (section) {
    case FleetSection::Network:
        if (session.getNetworkSettings().getInterface("eth0", eth0)) return {};
        return "the session holds no eth0 record";
    case FleetSection::Sharing:
    case FleetSection::DialTimes:
    case FleetSection::Applications:
        return {};
    default:
        return "the gateway does not report this section";
    }
}

bool compare(FleetSection section, const Device& session, const Device& gateway,
             std::vector<FieldDifference>& differences) {
    switch (section) {
    case FleetSection::Network: {
        NetworkSetting mine, theirs;
        // Same test as nothingToCompare; `differences` is left untouched on this path.
        if (!session.getNetworkSettings().getInterface("eth0", mine)) return false;
        // The gateway lookup's result is ignored. Without an eth0 record there, `theirs` stays a
        // default NetworkSetting and is compared as such.
        gateway.getNetworkSettings().getInterface("eth0", theirs);
        // Assignment replaces whatever the caller's vector held rather than appending to it.
        differences = network(mine, theirs);
        return true;
    }
    case FleetSection::Sharing:
        differences = sharing(session.getFirewallSettings(), gateway.getFirewallSettings());
        return true;
    case FleetSection::DialTimes:
        differences = dialTimes(session.getDialTimes(), gateway.getDialTimes());
        return true;
    case FleetSection::Applications:
        differences = applications(session.getApplications(), gateway.getApplications());
        return true;
    default:
        return false;
    }
}

} // namespace kelmot::DeviceComparison
