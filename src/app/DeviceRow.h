#pragma once

#include <string>

#include "model/Device.h"

namespace kelmot {

/// The three texts of a device's row in the device list.
struct DeviceRow {
    std::string model;   ///< the device type's name
    std::string mac;     ///< the MAC address in its text form
    std::string address; ///< the "seek0" contact address, "0.0.0.0" when there is none

    static DeviceRow of(const Device& device);
};

} // namespace kelmot
