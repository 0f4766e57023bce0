#include "model/ValueTypes.h"

#include <cstdio>
#include <map>

#include "platform/DottedQuad.h"

namespace kelmot {

std::string MacAddress::toString() const {
    char text[18];
    std::snprintf(text, sizeof text, "%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
    return text;
}

bool MacAddress::fromString(const std::string& text) {
    if (text.empty()) {
        bytes.fill(0);
        return true;
    }
    unsigned char parsed[6];
    if (std::sscanf(text.c_str(), "%hhX:%hhX:%hhX:%hhX:%hhX:%hhX", &parsed[0], &parsed[1],
                    &parsed[2], &parsed[3], &parsed[4], &parsed[5]) != 6)
        return false;
    for (int i = 0; i < 6; ++i) bytes[i] = parsed[i];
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

std::string Ipv4Address::toString() const { return inetNtoa(value); }

bool Ipv4Address::fromString(const std::string& text) {
    static const std::string allOnes = inetNtoa(0xFFFFFFFFu);
    if (text == allOnes) {
        value = 0xFFFFFFFFu;
        return true;
    }
    std::uint32_t parsed = inetAddr(text);
    if (parsed == 0xFFFFFFFFu) return false;
    value = parsed;
    return true;
}

std::uint32_t Ipv4Address::hostOrder() const { return networkToHost(value); }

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
    return found == typeTable().end() ? "unknown" : found->second;
}

bool DeviceType::fromName(const std::string& text) {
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
