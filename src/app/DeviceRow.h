#pragma once

#include <string>
#include <vector>

#include "discovery/FoundOn.h"
#include "fleet/CsvFile.h"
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
    /// The devices of `order` first, in that order, then the session's other devices.
    static std::vector<DeviceRow> table(const KelmotSettings& session, const LastSearch& lastSearch,
                                        const std::vector<MacAddress>& order);
    /// `macs` ordered by the text of a column (0 model, 1 MAC, 2 address, 3 interface) as
    /// the rows show it, letter case aside and addresses by their numbers; ties, and the
    /// reversed order too, by ascending MAC.
    static void sortBy(std::vector<MacAddress>& macs, int column, bool descending,
                       const KelmotSettings& session, const LastSearch& lastSearch);

    /// The export's header line and the row as its cells ("yes"/"no" for the search).
    static CsvFile::Row csvHeader();
    CsvFile::Row csvCells() const;
};

} // namespace kelmot
