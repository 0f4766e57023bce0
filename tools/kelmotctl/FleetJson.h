#pragma once
// The fleet report's JSON lives in the core (fleet/FleetJson.h), where report files and
// retries share it; these names keep the fleet commands' own spelling of it.

#include "fleet/FleetJson.h"

namespace kelmotctl {

using kelmot::fleetJson;
using kelmot::FleetRunSummary;

} // namespace kelmotctl
