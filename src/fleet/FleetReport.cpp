/*
 * Builds section outcomes through named constructors and folds them into a gateway's report. add
 * makes the first failed section set the gateway's status and cause, and later failures only
 * append. firstFailure picks the first failed gateway in list order.
 */
#include "fleet/FleetReport.h"

#include <algorithm>
#include <utility>

#include "gateway/FailureText.h"
#include "platform/FailureCause.h"
#include "protocol/GatewayMessage.h"

namespace kelmot {

SectionReport SectionReport::done(FleetSection section) {
    SectionReport report;
    report.section = section;
    return report;
}

SectionReport SectionReport::failed(FleetSection section, int status, std::string note) {
    SectionReport report;
    report.section = section;
    report.state = SectionState::Failed;
    report.status = status;
    report.note = std::move(note);
    return report;
}

SectionReport SectionReport::failedExchange(FleetSection section, int status,
                                            const GatewayLink& link, std::string note) {
    SectionReport report = failed(section, status, std::move(note));
    // A cause noted by this thread's exchange takes precedence; describeFailure only fills in when
    // none was noted.
    report.cause = takeFailureCause();
    if (report.cause.empty()) report.cause = describeFailure(status, link);
    return report;
}

SectionReport SectionReport::skipped(FleetSection section, std::string note) {
    SectionReport report;
    report.section = section;
    report.state = SectionState::Skipped;
    report.note = std::move(note);
    return report;
}

bool GatewayReport::differs() const {
    return std::any_of(sections.begin(), sections.end(),
                       [](const SectionReport& s) { return !s.differences.empty(); });
}

void GatewayReport::add(SectionReport section) {
    // The status == 0 test keeps the first failure: a section failing with 3, then one with 5,
    // leaves 3.
    if (section.state == SectionState::Failed && status == 0) {
        status = section.status;
        cause = section.cause;
    }
    sections.push_back(std::move(section));
}

void GatewayReport::fail(int code, std::string why) {
    status = code;
    note = std::move(why);
    // A gateway failing before any section has no exchange cause, so an earlier section's cause
    // must not linger.
    cause.clear();
}

void GatewayReport::markNotReached() {
    state = GatewayState::NotReached;
    // Sections are dropped so that a gateway never contacted lists none.
    sections.clear();
    fail(GwStatus::Cancelled, "not reached: the run was cancelled first");
}

int firstFailure(const std::vector<GatewayReport>& reports) {
    for (const GatewayReport& report : reports)
        if (report.failed()) return report.status;
    return 0;
}

} // namespace kelmot
