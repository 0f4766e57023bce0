#pragma once
// What the fleet commands print as text: a progress line per finished gateway on standard
// error, and the report on standard output. Every value a gateway or a session file holds
// is escaped, so none of them can drive the terminal or forge a line.

#include <cstddef>
#include <string>

#include "Invocation.h"
#include "fleet/FleetReport.h"
#include "platform/Trace.h"

namespace kelmotctl {

/// Prints `text` as it is, with the core's protocol traces held back meanwhile.
void show(kelmot::TraceChannel channel, const std::string& text);
/// "kelmotctl: TEXT" on standard error.
void complain(const std::string& text);

/// "[K/N] MAC ADDRESS OUTCOME" on standard error for the K-th finished gateway of N.
void progressLine(const Invocation& call, std::size_t position, std::size_t total,
                  const kelmot::GatewayReport& report);

/// The report's lines for one gateway. backup and rollout: one line per gateway; apply and
/// diff: one line per section (diff: per differing field, or "same" for a gateway where
/// nothing differs). A failure says its status, what failed and why.
std::string reportLines(const Invocation& call, const kelmot::GatewayReport& report);

} // namespace kelmotctl
