#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "model/AttributeList.h"
#include "model/DocParserChild.h"
#include "model/NetworkSetting.h"
#include "model/XmlWriter.h"

namespace kelmot {

/// A device's interface records keyed by `interfaceKey`, iterated in ascending key order;
/// stored in a session file as one "network" element per record.
class CGNetworkSettings : public DocParserChild {
public:
    CGNetworkSettings();
    /// Copies the interface table only; the copy starts with a fresh parse state.
    CGNetworkSettings(const CGNetworkSettings& other);
    /// Copies everything, the parse state of an unfinished read included.
    CGNetworkSettings& operator=(const CGNetworkSettings& other);
    ~CGNetworkSettings() override = default;

    std::ostream& writeStream(std::ostream& out) const override;
    XmlWriter& writeXml(XmlWriter& writer) const override;
    /// Resets the framework state and empties the table; an unfinished read's state stays.
    void reset() override;
    int handleCharacters(const std::string& text) override;
    int handleStartElement(const std::string& name, AttributeList& attributes) override;
    int handleEndElement(const std::string& name) override;

    /// Stores the record under its key, replacing a record with the same key. Returns true.
    bool setInterface(const NetworkSetting& record);
    /// Copies the record stored under `key` into `record`; false (untouched) when none.
    bool getInterface(const std::string& key, NetworkSetting& record) const;

    const std::map<std::string, NetworkSetting>& interfaces() const { return table; }

    /// Same keys with equal records (the DHCP/static choice takes no part).
    bool operator==(const CGNetworkSettings& other) const { return table == other.table; }
    bool operator!=(const CGNetworkSettings& other) const { return !(*this == other); }

private:
    std::string* bufferFor(const std::string& element);
    Ipv4Address* fieldFor(const std::string& element);

    std::string textIP;
    std::string textGateway;
    std::string textMask;
    NetworkSetting work;
    std::map<std::string, NetworkSetting> table;
    std::vector<std::string> stack;
};

} // namespace kelmot
