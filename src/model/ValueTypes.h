#pragma once
// The small values a device record is built from.

#include <array>
#include <cstdint>
#include <string>

namespace kelmot {

/// Six bytes, first byte first; all zero means "no address known".
class MacAddress {
public:
    MacAddress() = default;
    explicit MacAddress(const std::array<std::uint8_t, 6>& bytes) : bytes(bytes) {}

    /// Six two-digit upper-case hexadecimal groups joined by colons.
    std::string toString() const;
    /// The reader of every MAC address given as text: exactly six pairs of hexadecimal
    /// digits (either case) joined by colons, nothing else; empty text gives all zero.
    /// On failure the address is unchanged.
    bool fromString(const std::string& text);
    /// What every reader of MACs (command lines, session and report files) says of text
    /// that is not one: "'00:90' is not a MAC address such as 00:90:E8:00:00:01".
    static std::string refusal(const std::string& text);

    bool isZero() const;
    const std::array<std::uint8_t, 6>& raw() const { return bytes; }
    void setRaw(const std::array<std::uint8_t, 6>& value) { bytes = value; }

    friend bool operator==(const MacAddress& a, const MacAddress& b) { return a.bytes == b.bytes; }
    friend bool operator!=(const MacAddress& a, const MacAddress& b) { return a.bytes != b.bytes; }
    friend bool operator<(const MacAddress& a, const MacAddress& b) { return a.bytes < b.bytes; }
    friend bool operator>(const MacAddress& a, const MacAddress& b) { return a.bytes > b.bytes; }
    friend bool operator<=(const MacAddress& a, const MacAddress& b) { return a.bytes <= b.bytes; }
    friend bool operator>=(const MacAddress& a, const MacAddress& b) { return a.bytes >= b.bytes; }

private:
    std::array<std::uint8_t, 6> bytes{};
};

/// An IPv4 address held in network byte order.
class Ipv4Address {
public:
    Ipv4Address() = default;
    explicit Ipv4Address(std::uint32_t networkOrder) : value(networkOrder) {}
    static Ipv4Address fromHostOrder(std::uint32_t hostOrder);

    /// Dotted quad.
    std::string toString() const;
    /// Reads text with the one address reader (parseDottedQuad: four decimal numbers 0 to
    /// 255, "255.255.255.255" included); on failure the address is unchanged.
    bool fromString(const std::string& text);
    /// What every reader of addresses (command lines, session and report files) says of
    /// text that is not one: "'10.0.0' is not a dotted IPv4 address".
    static std::string refusal(const std::string& text);

    std::uint32_t raw() const { return value; }
    void setRaw(std::uint32_t networkOrder) { value = networkOrder; }
    std::uint32_t hostOrder() const;

    friend bool operator==(const Ipv4Address& a, const Ipv4Address& b) {
        return a.value == b.value;
    }
    friend bool operator!=(const Ipv4Address& a, const Ipv4Address& b) {
        return a.value != b.value;
    }

private:
    std::uint32_t value = 0;
};

/// Hardware model code with its name.
class DeviceType {
public:
    static constexpr std::int32_t Unknown = 0;
    static constexpr std::int32_t VU4511 = 0x4511;
    static constexpr std::int32_t DA7110 = 0x7110;

    DeviceType() = default;

    /// The model name, "unknown" for a code not in the table.
    std::string name() const;
    /// Only a name of the table; otherwise unchanged and false.
    bool fromName(const std::string& text);
    /// Only a code of the table; otherwise unchanged and false.
    bool setCode(std::int32_t value);
    std::int32_t code() const { return value; }

    friend bool operator==(const DeviceType& a, const DeviceType& b) { return a.value == b.value; }
    friend bool operator!=(const DeviceType& a, const DeviceType& b) { return a.value != b.value; }

private:
    std::int32_t value = 0;
};

} // namespace kelmot
