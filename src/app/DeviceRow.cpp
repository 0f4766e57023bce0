#include "app/DeviceRow.h"

#include "model/NetworkSetting.h"

namespace kelmot {

DeviceRow DeviceRow::of(const Device& device) {
    NetworkSetting contact;
    device.getNetworkSettings().getInterface("seek0", contact);
    DeviceRow row;
    row.model = device.getType().name();
    row.mac = device.getMac().toString();
    row.address = contact.networkIP.toString();
    return row;
}

DeviceRow DeviceRow::of(const Device& device, const LastSearch& lastSearch) {
    DeviceRow row = of(device);
    const auto found = lastSearch.find(device.getMac());
    if (found == lastSearch.end()) return row;
    row.foundByLastSearch = true;
    row.interfaceName = found->second.interfaceName;
    row.outsideNetwork = found->second.outsideNetwork;
    return row;
}

std::vector<DeviceRow> DeviceRow::table(const KelmotSettings& session,
                                        const LastSearch& lastSearch) {
    std::vector<DeviceRow> rows;
    for (const MacAddress& mac : session.macList()) {
        Device device;
        if (session.findDevice(mac, device)) rows.push_back(of(device, lastSearch));
    }
    return rows;
}

CsvFile::Row DeviceRow::csvHeader() {
    return {"Model", "MAC Address", "IP Address", "Interface", "Found by last search"};
}

CsvFile::Row DeviceRow::csvCells() const {
    return {model, mac, address, interfaceName, foundByLastSearch ? "yes" : "no"};
}

} // namespace kelmot
