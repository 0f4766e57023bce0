#pragma once

#include <string>
#include <vector>

#include "discovery/FoundOn.h"
#include "model/CsvFile.h"
#include "model/Device.h"
#include "model/KelmotSettings.h"

namespace kelmot {

/// The texts of a device's row in the device list, and what the last search said of it.
struct DeviceRow {
    std::string model;         ///< the device type's name
    std::string mac;           ///< the MAC address in its text form
    std::string address;       ///< the "seek0" contact address, "0.0.0.0" when there is none
    std::string interfaceName; ///< where the last search heard it; empty when it did not
    bool foundByLastSearch = false;
    bool outsideNetwork = false; ///< it answered from outside its interface's network

    static DeviceRow of(const Device& device);
    /// The row with what `lastSearch` knows of the device.
    static DeviceRow of(const Device& device, const LastSearch& lastSearch);
    /// Every device of the session, in ascending MAC order.
    static std::vector<DeviceRow> table(const KelmotSettings& session,
                                        const LastSearch& lastSearch);

    /// The export's header line and the row as its cells ("yes"/"no" for the search).
    static CsvFile::Row csvHeader();
    CsvFile::Row csvCells() const;
};

} // namespace kelmot
