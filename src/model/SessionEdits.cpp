/*
 * Applies search results and manual entries to a session. Both work on copies taken with
 * findDevice, which are edited and written back with storeDevice, so the session's own checks
 * decide what is kept.
 */
#include "model/SessionEdits.h"

#include "model/CGNetworkSettings.h"
#include "model/NetworkSetting.h"

namespace kelmot::SessionEdits {

std::vector<MergeStep> mergeFound(KelmotSettings& session, const KelmotSettings& found) {
    std::vector<MergeStep> steps;
    for (const MacAddress& mac : found.macList()) {
        Device foundDevice;
        if (!found.findDevice(mac, foundDevice)) continue;
        Device existing;
        if (!session.findDevice(mac, existing)) {
            // A device the session does not know is stored exactly as the search reported it.
            session.storeDevice(foundDevice);
            steps.push_back({mac, false});
            continue;
        }
        NetworkSetting contact;
        foundDevice.getNetworkSettings().getInterface(ContactKey, contact);
        CGNetworkSettings network = existing.getNetworkSettings();
        network.setInterface(contact);
        existing.setNetworkSettings(network);
        session.storeDevice(existing);
        steps.push_back({mac, true});
    }
    return steps;
}

bool enterDevice(KelmotSettings& session, const MacAddress& mac, const Ipv4Address& address) {
    Device device;
    // For an unknown MAC this record stays default-constructed: type "seek" with number 0, so its
    // interface key is "seek0", the same as ContactKey.
    NetworkSetting contact;
    CGNetworkSettings network;
    if (session.findDevice(mac, device)) {
        network = device.getNetworkSettings();
        network.getInterface(ContactKey, contact);
    } else {
        DeviceType type;
        type.setCode(DeviceType::DA7110);
        device.setMac(mac);
        device.setType(type);
    }
    contact.networkIP = address;
    network.setInterface(contact);
    device.setNetworkSettings(network);
    return session.storeDevice(device);
}

} // namespace kelmot::SessionEdits
