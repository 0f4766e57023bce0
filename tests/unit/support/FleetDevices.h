#pragma once
// Devices and section values for the fleet tests, built from their text forms.

#include <gtest/gtest.h>

#include <string>

#include "model/Device.h"
#include "model/NetworkSetting.h"
#include "model/ValueTypes.h"

namespace kelmot::test {

inline MacAddress macOf(const std::string& text) {
    MacAddress mac;
    EXPECT_TRUE(mac.fromString(text)) << text;
    return mac;
}

inline Ipv4Address ipOf(const std::string& text) {
    Ipv4Address address;
    EXPECT_TRUE(address.fromString(text)) << text;
    return address;
}

/// An "eth0" record; static addressing when `ip` is given, else DHCP.
inline NetworkSetting eth0(const std::string& ip = "", const std::string& mask = "255.255.255.0",
                           const std::string& gateway = "10.0.0.1") {
    NetworkSetting record;
    record.deviceType = "eth";
    record.deviceNum = 0;
    record.configType = !ip.empty();
    if (!ip.empty()) {
        record.networkIP = ipOf(ip);
        record.networkMask = ipOf(mask);
        record.networkGateway = ipOf(gateway);
    }
    return record;
}

/// A DA7110 with the MAC address, a "seek0" record for `contact` (none when empty) and the
/// given records.
inline Device fleetDevice(const std::string& mac, const std::string& contact,
                          std::initializer_list<NetworkSetting> records = {}) {
    Device device;
    device.setMac(macOf(mac));
    DeviceType type;
    type.setCode(DeviceType::DA7110);
    device.setType(type);
    CGNetworkSettings network;
    if (!contact.empty()) {
        NetworkSetting seek0;
        seek0.networkIP = ipOf(contact);
        network.setInterface(seek0);
    }
    for (const NetworkSetting& record : records)
        network.setInterface(record);
    device.setNetworkSettings(network);
    return device;
}

} // namespace kelmot::test
