/*
 * Holds one device's connection-sharing state, an on/off flag and an interface name, and moves it
 * between three forms. The first is a "firewall" session element whose attributes alone carry the
 * data. The second is a plain stream dump. The third is the gateway's one-line "NAT|<interface>|"
 * text. writeFirewallFile asks firewallFileProblem first and writes nothing when it reports a
 * cause. readFirewallFile clears both fields before parsing, so only a well-formed NAT line turns
 * sharing on.
 */
#include "model/CGFirewallSettings.h"

#include <cstddef>

#include "platform/Trace.h"

namespace kelmot {
namespace {

const char* const kFirewall = "firewall";
// Interface name written in place of sharedIF when sharing is off.
const char* const kNoSharing = "lo";
constexpr std::size_t kMaxLine = 127;

const char* flagText(bool on) {
    return on ? "true" : "false";
}

std::string readFirstLine(std::istream& in) {
    std::string line;
    char c;
    // Stops at 127 characters, at a line feed (consumed, not kept) or at end of input. A carriage
    // return before the line feed stays in the line; for "NAT|eth0|\r" it falls after the second
    // bar and is ignored.
    while (line.size() < kMaxLine && in.get(c) && c != '\n')
        line += c;
    return line;
}

} // namespace

CGFirewallSettings::CGFirewallSettings() {
    reset();
}

// The element stack is not copied.
CGFirewallSettings::CGFirewallSettings(const CGFirewallSettings& other)
    : DocParserChild(other), sharedIF(other.sharedIF), natEnabled(other.natEnabled) {}

CGFirewallSettings& CGFirewallSettings::operator=(const CGFirewallSettings& other) {
    if (this != &other) {
        DocParserChild::operator=(other);
        sharedIF = other.sharedIF;
        natEnabled = other.natEnabled;
        stack = other.stack;
    }
    return *this;
}

void CGFirewallSettings::reset() {
    resetFramework();
    sharedIF.clear();
    natEnabled = false;
}

std::ostream& CGFirewallSettings::writeStream(std::ostream& out) const {
    return out << '<' << kFirewall << " natEnabled=\"" << flagText(natEnabled) << "\" sharedIF=\""
               << sharedIF << "\" />\n";
}

XmlWriter& CGFirewallSettings::writeXml(XmlWriter& writer) const {
    AttributeList attributes;
    attributes.add("natEnabled", flagText(natEnabled));
    attributes.add("sharedIF", sharedIF);
    writer.openElement(kFirewall, attributes);
    writer.closeElement();
    return writer;
}

int CGFirewallSettings::handleStartElement(const std::string& name, AttributeList& attributes) {
    // Only a "firewall" element is claimed, and none nested inside an open one; it has no child
    // elements.
    if (isActive() || name != kFirewall) return notClaimed();
    stack.push_back(name);
    // Not reset first: an attribute the element lacks keeps the current value.
    for (const AttributeList::Pair& attribute : attributes) {
        if (attribute.first == "natEnabled")
            natEnabled = attribute.second == "true";
        else if (attribute.first == "sharedIF")
            sharedIF = attribute.second;
    }
    return accept(name);
}

// The element carries no text, so character data is never claimed.
int CGFirewallSettings::handleCharacters(const std::string&) {
    return notClaimed();
}

int CGFirewallSettings::handleEndElement(const std::string& name) {
    if (stack.empty() || stack.back() != name) return notClaimed();
    stack.pop_back();
    if (name == kFirewall) return complete();
    return notClaimed();
}

std::string CGFirewallSettings::firewallFileProblem() const {
    // A "|" or a line end would change the meaning of the line sent to the gateway. Any
    // other byte goes back as the gateway reported it: the session file keeps every byte.
    const char* const cannotCarry = ", which firewall.cfg cannot carry";
    // Nothing to check when sharing is off, since the fixed name is written instead of sharedIF.
    if (!natEnabled) return {};
    if (sharedIF.empty()) return "sharedIF is empty while sharing is on";
    if (sharedIF.find('|') != std::string::npos)
        return std::string("sharedIF holds a \"|\"") + cannotCarry;
    if (sharedIF.find('\n') != std::string::npos)
        return std::string("sharedIF holds a line feed") + cannotCarry;
    return {};
}

bool CGFirewallSettings::writeFirewallFile(std::ostream& out) const {
    if (!firewallFileProblem().empty()) return false;
    // For example, sharing on with "eth1" writes "NAT|eth1|" and sharing off writes "NAT|lo|".
    out << "NAT|" << (natEnabled ? sharedIF : std::string(kNoSharing)) << "|\n";
    return !out.fail();
}

bool CGFirewallSettings::readFirewallFile(std::istream& in) {
    std::string line = readFirstLine(in);
    sharedIF.clear();
    natEnabled = false;

    // For "NAT|ppp0|" the command is "NAT" and the interface "ppp0". Without a second bar the
    // interface runs to the line's end, so "NAT|ppp0" gives "ppp0" too. A line with no bar has no
    // interface.
    std::size_t firstBar = line.find('|');
    std::string command = line.substr(0, firstBar);
    bool hasInterface = firstBar != std::string::npos;
    std::string interfaceName;
    if (hasInterface) {
        std::size_t secondBar = line.find('|', firstBar + 1);
        interfaceName =
            line.substr(firstBar + 1, secondBar == std::string::npos ? std::string::npos
                                                                     : secondBar - firstBar - 1);
    }
    traceLine(TraceChannel::Err, "cmdPtr " + command + " ifPtr " + interfaceName);

    // The command must be exactly "NAT". "NAT||" yields an empty interface and leaves sharing off.
    if (hasInterface && command == "NAT" && !interfaceName.empty()) {
        sharedIF = interfaceName;
        natEnabled = true;
    }
    // True even for empty input; a bad line only leaves sharing off.
    return true;
}

} // namespace kelmot
