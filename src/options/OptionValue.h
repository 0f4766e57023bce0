#pragma once
// The readers of the values every program's options share: an IPv4 address, a duration, a
// port and a number. Each takes the whole text or nothing, and says what it expected in a
// clause that quotes the text ("'70000' is not a port from 1 to 65535").

#include <cstdint>
#include <string>

#include "model/ValueTypes.h"
#include "options/OptionParser.h"

namespace kelmot {

class OptionValue {
public:
    /// The longest duration a command line may give: more than eleven days.
    static constexpr double LongestSeconds = 1e6;

    /// Four decimal numbers 0 to 255 joined by dots, nothing else (no "127.1", no hex).
    static bool address(const std::string& text, std::uint32_t& hostOrder, std::string& problem);
    /// A gateway's MAC address: six pairs of hexadecimal digits joined by colons, not all
    /// zero (no gateway has that one).
    static bool mac(const std::string& text, MacAddress& mac, std::string& problem);
    /// A positive decimal number of seconds, fractions allowed, at most `largest`, in whole
    /// milliseconds (at least 1).
    static bool seconds(const std::string& text, int& milliseconds, std::string& problem,
                        double largest = LongestSeconds);
    /// A TCP or UDP port: 1 to 65535.
    static bool port(const std::string& text, std::uint16_t& port, std::string& problem);
    /// Decimal digits only, from `smallest` to `largest`.
    static bool number(const std::string& text, unsigned long smallest, unsigned long largest,
                       unsigned long& value, std::string& problem);

    /// The readers above as table entries storing into a setting; a value that does not
    /// read leaves the setting as it was.
    static OptionEntry::Reader addressInto(std::uint32_t& hostOrder);
    static OptionEntry::Reader secondsInto(int& milliseconds, double largest = LongestSeconds);
    static OptionEntry::Reader portInto(std::uint16_t& port);
    static OptionEntry::Reader numberInto(unsigned long smallest, unsigned long largest,
                                          int& value);
    /// Any text, kept as it is.
    static OptionEntry::Reader textInto(std::string& value);
    /// A flag: sets `flag` when given.
    static OptionEntry::Reader flagInto(bool& flag);

    /// The text as a message quotes it (quotedText).
    static std::string quoted(const std::string& text);
};

} // namespace kelmot
