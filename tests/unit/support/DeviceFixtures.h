#pragma once
// Small devices for tests of the session commands, the fleet commands and the window.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "model/CGModemAccounts.h"
#include "model/CGNetworkSettings.h"
#include "model/Device.h"
#include "model/KelmotSettings.h"
#include "model/ModemAccount.h"
#include "model/NetworkSetting.h"
#include "model/ValueTypes.h"

namespace kelmot::test {

inline MacAddress macOf(const std::string& text) {
    MacAddress m;
    EXPECT_TRUE(m.fromString(text)) << text;
    return m;
}

inline Ipv4Address ipOf(const std::string& text) {
    Ipv4Address a;
    EXPECT_TRUE(a.fromString(text)) << text;
    return a;
}

/// A device of the given type; with a contact address unless `contact` is empty.
inline Device gateway(const std::string& mac, const std::string& contact = "127.0.0.11",
                      std::int32_t typeCode = DeviceType::DA7110) {
    Device d;
    d.setMac(macOf(mac));
    DeviceType type;
    type.setCode(typeCode);
    d.setType(type);
    if (!contact.empty()) {
        NetworkSetting seek;
        seek.networkIP = ipOf(contact);
        CGNetworkSettings network;
        network.setInterface(seek);
        d.setNetworkSettings(network);
    }
    return d;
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

/// A DA7110 with a "seek0" record for `contact` (none when empty) and the given records.
inline Device fleetDevice(const std::string& mac, const std::string& contact,
                          std::initializer_list<NetworkSetting> records = {}) {
    Device device = gateway(mac, contact);
    CGNetworkSettings network = device.getNetworkSettings();
    for (const NetworkSetting& record : records)
        network.setInterface(record);
    device.setNetworkSettings(network);
    return device;
}

/// Modem accounts holding one GPRS account (number 0) with the given APN.
inline CGModemAccounts gprsAccounts(const std::string& apn = "internet") {
    CGModemAccounts accounts;
    ModemAccount gprs;
    gprs.accountNum = 0;
    gprs.modemAPN = apn;
    accounts.setAccount(gprs);
    return accounts;
}

/// The same gateway with a LAN record and a modem account, so that a change of anything
/// but the contact address shows.
inline Device configuredGateway(const std::string& mac, const std::string& contact) {
    Device d = gateway(mac, contact);
    CGNetworkSettings network = d.getNetworkSettings();
    NetworkSetting eth;
    eth.deviceType = "eth";
    eth.networkIP = ipOf("192.168.1.20");
    eth.networkMask = ipOf("255.255.255.0");
    eth.configType = true;
    network.setInterface(eth);
    d.setNetworkSettings(network);
    d.setModemAccounts(gprsAccounts());
    return d;
}

inline std::string contactOf(const Device& device) {
    NetworkSetting seek;
    if (!device.getNetworkSettings().getInterface("seek0", seek)) return "none";
    return seek.networkIP.toString();
}

inline Device stored(const KelmotSettings& session, const std::string& mac) {
    Device d;
    EXPECT_TRUE(session.findDevice(macOf(mac), d)) << mac;
    return d;
}

} // namespace kelmot::test
