/*
 * A line speed value type that wraps a 32-bit bit rate and has named constants for the common
 * speeds. Its comparison operators compare that number, so rates can be sorted or range-checked.
 */
#pragma once

#include <cstdint>

namespace kelmot {

/// A serial line speed in bits per second, copied by value and compared by its number.
class BaudRate {
public:
    // A default-constructed rate holds 9600, the same as Baud9600, through the member initializer.
    constexpr BaudRate() = default;
    // The constructor is explicit so a bare integer never turns into a rate silently. Any value is
    // stored, zero or negative included.
    constexpr explicit BaudRate(std::int32_t bitsPerSecond) : bits(bitsPerSecond) {}

    constexpr std::int32_t bitsPerSecond() const { return bits; }

    static const BaudRate Baud1200;
    static const BaudRate Baud2400;
    static const BaudRate Baud4800;
    static const BaudRate Baud9600;
    static const BaudRate Baud19200;
    static const BaudRate Baud38400;
    static const BaudRate Baud57600;
    static const BaudRate Baud115200;

    friend constexpr bool operator==(BaudRate a, BaudRate b) { return a.bits == b.bits; }
    friend constexpr bool operator!=(BaudRate a, BaudRate b) { return a.bits != b.bits; }
    friend constexpr bool operator<(BaudRate a, BaudRate b) { return a.bits < b.bits; }
    friend constexpr bool operator>(BaudRate a, BaudRate b) { return a.bits > b.bits; }
    friend constexpr bool operator<=(BaudRate a, BaudRate b) { return a.bits <= b.bits; }
    friend constexpr bool operator>=(BaudRate a, BaudRate b) { return a.bits >= b.bits; }

private:
    std::int32_t bits = 9600;
};

// These are defined inline constexpr after the class, because a static member of the class's own
// type cannot be initialized inside its still-incomplete definition.
inline constexpr BaudRate BaudRate::Baud1200{1200};
inline constexpr BaudRate BaudRate::Baud2400{2400};
inline constexpr BaudRate BaudRate::Baud4800{4800};
inline constexpr BaudRate BaudRate::Baud9600{9600};
inline constexpr BaudRate BaudRate::Baud19200{19200};
inline constexpr BaudRate BaudRate::Baud38400{38400};
inline constexpr BaudRate BaudRate::Baud57600{57600};
inline constexpr BaudRate BaudRate::Baud115200{115200};

} // namespace kelmot
