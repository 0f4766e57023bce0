#pragma once
// The texts every reader of addresses and MACs is tried with (the value types, session
// files, report files, kelmotctl's command line), and what each must make of them: one
// table, so the readers cannot drift apart.

#include <string>
#include <vector>

namespace kelmot::test {

struct AddressText {
    const char* what;
    std::string text;
    const char* reads; ///< the value in its text form, or nullptr when refused
};

/// Dotted IPv4 addresses: four decimal numbers 0 to 255; a leading zero is decimal.
inline const std::vector<AddressText>& addressTexts() {
    static const std::vector<AddressText> table = {
        {"decimal", "192.168.1.10", "192.168.1.10"},
        {"leading zeros are decimal", "192.168.001.010", "192.168.1.10"},
        {"leading zeros that octal would misread", "127.000.001.013", "127.0.1.13"},
        {"all ones", "255.255.255.255", "255.255.255.255"},
        {"all zero", "0.0.0.0", "0.0.0.0"},
        {"short form", "127.1", nullptr},
        {"three parts", "10.1.2", nullptr},
        {"hexadecimal part", "0x7f.0.0.1", nullptr},
        {"hexadecimal whole", "0x7f000001", nullptr},
        {"octal beyond three digits", "0177.0.0.1", nullptr},
        {"one number", "2130706433", nullptr},
        {"part above 255", "256.0.0.1", nullptr},
        {"far out of range", "300.1.1.1", nullptr},
        {"five parts", "1.2.3.4.5", nullptr},
        {"empty part", "1..2.3", nullptr},
        {"ends in a dot", "1.2.3.", nullptr},
        {"sign", "+1.2.3.4", nullptr},
        {"trailing text", "1.2.3.4junk", nullptr},
        {"trailing blank", "1.2.3.4 ", nullptr},
        {"leading blank", " 1.2.3.4", nullptr},
        {"blank inside", "1.2. 3.4", nullptr},
        {"zero byte inside", std::string("1.2.3.4\0", 8), nullptr},
        {"empty", "", nullptr},
    };
    return table;
}

/// MAC addresses: six pairs of hexadecimal digits joined by colons, either case.
/// Empty text reads as the all-zero address (no address known).
inline const std::vector<AddressText>& macTexts() {
    static const std::vector<AddressText> table = {
        {"upper case", "00:90:E8:00:00:01", "00:90:E8:00:00:01"},
        {"lower case", "00:90:e8:0a:bc:de", "00:90:E8:0A:BC:DE"},
        {"all ones", "FF:FF:FF:FF:FF:FF", "FF:FF:FF:FF:FF:FF"},
        {"all zero", "00:00:00:00:00:00", "00:00:00:00:00:00"},
        {"empty", "", "00:00:00:00:00:00"},
        {"three digits first", "100:90:E8:00:00:01", nullptr},
        {"trailing text", "00:90:E8:00:00:01junk", nullptr},
        {"trailing blank", "00:90:E8:00:00:01 ", nullptr},
        {"leading blank", " 00:90:E8:00:00:01", nullptr},
        {"single digits", "00:90:e8:1:2:3", nullptr},
        {"five groups", "00:90:E8:00:00", nullptr},
        {"seven groups", "00:90:E8:00:00:01:02", nullptr},
        {"dashes", "00-90-E8-00-00-01", nullptr},
        {"no separators", "0090E8000001", nullptr},
        {"not hexadecimal", "00:90:E8:00:00:0G", nullptr},
        {"hexadecimal prefix", "0x:90:E8:00:00:01", nullptr},
        {"sign", "+0:90:E8:00:00:01", nullptr},
        {"blank inside", "00:90:E8: 0:00:01", nullptr},
    };
    return table;
}

} // namespace kelmot::test
