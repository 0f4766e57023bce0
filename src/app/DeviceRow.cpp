#include "app/DeviceRow.h"

#include "model/NetworkSetting.h"

namespace kelmot {

DeviceRow DeviceRow::of(const Device& device) {
    NetworkSetting contact;
    device.getNetworkSettings().getInterface("seek0", contact);
    return DeviceRow{device.getType().name(), device.getMac().toString(),
                     contact.networkIP.toString()};
}

} // namespace kelmot
