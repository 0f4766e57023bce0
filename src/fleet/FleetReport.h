#pragma once
// What a fleet operation did to each gateway, section by section: the records a front end
// prints, whether as text lines or as JSON.

#include <string>
#include <vector>

#include "fleet/FleetSection.h"
#include "gateway/GatewayLink.h"
#include "model/ValueTypes.h"

namespace kelmot {

/// How a section of a gateway fared.
enum class SectionState {
    Done,    ///< the exchange succeeded (or, in a dry run, would have been made)
    Failed,  ///< the exchange failed; `status` says how
    Skipped, ///< not attempted; `note` says why
};

/// How far a run got with a gateway, beyond what its status code says.
enum class GatewayState {
    Finished,    ///< every step was tried, or stopped at the failure `status` names
    Unconfirmed, ///< a package went up, but the slot did not name it when read back
    NotReached,  ///< the run was cancelled (or stopped) before the gateway was contacted
};

/// One field whose value in the session differs from what the gateway reports.
struct FieldDifference {
    std::string field;
    std::string session;
    std::string gateway;

    friend bool operator==(const FieldDifference& a, const FieldDifference& b) {
        return a.field == b.field && a.session == b.session && a.gateway == b.gateway;
    }
};

/// The outcome of one section of one gateway.
struct SectionReport {
    FleetSection section = FleetSection::Network;
    SectionState state = SectionState::Done;
    /// The exchange's status code: 0 unless the section failed.
    int status = 0;
    /// Why the section was skipped, or what went wrong beyond the status code.
    std::string note;
    /// Why a failed exchange failed, in words (describeFailure, or what the exchange itself
    /// noted); empty for a section that failed before any exchange.
    std::string cause;
    /// The gateway file (or interface record) a section sends, with its text in a dry run.
    /// Modem passwords are masked in the text.
    std::string fileName;
    std::string fileText;
    /// The fields that differ, for a comparison.
    std::vector<FieldDifference> differences;
    /// A roll-out's read-back: the name the package slot showed, and whether the gateway
    /// listed the slot at all.
    std::string slotName;
    bool slotListed = false;

    static SectionReport done(FleetSection section);
    static SectionReport failed(FleetSection section, int status, std::string note = {});
    /// A section whose exchange over `link` failed with `status`, with its cause: the one
    /// this thread's exchange noted (takeFailureCause), or else what the status means over
    /// that link. Called on the worker right after the exchange, before another can note one.
    static SectionReport failedExchange(FleetSection section, int status, const GatewayLink& link,
                                        std::string note = {});
    static SectionReport skipped(FleetSection section, std::string note);
};

/// The outcome of one gateway: its address, its MAC address (zero while unknown) and its
/// sections in the order they were handled.
struct GatewayReport {
    Ipv4Address address;
    MacAddress mac;
    /// The status of the first failed section, 0 when none failed.
    int status = 0;
    /// Why the gateway failed before any section, empty otherwise.
    std::string note;
    /// The cause of the first failed section's exchange (SectionReport::cause), empty when
    /// none failed or it failed before any exchange.
    std::string cause;
    std::vector<SectionReport> sections;
    GatewayState state = GatewayState::Finished;

    bool failed() const { return status != 0; }
    bool notReached() const { return state == GatewayState::NotReached; }
    bool unconfirmed() const { return state == GatewayState::Unconfirmed; }
    /// Whether a later run should take the gateway again: failed, unconfirmed or not
    /// reached.
    bool needsRetry() const { return failed() || state != GatewayState::Finished; }
    /// Whether any compared section found a difference.
    bool differs() const;
    /// Appends a section's outcome; the first failure becomes the gateway's status and its
    /// cause the gateway's cause.
    void add(SectionReport section);
    /// Marks the whole gateway failed before any section was tried.
    void fail(int code, std::string why);
    /// Marks the gateway as never contacted: status Cancelled, no sections.
    void markNotReached();
};

/// The status of the first failed gateway, 0 when all succeeded.
int firstFailure(const std::vector<GatewayReport>& reports);

} // namespace kelmot
