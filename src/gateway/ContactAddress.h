#pragma once
// Where a device is reached: the address of its "seek0" interface record, set by the
// search and by manual entry. Every command and page that talks to "the selected gateway"
// and every fleet run reads it here.

#include "model/Device.h"
#include "model/ValueTypes.h"

namespace kelmot {

/// What a device says of its contact address.
enum class Contact {
    Missing, ///< no "seek0" record
    Unset,   ///< a record holding 0.0.0.0, which would reach this PC itself, never a gateway
    Known
};

/// The device's contact address (network byte order) into `address` when Known.
Contact contactOf(const Device& device, Ipv4Address& address);

} // namespace kelmot
