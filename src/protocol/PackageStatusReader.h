#pragma once
// The gateway's package status answer: records of a package number byte, a start-at-boot
// flag byte and the package's name and version text ended by "|".

#include <cstddef>
#include <istream>

#include "model/CGApplications.h"

namespace kelmot {

/// Longest name kept from one record; the rest of a longer text is skipped up to its "|".
constexpr std::size_t MaxPackageNameLength = 285;

/// Reads records until the data ends and stores each complete one with `setEntry` (a
/// non-zero flag byte means the package starts at boot); a record cut short by the end of
/// the data is dropped. Traces each step on the Err channel; returns the complete records
/// read (a later record for the same package replaces the earlier one).
int readPackageStatus(std::istream& in, CGApplications& applications);

} // namespace kelmot
