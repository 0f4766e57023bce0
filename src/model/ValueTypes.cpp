/*
 * Converts MAC addresses, IPv4 addresses and device type codes to and from text. IPv4 addresses
 * are kept in network byte order and converted on the way in and out. Device types are limited to
 * the codes in a small table. Every parse or set that fails leaves the value unchanged.
 */
#include "model/ValueTypes.h"

#include <cstdio>
#include <map>

#include "platform/DottedQuad.h"
#include "platform/PrintableText.h"

namespace kelmot {

std::string MacAddress::toString() const {
    // Seventeen characters for six uppercase pairs and five colons, plus the terminating null.
    char text[18];
    std::snprintf(text, sizeof text, "%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
    return text;
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::string MacAddress::refusal(const std::string& text) {
    return quotedText(text) + " is not a MAC address such as 00:90:E8:00:00:01";
}

bool MacAddress::fromString(const std::string& text) {
    if (text.empty()) {
        // Empty text is accepted as the all-zero address, which storeDevice refuses.
        bytes.fill(0);
        return true;
    }
    // "00:90:E8:00:00:01": 17 characters, a colon after every pair but the last.
    constexpr std::size_t length = 17;
    if (text.size() != length) return false;
    std::array<std::uint8_t, 6> parsed{};
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        const std::size_t at = i * 3;
        const int high = hexDigit(text[at]);
        const int low = hexDigit(text[at + 1]);
        // Pair i starts at i*3 and needs a colon after it, except for the last pair: for i=5, at+2
        // is 17, so no colon is checked. Digits may be upper or lower case. Example: "E8" gives
        // 14*16+8 = 232.
        if (high < 0 || low < 0 || (at + 2 < length && text[at + 2] != ':')) return false;
        parsed[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    bytes = parsed;
    return true;
}

bool MacAddress::isZero() const {
    for (std::uint8_t b : bytes)
        if (b) return false;
    return true;
}

Ipv4Address Ipv4Address::fromHostOrder(std::uint32_t hostOrder) {
    return Ipv4Address(hostToNetwork(hostOrder));
}

std::string Ipv4Address::toString() const {
    return inetNtoa(value);
}

bool Ipv4Address::fromString(const std::string& text) {
    std::uint32_t parsed = 0;
    if (!parseDottedQuad(text, parsed)) return false;
    // The parsed value is taken as host order and stored in network order.
    value = hostToNetwork(parsed);
    return true;
}

std::string Ipv4Address::refusal(const std::string& text) {
    return quotedText(text) + " is not a dotted IPv4 address";
}

std::uint32_t Ipv4Address::hostOrder() const {
    return networkToHost(value);
}

namespace {

const std::map<std::int32_t, std::string>& typeTable() {
    static const std::map<std::int32_t, std::string> table = {
        {DeviceType::Unknown, "unknown"},
        {DeviceType::VU4511, "VU4511"},
        {DeviceType::DA7110, "DA7110"},
    };
    return table;
}

} // namespace

std::string DeviceType::name() const {
    auto found = typeTable().find(value);
    // Codes missing from the table also print as "unknown".
    return found == typeTable().end() ? "unknown" : found->second;
}

bool DeviceType::fromName(const std::string& text) {
    // Names must match the table exactly, case included.
    for (const auto& entry : typeTable()) {
        if (entry.second == text) {
            value = entry.first;
            return true;
        }
    }
    return false;
}

bool DeviceType::setCode(std::int32_t code) {
    if (typeTable().count(code) == 0) return false;
    value = code;
    return true;
}

} // namespace kelmot
