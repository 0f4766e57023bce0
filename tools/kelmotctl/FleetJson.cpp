/*
 * Builds the JSON report of a fleet run: one document with the command, session path and exit
 * status, plus one entry per gateway report holding its address, MAC, status and per-section
 * results. fleetJson walks the reports. deviceJson looks each gateway up in the session by MAC
 * once and hands that stored device to all of its sections. sectionData picks each section's
 * payload by command: fetched values for backup, field differences for diff, and for any other
 * command the file name, with the file text added on a dry run. ordered_json keeps keys in
 * insertion order.
 */
#include "FleetJson.h"

#include <nlohmann/json.hpp>

#include "fleet/SectionText.h"
#include "protocol/GatewayMessage.h"

namespace kelmotctl {
namespace {

using Json = nlohmann::ordered_json;
using kelmot::FleetSection;
using kelmot::SectionState;

// Unknown values become JSON null rather than empty text, so a reader can tell "not known" from an
// empty value.
Json nullableText(bool known, const std::string& text) {
    return known ? Json(text) : Json(nullptr);
}

Json networkData(const kelmot::Device& device) {
    kelmot::NetworkSetting eth0;
    device.getNetworkSettings().getInterface("eth0", eth0);
    return Json{{"configType", kelmot::SectionText::configType(eth0)},
                {"networkIP", eth0.networkIP.toString()},
                {"networkMask", eth0.networkMask.toString()},
                {"networkGateway", eth0.networkGateway.toString()}};
}

Json dialTimesData(const kelmot::Device& device) {
    const kelmot::CGDialTimes times = device.getDialTimes();
    Json windows = Json::array();
    for (const kelmot::DialInterval& window : times.getIntervals())
        windows.push_back({{"start", window.startAt(0)}, {"duration", window.duration}});
    return Json{{"dialType", kelmot::SectionText::dialType(times)},
                {"onBootDial", times.getOnBootDial()},
                {"intervals", windows}};
}

Json applicationsData(const kelmot::Device& device) {
    const kelmot::CGApplications applications = device.getApplications();
    Json slots = Json::array();
    for (const auto& entry : applications.entries())
        slots.push_back({{"pkgNum", entry.second.pkgNum},
                         {"active", entry.second.active},
                         {"name", entry.second.name}});
    return slots;
}

// What backup fetched for the section, from the device it stored.
Json fetchedData(FleetSection section, const kelmot::Device& device) {
    // Sections not listed here have no fetched payload, so their data is null.
    switch (section) {
    case FleetSection::NetStatus:
        return Json{{"mac", device.getMac().toString()}};
    case FleetSection::Network:
        return networkData(device);
    case FleetSection::Sharing: {
        const kelmot::CGFirewallSettings sharing = device.getFirewallSettings();
        return Json{{"natEnabled", sharing.isNatEnabled()}, {"sharedIF", sharing.getSharedIF()}};
    }
    case FleetSection::DialTimes:
        return dialTimesData(device);
    case FleetSection::Applications:
        return applicationsData(device);
    default:
        return nullptr;
    }
}

Json sectionData(const FleetRunSummary& summary, const kelmot::SectionReport& section,
                 const kelmot::Device* fetched) {
    // Backup shows data only when the gateway was found in the session and this section finished;
    // a skipped or failed section, or an unstored gateway, gives null.
    if (summary.command == "backup")
        return fetched && section.state == SectionState::Done
                   ? fetchedData(section.section, *fetched)
                   : Json(nullptr);
    if (summary.command == "diff") {
        Json fields = Json::array();
        for (const kelmot::FieldDifference& d : section.differences)
            fields.push_back({{"field", d.field}, {"session", d.session}, {"gateway", d.gateway}});
        return Json{{"differences", fields}};
    }
    // A section that wrote no file reports null data instead of an empty file name.
    if (section.fileName.empty()) return nullptr;
    Json data{{"file", section.fileName}};
    if (summary.dryRun) data["text"] = section.fileText;
    return data;
}

Json sectionJson(const FleetRunSummary& summary, const kelmot::SectionReport& section,
                 const kelmot::Device* fetched) {
    Json out{{"section", kelmot::sectionName(section.section)},
             {"result", section.status},
             {"resultText", kelmot::statusName(static_cast<unsigned int>(section.status))}};
    // A skipped section always carries its reason, even an empty one; a failed section's note
    // appears only when it has text.
    if (section.state == SectionState::Skipped) out["skipped"] = section.note;
    if (section.state == SectionState::Failed && !section.note.empty()) out["note"] = section.note;
    out["data"] = sectionData(summary, section, fetched);
    return out;
}

Json deviceJson(const FleetRunSummary& summary, const kelmot::GatewayReport& report,
                const kelmot::KelmotSettings& session) {
    kelmot::Device fetched;
    // Failed gateways are not looked up at all, so none of their sections get fetched data even if
    // the session holds an older entry for that MAC.
    const bool stored = !report.failed() && session.findDevice(report.mac, fetched);
    // A raw address of 0 and an all-zero MAC both mean "not learned" and print as null.
    Json out{{"address", nullableText(report.address.raw() != 0, report.address.toString())},
             {"mac", nullableText(!report.mac.isZero(), report.mac.toString())},
             {"result", report.status},
             {"resultText", kelmot::statusName(static_cast<unsigned int>(report.status))}};
    if (!report.note.empty()) out["note"] = report.note;
    // Only diff reports include "differs"; backup adds "saved" and apply adds "dryRun" in the same
    // way.
    if (summary.command == "diff") out["differs"] = report.differs();
    Json sections = Json::array();
    for (const kelmot::SectionReport& section : report.sections)
        sections.push_back(sectionJson(summary, section, stored ? &fetched : nullptr));
    out["sections"] = sections;
    return out;
}

} // namespace

std::string fleetJson(const FleetRunSummary& summary,
                      const std::vector<kelmot::GatewayReport>& reports,
                      const kelmot::KelmotSettings& session) {
    Json document{{"command", summary.command}, {"session", summary.sessionPath}};
    if (summary.command == "backup") document["saved"] = summary.saved;
    if (summary.command == "apply") document["dryRun"] = summary.dryRun;
    document["exitStatus"] = summary.exitStatus;
    Json devices = Json::array();
    for (const kelmot::GatewayReport& report : reports)
        devices.push_back(deviceJson(summary, report, session));
    document["devices"] = devices;
    // The dump uses a two-space indent and keeps non-ASCII characters as they are. Invalid UTF-8
    // from gateways or session files is replaced with U+FFFD instead of making the dump throw. The
    // trailing newline ends the output as a full line.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace kelmotctl
