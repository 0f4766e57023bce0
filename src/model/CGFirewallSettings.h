#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "model/AttributeList.h"
#include "model/DocParserChild.h"
#include "model/XmlWriter.h"

namespace kelmot {

/// Connection sharing (NAT) of one device: whether it is on and which gateway interface
/// is shared. Stored as one "firewall" element; exchanged with the gateway as the one-line
/// "firewall.cfg".
class CGFirewallSettings : public DocParserChild {
public:
    CGFirewallSettings();
    /// Copies both settings; the copy starts with a fresh parse state.
    CGFirewallSettings(const CGFirewallSettings& other);
    /// Copies everything, the parse state of an unfinished read included.
    CGFirewallSettings& operator=(const CGFirewallSettings& other);
    ~CGFirewallSettings() override = default;

    std::ostream& writeStream(std::ostream& out) const override;
    XmlWriter& writeXml(XmlWriter& writer) const override;
    /// Resets the framework state; sharing off with no interface.
    void reset() override;
    int handleCharacters(const std::string& text) override;
    int handleStartElement(const std::string& name, AttributeList& attributes) override;
    int handleEndElement(const std::string& name) override;

    /// Writes the "firewall.cfg" line: NAT|<sharedIF>| when sharing is on, NAT|lo| when off.
    /// False, with nothing written, when sharing is on with an interface name the line
    /// cannot carry (empty, or holding "|" or a line feed), or the stream fails.
    bool writeFirewallFile(std::ostream& out) const;
    /// Why writeFirewallFile refuses, naming the field and the cause ("sharedIF holds a
    /// \"|\", which firewall.cfg cannot carry"); empty when the line can be written.
    std::string firewallFileProblem() const;
    /// Reads the first line (at most 127 characters) of a "firewall.cfg"; an unreadable
    /// line gives sharing off. Returns true.
    bool readFirewallFile(std::istream& in);

    const std::string& getSharedIF() const { return sharedIF; }
    void setSharedIF(const std::string& name) { sharedIF = name; }
    bool isNatEnabled() const { return natEnabled; }
    void setNatEnabled(bool enabled) { natEnabled = enabled; }

    /// Same interface and same on/off state.
    bool operator==(const CGFirewallSettings& other) const {
        return sharedIF == other.sharedIF && natEnabled == other.natEnabled;
    }
    bool operator!=(const CGFirewallSettings& other) const { return !(*this == other); }

private:
    std::string sharedIF;
    bool natEnabled = false;
    std::vector<std::string> stack;
};

} // namespace kelmot
