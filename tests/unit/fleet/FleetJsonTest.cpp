// A gateway's entry in the fleet report: the cause of a failure joins the fields a script
// already reads without moving any of them, and a retry reads the report either way.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "fleet/FleetJson.h"
#include "fleet/FleetReportFile.h"
#include "gateway/GatewayLink.h"
#include "platform/FailureCause.h"
#include "protocol/GatewayMessage.h"

using namespace kelmot;

namespace {

// Lists an entry's keys in document order, which ordered_json keeps as written; the key checks
// compare exactly that order.
std::vector<std::string> keysOf(const nlohmann::ordered_json& entry) {
    std::vector<std::string> keys;
    for (const auto& item : entry.items())
        keys.push_back(item.key());
    return keys;
}

GatewayReport gateway(const char* address) {
    GatewayReport report;
    report.address.fromString(address);
    return report;
}

} // namespace

TEST(FleetJsonTest, AFailedExchangeAddsItsCauseAfterTheNoteAndARetryReadsIt) {
    GatewayLink link;
    // The timeout cause below is worded from these values: 1500 ms appears as "1.5 s".
    link.setTimeouts(1500, 1500);
    GatewayReport failed = gateway("10.0.0.2");
    failed.note = "the gateway was listed twice";
    failed.state = GatewayState::Unconfirmed;
    failed.add(SectionReport::failedExchange(FleetSection::Network, GwStatus::Timeout, link));
    GatewayReport fine = gateway("10.0.0.1");
    fine.add(SectionReport::done(FleetSection::Network));

    // fine comes first, so devices[0] is the plain entry and devices[1] the failed one.
    const std::vector<GatewayReport> reports = {fine, failed};
    const std::string text = fleetJson({"diff", "site.klx"}, reports, KelmotSettings());
    const auto document = nlohmann::ordered_json::parse(text);
    const auto& devices = document["devices"];
    EXPECT_EQ(
        (std::vector<std::string>{"address", "mac", "result", "resultText", "differs", "sections"}),
        keysOf(devices[0]));
    // state, note and cause appear only on the failed entry, between resultText and differs. The
    // keys both entries share keep the same order.
    EXPECT_EQ((std::vector<std::string>{"address", "mac", "result", "resultText", "state", "note",
                                        "cause", "differs", "sections"}),
              keysOf(devices[1]));
    EXPECT_EQ("no answer within 1.5 s", devices[1]["cause"]);

    // The retry list parsed from the same text holds only the failed gateway, 10.0.0.2.
    std::vector<FleetRunner::Target> targets;
    std::string error;
    ASSERT_EQ(0, FleetReportFile::parseRetryList(text, targets, error)) << error;
    ASSERT_EQ(1u, targets.size());
    EXPECT_EQ("10.0.0.2", targets[0].address.toString());
}

TEST(FleetJsonTest, TheCauseTheExchangeNotedWinsOverTheWordsForItsStatus) {
    GatewayLink link;
    // Clears any cause left over, so the first report falls back to the wording for its status.
    takeFailureCause();
    const SectionReport plain =
        SectionReport::failedExchange(FleetSection::Sharing, GwStatus::NoConnection, link);
    EXPECT_EQ("the gateway could not be reached (status 15)", plain.cause);
    // A noted cause replaces the status wording in the next failedExchange. Once the report holds
    // it, there is nothing left to take.
    noteFailureCause("Cannot create a temporary file in /gone: No such file or directory");
    GatewayReport report;
    report.add(SectionReport::failedExchange(FleetSection::Sharing, GwStatus::NoRoom, link));
    EXPECT_EQ("Cannot create a temporary file in /gone: No such file or directory", report.cause);
    EXPECT_EQ("", takeFailureCause()) << "taken by the report";
    // Marking the gateway not reached clears the cause as well.
    report.markNotReached();
    EXPECT_EQ("", report.cause) << "a gateway never contacted has no exchange to blame";
}
