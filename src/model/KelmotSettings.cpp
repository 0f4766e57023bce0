/*
 * Keeps the session's devices in a map keyed by MAC and tracks, through the modified flag, whether
 * they differ from what was last loaded. storeDevice is the one way in, both for callers and for
 * parsing. handleStartElement claims the "kelmotSettings" root and forwards nested elements to
 * parseDevice. handleEndElement stores each device that parseDevice completes, then resets it for
 * the next one. Closing the root sets complete, which refuses further elements until reset, and
 * clears modified.
 */
#include "model/KelmotSettings.h"

#include <cstdlib>

#include "platform/Clock.h"
#include "platform/Trace.h"

namespace kelmot {
namespace {

const char* const kVersion = "1.0.0";

// Record equality leaves out the DHCP/static choice. Storing must not: a device changed in
// that choice alone would otherwise keep its old choice and never reach the file.
bool sameAddressingModes(const Device& a, const Device& b) {
    // Held in locals so both iterators point into objects that live for the whole loop.
    const CGNetworkSettings mine = a.getNetworkSettings();
    const CGNetworkSettings theirs = b.getNetworkSettings();
    // Compares the two interface collections pairwise in iteration order; the result is false on a
    // differing configType or a differing count.
    auto other = theirs.interfaces().begin();
    for (const auto& entry : mine.interfaces()) {
        if (other == theirs.interfaces().end() ||
            entry.second.configType != other->second.configType)
            return false;
        ++other;
    }
    return other == theirs.interfaces().end();
}

} // namespace

KelmotSettings::KelmotSettings() {
    reset();
}

KelmotSettings::KelmotSettings(const KelmotSettings& other) : DocParserChild(other) {
    reset();
    if (other.devices != devices) {
        devices = other.devices;
        modified = true;
    }
}

KelmotSettings& KelmotSettings::operator=(const KelmotSettings& other) {
    if (this == &other) return *this;
    DocParserChild::operator=(other);
    parseDevice = other.parseDevice;
    devices = other.devices;
    version = other.version;
    timestamp = other.timestamp;
    modified = other.modified;
    complete = other.complete;
    text = other.text;
    stack = other.stack;
    return *this;
}

bool KelmotSettings::storeDevice(const Device& device) {
    if (device.getMac().isZero() || device.getType().code() != DeviceType::DA7110) {
        traceLine(TraceChannel::Err, "Invalid type or MACAddress");
        return false;
    }
    auto found = devices.find(device.getMac());
    if (found == devices.end()) {
        devices.emplace(device.getMac(), device);
        modified = true;
    } else if (found->second != device || !sameAddressingModes(found->second, device)) {
        found->second = device;
        modified = true;
    }
    return true;
}

bool KelmotSettings::findDevice(const MacAddress& mac, Device& out) const {
    auto found = devices.find(mac);
    if (found == devices.end()) return false;
    out = found->second;
    return true;
}

bool KelmotSettings::removeDevice(const MacAddress& mac) {
    if (devices.erase(mac) == 0) return false;
    modified = true;
    return true;
}

std::vector<MacAddress> KelmotSettings::macList() const {
    std::vector<MacAddress> list;
    list.reserve(devices.size());
    for (const auto& entry : devices)
        list.push_back(entry.first);
    return list;
}

void KelmotSettings::reset() {
    resetFramework();
    parseDevice.reset();
    devices.clear();
    version = kVersion;
    timestamp = 0;
    complete = false;
    modified = false;
    text.clear();
    stack.clear();
}

std::ostream& KelmotSettings::writeStream(std::ostream& out) const {
    // The written timestamp is the clock at the time of writing and the version is kVersion, not
    // the values read from a loaded file.
    out << "<"
        << "kelmotSettings"
        << " "
        << "version"
        << "=\"" << kVersion << "\" "
        << "timestamp"
        << "=\"" << currentClock().now() << "\""
        << ">" << '\n';
    for (const auto& entry : devices)
        out << entry.second;
    out << "</"
        << "kelmotSettings"
        << ">" << '\n';
    return out;
}

XmlWriter& KelmotSettings::writeXml(XmlWriter& writer) const {
    AttributeList attributes;
    attributes.add("version", kVersion);
    attributes.add("timestamp", std::to_string(currentClock().now()));
    writer.openElement("kelmotSettings", attributes);
    for (const auto& entry : devices)
        writer << entry.second;
    writer.closeElement();
    return writer;
}

int KelmotSettings::handleCharacters(const std::string& value) {
    return parseDevice.characters(value) == Claimed ? Claimed : notClaimed();
}

int KelmotSettings::handleStartElement(const std::string& name, AttributeList& attributes) {
    // After the root has closed, nothing is claimed again until reset clears complete.
    if (complete) return notClaimed();
    if (isActive())
        return parseDevice.startElement(name, attributes) == Claimed ? Claimed : notClaimed();
    if (name != "kelmotSettings") return notClaimed();
    stack.push_back(name);
    text.clear();
    parseDevice.reset();
    for (const AttributeList::Pair& p : attributes) {
        if (p.first == "version")
            version = p.second;
        else if (p.first == "timestamp")
            timestamp = static_cast<std::uint32_t>(std::strtoul(p.second.c_str(), nullptr, 10));
    }
    return accept(name);
}

int KelmotSettings::handleEndElement(const std::string& name) {
    // Only the root name is ever pushed, so any other end event belongs to the device being
    // parsed.
    if (stack.empty() || stack.back() != name) {
        int result = parseDevice.endElement(name);
        if (result == Claimed) return Claimed;
        if (result == Completed) {
            storeDevice(parseDevice); // a refused device is dropped
            parseDevice.reset();
            return Claimed;
        }
        return notClaimed();
    }
    stack.pop_back();
    if (name != "kelmotSettings") return notClaimed();
    complete = true;
    // A session just read matches its file, so the devices stored while parsing do not count as
    // changes.
    modified = false;
    return DocParserChild::complete();
}

} // namespace kelmot
