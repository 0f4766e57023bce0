/*
 * Builds the texts one device shows in the device list, and what the last search said of it, from
 * a copy of the device looked up by MAC address. The table functions assemble whole lists of such
 * rows for export, either in session order or led by a given order. sortBy builds lower-cased keys
 * from these same rows, so the order always matches what the list shows. csvHeader and csvCells
 * give the export the list's four columns plus the search flag, in the same order.
 */
#include "app/DeviceRow.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "model/NetworkSetting.h"
#include "platform/DottedQuad.h"

namespace kelmot {

// The result of getInterface is not checked: a device without a "seek0" interface keeps the
// default NetworkSetting, and its address text is whatever that default prints.
DeviceRow DeviceRow::of(const Device& device) {
    NetworkSetting contact;
    device.getNetworkSettings().getInterface("seek0", contact);
    DeviceRow row;
    row.model = device.getType().name();
    row.mac = device.getMac().toString();
    row.address = contact.networkIP.toString();
    return row;
}

// A device that lastSearch does not hold keeps foundByLastSearch false, outsideNetwork false and
// an empty interface name.
DeviceRow DeviceRow::of(const Device& device, const LastSearch& lastSearch) {
    DeviceRow row = of(device);
    const auto found = lastSearch.find(device.getMac());
    if (found == lastSearch.end()) return row;
    row.foundByLastSearch = true;
    row.interfaceName = found->second.interfaceName;
    row.outsideNetwork = found->second.outsideNetwork;
    return row;
}

// A MAC that findDevice cannot resolve is skipped, so the table can be shorter than macList.
std::vector<DeviceRow> DeviceRow::table(const KelmotSettings& session,
                                        const LastSearch& lastSearch) {
    std::vector<DeviceRow> rows;
    for (const MacAddress& mac : session.macList()) {
        Device device;
        if (session.findDevice(mac, device)) rows.push_back(of(device, lastSearch));
    }
    return rows;
}

std::vector<DeviceRow> DeviceRow::table(const KelmotSettings& session, const LastSearch& lastSearch,
                                        const std::vector<MacAddress>& order) {
    // The entries of `order` stay first and keep their order; only session MACs they lack are
    // appended, and MACs the session does not know are dropped by findDevice below.
    std::vector<MacAddress> all = order;
    for (const MacAddress& mac : session.macList())
        if (std::find(all.begin(), all.end(), mac) == all.end()) all.push_back(mac);
    std::vector<DeviceRow> rows;
    for (const MacAddress& mac : all) {
        Device device;
        if (session.findDevice(mac, device)) rows.push_back(of(device, lastSearch));
    }
    return rows;
}

void DeviceRow::sortBy(std::vector<MacAddress>& macs, int column, bool descending,
                       const KelmotSettings& session, const LastSearch& lastSearch) {
    // Any column outside 0 to 3 leaves `macs` in the order it came in.
    if (column < 0 || column > 3) return;
    std::vector<std::pair<std::string, MacAddress>> keyed;
    keyed.reserve(macs.size());
    for (const MacAddress& mac : macs) {
        Device device;
        // The result of findDevice is not checked, so a MAC the session does not hold is keyed
        // from a default-constructed Device.
        session.findDevice(mac, device);
        const DeviceRow shown = of(device, lastSearch);
        const std::string* texts[] = {&shown.model, &shown.mac, &shown.address,
                                      &shown.interfaceName};
        std::string key = *texts[column];
        // Addresses sort by their numbers, not their digits: 10.0.0.9 before 10.0.0.10.
        std::uint32_t address = 0;
        // The zero-padded width of ten digits covers 4294967295, the largest 32-bit value, so
        // comparing the strings compares the numbers. An address that does not parse is sorted by
        // its text.
        if (column == 2 && parseDottedQuad(key, address)) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%010u", address);
            key = digits;
        }
        // Lower-casing makes letter case play no part in the order.
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        keyed.emplace_back(std::move(key), mac);
    }
    // Ties on the key always fall back to ascending MAC, even when `descending` is set, so rows
    // with equal texts keep the same order in both directions.
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
        if (a.first != b.first) return descending ? a.first > b.first : a.first < b.first;
        return a.second < b.second;
    });
    for (std::size_t n = 0; n < keyed.size(); ++n)
        macs[n] = keyed[n].second;
}

CsvFile::Row DeviceRow::csvHeader() {
    return {"Model", "MAC Address", "IP Address", "Interface", "Found by last search"};
}

// The cells follow csvHeader's order; the last one is "yes" or "no".
CsvFile::Row DeviceRow::csvCells() const {
    return {model, mac, address, interfaceName, foundByLastSearch ? "yes" : "no"};
}

} // namespace kelmot
