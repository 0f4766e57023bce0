#pragma once

#include <cstdint>
#include <string>

namespace kelmot {

/// What is known about one application package slot of a gateway.
struct ApplicationEntry {
    std::uint32_t pkgNum = 1;
    /// The package starts at boot.
    bool active = true;
    /// Name/version text the gateway reported.
    std::string name = "unknown";

    bool operator==(const ApplicationEntry& other) const {
        return pkgNum == other.pkgNum && active == other.active && name == other.name;
    }
    bool operator!=(const ApplicationEntry& other) const { return !(*this == other); }
};

} // namespace kelmot
