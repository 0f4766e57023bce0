#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "model/Device.h"
#include "model/DocParserChild.h"
#include "model/ValueTypes.h"

namespace kelmot {

/// The session: devices keyed by MAC address in ascending order, with a modified flag.
/// Root of a session file ("kelmotSettings"). Only DA7110 devices with a non-zero
/// address are kept.
class KelmotSettings : public DocParserChild {
public:
    KelmotSettings();
    /// Starts reset; takes the other's devices and marks itself modified when it has any.
    KelmotSettings(const KelmotSettings& other);
    /// Copies everything, parse state included.
    KelmotSettings& operator=(const KelmotSettings& other);
    ~KelmotSettings() override = default;

    /// Inserts or replaces the device (marking the session modified when anything
    /// changed, the DHCP/static choice of an interface record included); false with
    /// "Invalid type or MACAddress" for a zero address or a type other than DA7110.
    bool storeDevice(const Device& device);
    /// Copies the stored device out; false and `out` untouched when there is none.
    bool findDevice(const MacAddress& mac, Device& out) const;
    /// Removes the device; false when there is none. Marks the session modified.
    bool removeDevice(const MacAddress& mac);
    std::vector<MacAddress> macList() const;
    std::size_t deviceCount() const { return devices.size(); }
    bool isModified() const { return modified; }
    void clearModified() { modified = false; }
    const std::string& getVersion() const { return version; }
    std::uint32_t getTimestamp() const { return timestamp; }

    std::ostream& writeStream(std::ostream& out) const override;
    XmlWriter& writeXml(XmlWriter& writer) const override;
    void reset() override;
    int handleCharacters(const std::string& text) override;
    int handleStartElement(const std::string& name, AttributeList& attributes) override;
    int handleEndElement(const std::string& name) override;

    friend bool operator==(const KelmotSettings& a, const KelmotSettings& b) {
        return a.devices == b.devices;
    }
    friend bool operator!=(const KelmotSettings& a, const KelmotSettings& b) { return !(a == b); }

private:
    Device parseDevice;
    std::map<MacAddress, Device> devices;
    std::string version;
    std::uint32_t timestamp = 0;
    bool modified = false;
    bool complete = false;
    std::string text;
    std::vector<std::string> stack;
};

} // namespace kelmot
