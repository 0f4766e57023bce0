/*
 * Holds a device's interface records keyed by interfaceKey and reads and writes them as "network"
 * elements, each with three address children. A "network" start, claimed only while no record is
 * open, resets the work record and fills it from its attributes. Address children then gather text
 * into one of three buffers, chosen by element name through bufferFor, and each address is parsed
 * into work through fieldFor when its element ends. The closing "network" stores work in the table
 * and completes the read, while the stack of open names ties character data and end tags to their
 * element.
 */
#include "model/CGNetworkSettings.h"

#include <cstdint>
#include <cstdlib>

#include "model/Trim.h"
#include "model/XmlReader.h"

namespace kelmot {
namespace {

const char* const kNetwork = "network";
// The order here matches the address arrays built in writeStream and writeXml and the buffers and
// fields picked by bufferFor and fieldFor: IP, gateway, mask.
const char* const kAddressElements[] = {"networkIP", "networkGateway", "networkMask"};

const char* configTypeName(bool isStatic) {
    return isStatic ? "STATIC" : "DHCP";
}

} // namespace

CGNetworkSettings::CGNetworkSettings() {
    reset();
}

CGNetworkSettings::CGNetworkSettings(const CGNetworkSettings& other)
    : DocParserChild(other), table(other.table) {}

CGNetworkSettings& CGNetworkSettings::operator=(const CGNetworkSettings& other) {
    if (this != &other) {
        DocParserChild::operator=(other);
        textIP = other.textIP;
        textGateway = other.textGateway;
        textMask = other.textMask;
        work = other.work;
        table = other.table;
        stack = other.stack;
    }
    return *this;
}

void CGNetworkSettings::reset() {
    resetFramework();
    table.clear();
}

bool CGNetworkSettings::setInterface(const NetworkSetting& record) {
    // The key comes from the record itself, so of two records with equal keys only the later one
    // is kept.
    table[record.interfaceKey()] = record;
    return true;
}

bool CGNetworkSettings::getInterface(const std::string& key, NetworkSetting& record) const {
    auto found = table.find(key);
    if (found == table.end()) return false;
    record = found->second;
    return true;
}

std::ostream& CGNetworkSettings::writeStream(std::ostream& out) const {
    for (const auto& entry : table) {
        const NetworkSetting& record = entry.second;
        out << '<' << kNetwork << " deviceType=\"" << record.deviceType << "\" deviceNum=\""
            << record.deviceNum << "\" configType=\"" << configTypeName(record.configType)
            << "\" >\n";
        const Ipv4Address* addresses[] = {&record.networkIP, &record.networkGateway,
                                          &record.networkMask};
        // Each address goes on a line of its own between its tags, which is why reading trims the
        // text before parsing it.
        for (int i = 0; i < 3; ++i) {
            out << '<' << kAddressElements[i] << ">\n"
                << addresses[i]->toString() << '\n'
                << "</" << kAddressElements[i] << ">\n";
        }
        out << "</" << kNetwork << ">\n";
    }
    return out;
}

XmlWriter& CGNetworkSettings::writeXml(XmlWriter& writer) const {
    for (const auto& entry : table) {
        const NetworkSetting& record = entry.second;
        AttributeList attributes;
        attributes.add("deviceType", record.deviceType);
        attributes.addLong("deviceNum", record.deviceNum);
        attributes.add("configType", configTypeName(record.configType));
        writer.openElement(kNetwork, attributes);
        const Ipv4Address* addresses[] = {&record.networkIP, &record.networkGateway,
                                          &record.networkMask};
        for (int i = 0; i < 3; ++i) {
            writer.openElement(kAddressElements[i]);
            writer.writeText(addresses[i]->toString());
            writer.closeElement();
        }
        writer.closeElement();
    }
    return writer;
}

std::string* CGNetworkSettings::bufferFor(const std::string& element) {
    if (element == kAddressElements[0]) return &textIP;
    if (element == kAddressElements[1]) return &textGateway;
    if (element == kAddressElements[2]) return &textMask;
    return nullptr;
}

Ipv4Address* CGNetworkSettings::fieldFor(const std::string& element) {
    if (element == kAddressElements[0]) return &work.networkIP;
    if (element == kAddressElements[1]) return &work.networkGateway;
    if (element == kAddressElements[2]) return &work.networkMask;
    return nullptr;
}

int CGNetworkSettings::handleStartElement(const std::string& name, AttributeList& attributes) {
    // Only an address element inside an open record is claimed here; all three buffers are
    // cleared, not just its own, so text left from an earlier record or element cannot join this
    // one.
    if (isActive() && bufferFor(name)) {
        stack.push_back(name);
        textIP.clear();
        textGateway.clear();
        textMask.clear();
        return accept(name);
    }
    // Any other element while a record is open, and anything but "network" otherwise, is left to
    // other handlers, so a nested "network" never restarts the record.
    if (isActive() || name != kNetwork) return notClaimed();

    stack.push_back(name);
    // Each record starts from the defaults, so an element that lacks an attribute or an
    // address never inherits it from the record read before.
    work.reset();
    for (const AttributeList::Pair& attribute : attributes) {
        if (attribute.first == "deviceType") {
            work.deviceType = attribute.second;
        } else if (attribute.first == "deviceNum") {
            // The number is cut to its low 32 bits and read as signed: "4294967295" and "-1" both
            // give -1, and text with no leading digits gives 0.
            unsigned long number = std::strtoul(attribute.second.c_str(), nullptr, 10);
            work.deviceNum = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
        } else if (attribute.first == "configType") {
            // Only the exact text "STATIC" selects a static setup; any other value, "static"
            // included, means DHCP.
            work.configType = attribute.second == "STATIC";
        }
    }
    return accept(name);
}

int CGNetworkSettings::handleCharacters(const std::string& text) {
    if (stack.empty()) return notClaimed();
    std::string* buffer = bufferFor(stack.back());
    // Text lying directly inside "network", between its address children, has no buffer and is not
    // claimed.
    if (!buffer) return notClaimed();
    buffer->append(text);
    return accept(stack.back());
}

int CGNetworkSettings::handleEndElement(const std::string& name) {
    if (stack.empty() || stack.back() != name) return notClaimed();
    stack.pop_back();
    if (name == kNetwork) {
        // The record is stored only here, at its own closing tag, so a "network" element that
        // never closes adds nothing to the table.
        setInterface(work);
        return complete();
    }
    if (std::string* buffer = bufferFor(name)) {
        // An empty element gives no address; any other text must be one, or the file would
        // be taken to name another gateway than it does.
        const std::string text = trim(*buffer);
        if (!text.empty() && !fieldFor(name)->fromString(text))
            XmlReader::refuseValue(Ipv4Address::refusal(text));
        return accept(name);
    }
    return notClaimed();
}

} // namespace kelmot
