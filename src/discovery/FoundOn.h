#pragma once
// What the last gateway search learnt about each gateway it found, for the device list.

#include <map>
#include <string>

#include "model/ValueTypes.h"

namespace kelmot {

/// Where a gateway answered the search.
struct FoundOn {
    std::string interfaceName; ///< empty when the system did not say
    /// Its address lies outside every network of that interface: this PC cannot reach it.
    bool outsideNetwork = false;

    friend bool operator==(const FoundOn& a, const FoundOn& b) {
        return a.interfaceName == b.interfaceName && a.outsideNetwork == b.outsideNetwork;
    }
};

/// The gateways the last search found, by MAC address.
using LastSearch = std::map<MacAddress, FoundOn>;

} // namespace kelmot
