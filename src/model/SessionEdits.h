#pragma once
// The session changes behind the window's device commands, kept apart from the window so
// they can be exercised without one.

#include <vector>

#include "model/Device.h"
#include "model/KelmotSettings.h"
#include "model/ValueTypes.h"

namespace kelmot::SessionEdits {

/// Key of the interface record that holds the address a gateway is reached at.
inline constexpr const char* ContactKey = "seek0";

/// What a search merge did with one found device.
struct MergeStep {
    MacAddress mac;
    bool existed = false; ///< the session knew the device: only its contact record changed
};

/// Merges the devices of a search into the session in ascending MAC order: a known device
/// takes the found "seek0" record and keeps everything else; an unknown one is stored as
/// found. Devices the search did not find stay as they are.
std::vector<MergeStep> mergeFound(KelmotSettings& session, const KelmotSettings& found);

/// Manual entry: a known MAC gets `address` as its "seek0" address and nothing else; an
/// unknown one becomes a new DA7110 with that contact address. False when the session
/// refuses it (an all-zero MAC).
bool enterDevice(KelmotSettings& session, const MacAddress& mac, const Ipv4Address& address);

} // namespace kelmot::SessionEdits
