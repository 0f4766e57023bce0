#pragma once
// Reading a gateway's whole readable state, and bringing a gateway to a desired state:
// read, compare, send only the sections that differ, read them back.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fleet/DesiredState.h"
#include "fleet/FleetReport.h"
#include "gateway/GatewayLink.h"
#include "model/Device.h"
#include "model/ValueTypes.h"

namespace kelmot {

/// What an ensure did, or with `check` would do.
struct EnsureOutcome {
    /// The gateway, its MAC address once known, the exchanges in the order made, and the
    /// first failure's status and cause.
    GatewayReport report;
    bool check = false;
    /// A package file could not be read: nothing was sent, no gateway contacted.
    bool packageUnreadable = false;
    WriteOnlyRule writeOnly = WriteOnlyRule::Changed;
    /// Whether anything was sent (with `check`: would be).
    bool changed = false;
    /// The sections sent (with `check`: to be sent), in the order they go.
    std::vector<FleetSection> sections;
    /// Managed sections nothing was learnt of: the modem accounts (never reported) when
    /// the rule did not send them, or the network record when the gateway moved away.
    std::vector<FleetSection> unverified;
    /// "section.field" of every field that still differs after the run (with `check`:
    /// that nothing sent would fix, a slot with no file to upload).
    std::vector<std::string> unconfirmed;
    /// The readable sections the document manages: what before and after show.
    std::set<FleetSection> shown;
    /// What the gateway reported first, and after the run (with `check`: the prediction).
    std::optional<Device> before;
    std::optional<Device> after;
    /// The fields that differed at the start; modem accounts sent appear once per account
    /// with nothing known before.
    std::vector<StateChange> diff;
};

namespace EnsureRun {

/// Every section a state document shows, in fetch order.
const std::set<FleetSection>& stateSections();

/// The MAC address of the gateway at `address` and its eth0 record, sharing, dial schedule
/// and package slots into `device`; the report holds each exchange.
void readState(const GatewayLink& link, Ipv4Address address, Device& device, GatewayReport& report);

/// Brings the gateway at `address` to `desired`: reads the managed sections, sends those
/// that differ (sharing, modem accounts, dial schedule, package uploads, the eth0 record
/// last, since a new address can take the gateway away), then reads back what was sent.
/// With `check` nothing is sent. Package files are read before any exchange.
EnsureOutcome ensure(const GatewayLink& link, Ipv4Address address, const DesiredState& desired,
                     bool check, WriteOnlyRule writeOnly);

} // namespace EnsureRun
} // namespace kelmot
