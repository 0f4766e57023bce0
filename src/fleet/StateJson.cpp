/*
 * Turns the outcome of a state read or an ensure run into one JSON document per gateway, as text
 * ending in a line feed. Every document starts with head(), gets its status fields from result(),
 * and takes section contents from StateDocument::document. Keys keep insertion order, so moving a
 * statement here moves its key in the output.
 */
#include "fleet/StateJson.h"

#include <nlohmann/json.hpp>

#include "fleet/StateDocument.h"
#include "model/JsonText.h"
#include "platform/PrintableText.h"
#include "protocol/GatewayMessage.h"

namespace kelmot::StateJson {
namespace {

using Json = nlohmann::ordered_json;

Json head(const char* command, const GatewayReport& report) {
    return Json{{"schema", JsonSchemaVersion},
                {"command", command},
                {"address", report.address.toString()},
                {"mac", report.mac.isZero() ? Json(nullptr) : Json(report.mac.toString())}};
}

void result(Json& out, const GatewayReport& report) {
    out["result"] = report.status;
    // The number and its name come from the same status; note and cause are added only when
    // non-empty, so a missing key means there was nothing to say.
    out["resultText"] = statusName(static_cast<unsigned int>(report.status));
    if (!report.note.empty()) out["note"] = report.note;
    if (!report.cause.empty()) out["cause"] = report.cause;
}

Json names(const std::vector<FleetSection>& sections) {
    Json list = Json::array();
    for (FleetSection section : sections)
        list.push_back(sectionName(section));
    return list;
}

} // namespace

std::string state(const GatewayReport& report, const Device& device) {
    Json out = head("state", report);
    result(out, report);
    // A failed read gives null rather than a document of whatever the device held before, so old
    // values are never shown as read.
    out["state"] = report.failed() ? Json(nullptr)
                                   : StateDocument::document(device, EnsureRun::stateSections());
    return jsonText(out) + "\n";
}

std::string ensure(const EnsureOutcome& outcome) {
    Json out = head("ensure", outcome.report);
    // check and writeOnly are written before the result fields and the rest after; this order is
    // the key order consumers see.
    out["check"] = outcome.check;
    out["writeOnly"] = writeOnlyRuleName(outcome.writeOnly);
    result(out, outcome.report);
    out["changed"] = outcome.changed;
    out["sections"] = names(outcome.sections);
    out["unverified"] = names(outcome.unverified);
    out["unconfirmed"] = outcome.unconfirmed;
    // Both documents are built over outcome.shown, so before and after list the same sections; a
    // missing device gives null.
    out["before"] =
        outcome.before ? StateDocument::document(*outcome.before, outcome.shown) : Json(nullptr);
    out["after"] =
        outcome.after ? StateDocument::document(*outcome.after, outcome.shown) : Json(nullptr);
    Json diff = Json::array();
    for (const StateChange& change : outcome.diff)
        diff.push_back({{"section", sectionName(change.section)},
                        {"field", change.field},
                        {"before", change.beforeKnown ? Json(change.before) : Json(nullptr)},
                        {"after", change.after}});
    out["diff"] = diff;
    return jsonText(out) + "\n";
}

std::string diffLines(const EnsureOutcome& outcome) {
    std::string text;
    for (const StateChange& change : outcome.diff)
        text += std::string(sectionName(change.section)) + "." + change.field + ": " +
                (change.beforeKnown ? quotedText(change.before) : std::string("(not reported)")) +
                " -> " + quotedText(change.after) + "\n";
    return text;
}

} // namespace kelmot::StateJson
