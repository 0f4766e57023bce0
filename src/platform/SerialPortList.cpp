/*
 * Holds the listing logic that does not depend on the system. Each system's listing builds
 * SerialPortInfo entries, trims firmware names with cleanName and derives usbId through
 * usbIdFromHardwareId. It ends with sortPorts, which orders them by naturalLess and drops repeated
 * device names. serialPortLabel then formats one entry for display.
 */
#include "platform/SerialPortList.h"

#include <algorithm>

#include "platform/SerialPortListInternal.h"

namespace kelmot {
namespace SerialPortListing {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The four hexadecimal digits after `tag` ("VID_"), searched without regard to case;
// empty when the tag is missing or not followed by four of them.
std::string fourHexAfter(const std::string& text, const std::string& tag) {
    // The tag is found in an upper-cased copy, and the digits are taken from the original text at
    // the same offset; this works because case folding keeps every character in place.
    const std::string upper = [&] {
        std::string copy = text;
        for (char& c : copy)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return copy;
    }();
    const std::size_t at = upper.find(tag);
    // Four characters must follow the tag: "VID_04" fails here.
    if (at == std::string::npos || upper.size() < at + tag.size() + 4) return std::string();
    const std::string digits = text.substr(at + tag.size(), 4);
    if (!std::all_of(digits.begin(), digits.end(), isHexDigit)) return std::string();
    // "vid_04A3" therefore yields "04a3".
    return lowerCase(digits);
}

} // namespace

bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t aEnd = i;
            while (aEnd < a.size() && isDigit(a[aEnd]))
                ++aEnd;
            std::size_t bEnd = j;
            while (bEnd < b.size() && isDigit(b[bEnd]))
                ++bEnd;
            // Leading zeros say nothing of the value; without them the longer run is larger.
            std::size_t aStart = i;
            // Stops one short of the run's end, so a run of zeros keeps one "0" and compares as
            // the value zero.
            while (aStart + 1 < aEnd && a[aStart] == '0')
                ++aStart;
            std::size_t bStart = j;
            while (bStart + 1 < bEnd && b[bStart] == '0')
                ++bStart;
            // "ttyUSB2" against "ttyUSB10": the runs "2" and "10" have lengths 1 and 2, so the
            // first is less without comparing digits.
            if (aEnd - aStart != bEnd - bStart) return aEnd - aStart < bEnd - bStart;
            const int order = a.compare(aStart, aEnd - aStart, b, bStart, bEnd - bStart);
            if (order != 0) return order < 0;
            // Equal values: the shorter spelling first, so the order stays total.
            if (aEnd - i != bEnd - j) return aEnd - i < bEnd - j;
            i = aEnd;
            j = bEnd;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // Once one string runs out, `a` is less only if it is a proper prefix of `b`; equal strings
    // give false.
    return i == a.size() && j < b.size();
}

void sortPorts(std::vector<SerialPortInfo>& ports) {
    // Because naturalLess treats two names as equivalent only when they are identical, duplicates
    // end up adjacent, which unique needs. The stable sort keeps the first-listed copy first, so
    // that copy survives.
    std::stable_sort(ports.begin(), ports.end(),
                     [](const SerialPortInfo& a, const SerialPortInfo& b) {
                         return naturalLess(a.device, b.device);
                     });
    ports.erase(std::unique(ports.begin(), ports.end(),
                            [](const SerialPortInfo& a, const SerialPortInfo& b) {
                                return a.device == b.device;
                            }),
                ports.end());
}

std::string usbIdFromHardwareId(const std::string& hardwareId) {
    const std::string vendor = fourHexAfter(hardwareId, "VID_");
    const std::string product = fourHexAfter(hardwareId, "PID_");
    // Both ids are needed: "USB\VID_0403" alone gives an empty result.
    if (vendor.empty() || product.empty()) return std::string();
    return vendor + ":" + product;
}

std::string cleanName(const std::string& text) {
    std::string kept;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) kept += c;
    // Only spaces are trimmed, because tabs and line ends were already dropped as control
    // characters; all-blank text gives an empty string.
    const std::size_t first = kept.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const std::size_t last = kept.find_last_not_of(' ');
    return kept.substr(first, last - first + 1);
}

} // namespace SerialPortListing

std::string serialPortLabel(const SerialPortInfo& port) {
    std::string label = port.device;
    // Empty parts add no separator, so a bare port gives just "COM1".
    if (!port.description.empty()) label += " - " + port.description;
    if (!port.usbId.empty()) label += " (" + port.usbId + ")";
    return label;
}

} // namespace kelmot
