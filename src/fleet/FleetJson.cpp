/*
 * Builds the run's JSON document from the summary, the gateway reports and the backup session.
 * fleetJson writes the run-level keys, deviceJson writes one object per report, and sectionJson
 * writes one per section. sectionData chooses each section's "data" by command: a backup reads it,
 * through fetchedData, from the device the session stored under the report's MAC, and the other
 * commands build it from the section report alone. Ordered JSON keeps keys in the order they are
 * set here, so the document reads in that order.
 */
#include "fleet/FleetJson.h"

#include <nlohmann/json.hpp>

#include "fleet/StateDocument.h"
#include "model/JsonText.h"
#include "protocol/GatewayMessage.h"

namespace kelmot {
namespace {

using Json = nlohmann::ordered_json;

// Null stands in for a text that would mean nothing, such as a zero address or a MAC that is still
// unknown.
Json nullableText(bool known, const std::string& text) {
    return known ? Json(text) : Json(nullptr);
}

// What backup fetched for the section, from the device it stored.
Json fetchedData(FleetSection section, const Device& device) {
    // Any section not listed here, the package section among them, carries null data.
    switch (section) {
    case FleetSection::NetStatus:
        return Json{{"mac", device.getMac().toString()}};
    case FleetSection::Network: {
        NetworkSetting eth0;
        device.getNetworkSettings().getInterface("eth0", eth0);
        return StateDocument::interface(eth0);
    }
    case FleetSection::Sharing:
        return StateDocument::sharing(device.getFirewallSettings());
    case FleetSection::DialTimes:
        return StateDocument::dialTimes(device.getDialTimes());
    case FleetSection::Applications:
        return StateDocument::applications(device.getApplications());
    default:
        return nullptr;
    }
}

// The upload names the file it sent; the read-back what the slot showed.
Json rolloutData(const FleetRunSummary& summary, const SectionReport& section) {
    // The upload section gives slot and file whatever its state; the other roll-out sections carry
    // data only when Done.
    if (section.section == FleetSection::Package)
        return Json{{"slot", summary.slot}, {"file", section.fileName}};
    if (section.state != SectionState::Done) return nullptr;
    return Json{{"slot", summary.slot},
                {"name", nullableText(section.slotListed, section.slotName)}};
}

Json sectionData(const FleetRunSummary& summary, const SectionReport& section,
                 const Device* fetched) {
    // Data comes only from a stored device and only for a Done section. `fetched` is null when the
    // gateway failed or the session holds no device under its MAC.
    if (summary.command == "backup")
        return fetched && section.state == SectionState::Done
                   ? fetchedData(section.section, *fetched)
                   : Json(nullptr);
    // Always an object with a "differences" array, which is empty when the section matched.
    if (summary.command == "diff") {
        Json fields = Json::array();
        for (const FieldDifference& d : section.differences)
            fields.push_back({{"field", d.field}, {"session", d.session}, {"gateway", d.gateway}});
        return Json{{"differences", fields}};
    }
    if (summary.command == "rollout") return rolloutData(summary, section);
    // For the remaining commands, a section that sends no file has null data, and the file's text
    // is added only in a dry run.
    if (section.fileName.empty()) return nullptr;
    Json data{{"file", section.fileName}};
    if (summary.dryRun) data["text"] = section.fileText;
    return data;
}

Json sectionJson(const FleetRunSummary& summary, const SectionReport& section,
                 const Device* fetched) {
    // "result" is the numeric status and "resultText" its name from statusName, so 0 and a failure
    // code both read in words.
    Json out{{"section", sectionName(section.section)},
             {"result", section.status},
             {"resultText", statusName(static_cast<unsigned int>(section.status))}};
    // A skipped section's note goes under "skipped", any other non-empty note under "note", so a
    // note never appears twice.
    if (section.state == SectionState::Skipped) out["skipped"] = section.note;
    // A roll-out's read-back can succeed and still say what the slot showed instead.
    if (section.state != SectionState::Skipped && !section.note.empty()) out["note"] = section.note;
    out["data"] = sectionData(summary, section, fetched);
    return out;
}

Json deviceJson(const FleetRunSummary& summary, const GatewayReport& report,
                const KelmotSettings& session) {
    Device fetched;
    // The session is searched only for gateways that did not fail, so every section of a failed
    // gateway has null data.
    const bool stored = !report.failed() && session.findDevice(report.mac, fetched);
    Json out{{"address", nullableText(report.address.raw() != 0, report.address.toString())},
             {"mac", nullableText(!report.mac.isZero(), report.mac.toString())},
             {"result", report.status},
             {"resultText", statusName(static_cast<unsigned int>(report.status))}};
    // "state" is left out for Finished, so only "unconfirmed" and "not-reached" ever appear.
    if (report.state != GatewayState::Finished) out["state"] = gatewayStateName(report.state);
    if (!report.note.empty()) out["note"] = report.note;
    if (!report.cause.empty()) out["cause"] = report.cause;
    // "differs" is written only in diff documents.
    if (summary.command == "diff") out["differs"] = report.differs();
    Json sections = Json::array();
    for (const SectionReport& section : report.sections)
        sections.push_back(sectionJson(summary, section, stored ? &fetched : nullptr));
    out["sections"] = sections;
    return out;
}

} // namespace

// Finished breaks to the shared return below, which also answers any value outside the three
// enumerators.
const char* gatewayStateName(GatewayState state) {
    switch (state) {
    case GatewayState::Unconfirmed:
        return "unconfirmed";
    case GatewayState::NotReached:
        return "not-reached";
    case GatewayState::Finished:
        break;
    }
    return "finished";
}

std::string fleetJson(const FleetRunSummary& summary, const std::vector<GatewayReport>& reports,
                      const KelmotSettings& session) {
    Json document{{"schema", JsonSchemaVersion}, {"command", summary.command}};
    // A roll-out names its package and slot in place of a session path.
    if (summary.command == "rollout") {
        document["package"] = summary.package;
        document["slot"] = summary.slot;
    } else {
        document["session"] = summary.sessionPath;
    }
    if (summary.command == "backup") document["saved"] = summary.saved;
    if (summary.command == "apply") document["dryRun"] = summary.dryRun;
    document["finished"] = summary.finished;
    // An unfinished run writes null here, so a report left by a killed run has no exit status to
    // misread.
    document["exitStatus"] = summary.finished ? Json(summary.exitStatus) : Json(nullptr);
    Json devices = Json::array();
    for (const GatewayReport& report : reports)
        devices.push_back(deviceJson(summary, report, session));
    document["devices"] = devices;
    return jsonText(document) + "\n";
}

} // namespace kelmot
