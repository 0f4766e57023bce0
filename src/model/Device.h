#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "model/CGApplications.h"
#include "model/CGDialTimes.h"
#include "model/CGFirewallSettings.h"
#include "model/CGModemAccounts.h"
#include "model/CGNetworkSettings.h"
#include "model/DocParserChild.h"
#include "model/ValueTypes.h"

namespace kelmot {

/// One gateway: its MAC address, model and five configuration sections. Read from and
/// written as a "cgDevice" element; the sections are its child nodes in member order.
class Device : public DocParserChild {
public:
    Device();
    /// Copies the address, type and sections; the parse state starts fresh.
    Device(const Device& other);
    /// Copies everything, parse state included (never the child list).
    Device& operator=(const Device& other);
    ~Device() override = default;

    MacAddress getMac() const { return mac; }
    DeviceType getType() const { return type; }
    bool setMac(const MacAddress& value);
    bool setType(const DeviceType& value);

    CGDialTimes getDialTimes() const { return dialTimes; }
    CGModemAccounts getModemAccounts() const { return modemAccounts; }
    CGNetworkSettings getNetworkSettings() const { return networkSettings; }
    CGApplications getApplications() const { return applications; }
    CGFirewallSettings getFirewallSettings() const { return firewall; }
    bool setDialTimes(const CGDialTimes& value);
    bool setModemAccounts(const CGModemAccounts& value);
    bool setNetworkSettings(const CGNetworkSettings& value);
    bool setApplications(const CGApplications& value);
    bool setFirewallSettings(const CGFirewallSettings& value);

    std::ostream& writeStream(std::ostream& out) const override;
    XmlWriter& writeXml(XmlWriter& writer) const override;
    void reset() override;
    int handleCharacters(const std::string& text) override;
    int handleStartElement(const std::string& name, AttributeList& attributes) override;
    int handleEndElement(const std::string& name) override;

    friend bool operator==(const Device& a, const Device& b);
    friend bool operator!=(const Device& a, const Device& b) { return !(a == b); }

private:
    void addSections();

    bool complete = false;
    MacAddress mac;
    DeviceType type;
    CGDialTimes dialTimes;
    CGModemAccounts modemAccounts;
    CGNetworkSettings networkSettings;
    CGApplications applications;
    CGFirewallSettings firewall;
    std::string text;
    std::vector<std::string> stack;
};

} // namespace kelmot
