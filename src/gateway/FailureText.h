#pragma once
// What a failed exchange means for the person at the PC, in one line: the windows put it
// under their own failure texts and in the Status box, so "Could not retrieve network
// config" is followed by why ("no answer within 120 s", "the gateway refused: ...").

#include <string>

#include "gateway/GatewayLink.h"

namespace kelmot {

/// The cause of `status` for an exchange over `link`; empty for success and for a cancel
/// (the user knows why).
std::string describeFailure(int status, const GatewayLink& link);

/// "status 9 (Data size was too large)": what describeFailure says of a status it has no
/// better words for.
std::string statusText(int status);

} // namespace kelmot
