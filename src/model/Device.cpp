/*
 * Represents one gateway as a MAC address, a model type and five configuration sections, read from
 * and written as a single "cgDevice" element. The five sections are registered as children in a
 * fixed order at construction, and both writers emit them in that same order between the element's
 * tags. Reading claims only the first "cgDevice" start and takes its two attributes. On the
 * matching end it marks the device complete, so later "cgDevice" elements go unclaimed until
 * reset.
 */
#include "model/Device.h"

#include "model/XmlReader.h"

namespace kelmot {

Device::Device() {
    addSections();
    reset();
}

Device::Device(const Device& other)
    : DocParserChild(other), mac(other.mac), type(other.type), dialTimes(other.dialTimes),
      modemAccounts(other.modemAccounts), networkSettings(other.networkSettings),
      applications(other.applications), firewall(other.firewall) {
    // Registers this copy's own section members as its children.
    addSections();
}

Device& Device::operator=(const Device& other) {
    if (this == &other) return *this;
    DocParserChild::operator=(other);
    // The complete flag is copied too, so a device assigned from one that finished a read refuses
    // a further "cgDevice" until reset.
    complete = other.complete;
    mac = other.mac;
    type = other.type;
    dialTimes = other.dialTimes;
    modemAccounts = other.modemAccounts;
    networkSettings = other.networkSettings;
    applications = other.applications;
    firewall = other.firewall;
    text = other.text;
    stack = other.stack;
    return *this;
}

// The order in which elements inside "cgDevice" are offered to the sections.
void Device::addSections() {
    addChild(&dialTimes);
    addChild(&modemAccounts);
    addChild(&networkSettings);
    addChild(&applications);
    addChild(&firewall);
}

bool Device::setMac(const MacAddress& value) {
    mac = value;
    return true;
}

bool Device::setType(const DeviceType& value) {
    type = value;
    return true;
}

bool Device::setDialTimes(const CGDialTimes& value) {
    dialTimes = value;
    return true;
}

bool Device::setModemAccounts(const CGModemAccounts& value) {
    modemAccounts = value;
    return true;
}

bool Device::setNetworkSettings(const CGNetworkSettings& value) {
    networkSettings = value;
    return true;
}

bool Device::setApplications(const CGApplications& value) {
    applications = value;
    return true;
}

bool Device::setFirewallSettings(const CGFirewallSettings& value) {
    firewall = value;
    return true;
}

void Device::reset() {
    resetFramework();
    mac = MacAddress();
    type = DeviceType();
    dialTimes.reset();
    modemAccounts.reset();
    applications.reset();
    networkSettings.reset();
    firewall.reset();
    // Clearing complete lets the next "cgDevice" start be claimed again.
    complete = false;
    text.clear();
    stack.clear();
}

std::ostream& Device::writeStream(std::ostream& out) const {
    out << "<"
        << "cgDevice"
        << " "
        << "deviceType"
        << "=\"" << type.name() << "\" "
        << "deviceID"
        << "=\"" << mac.toString() << "\" "
        << ">" << '\n';
    // The sections go out in the same order addSections registers them.
    out << dialTimes << modemAccounts << networkSettings << applications << firewall;
    out << "</"
        << "cgDevice"
        << ">" << '\n';
    return out;
}

XmlWriter& Device::writeXml(XmlWriter& writer) const {
    AttributeList attributes;
    attributes.add("deviceType", type.name());
    attributes.add("deviceID", mac.toString());
    writer.openElement("cgDevice", attributes);
    writer << dialTimes << modemAccounts << networkSettings << applications << firewall;
    writer.closeElement();
    return writer;
}

int Device::handleCharacters(const std::string& value) {
    if (stack.empty()) return notClaimed();
    text += value;
    return accept(stack.back());
}

int Device::handleStartElement(const std::string& name, AttributeList& attributes) {
    // Once a device has been read, or while its element is still open, a further "cgDevice" is not
    // claimed.
    if (complete || isActive()) return notClaimed();
    if (name != "cgDevice") return notClaimed();
    stack.push_back(name);
    for (const AttributeList::Pair& p : attributes) {
        // The type text is passed to fromName with no check here, whereas a deviceID that
        // MacAddress cannot parse is refused through XmlReader.
        if (p.first == "deviceType")
            type.fromName(p.second);
        else if (p.first == "deviceID" && !mac.fromString(p.second))
            XmlReader::refuseValue(MacAddress::refusal(p.second));
    }
    return accept(name);
}

int Device::handleEndElement(const std::string& name) {
    if (stack.empty() || stack.back() != name) return notClaimed();
    stack.pop_back();
    if (name != "cgDevice") return notClaimed();
    // The member flag named complete hides the base class's complete(), so the call needs the
    // DocParserChild qualifier.
    complete = true;
    return DocParserChild::complete();
}

// The parse state (complete flag, text and stack) takes no part, so a device in the middle of a
// read equals one holding the same data.
bool operator==(const Device& a, const Device& b) {
    return a.mac == b.mac && a.type == b.type && a.dialTimes == b.dialTimes &&
           a.modemAccounts == b.modemAccounts && a.networkSettings == b.networkSettings &&
           a.applications == b.applications && a.firewall == b.firewall;
}

} // namespace kelmot
