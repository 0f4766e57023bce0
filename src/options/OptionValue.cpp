/*
 * Turns option text into IPv4 addresses, MAC addresses, millisecond durations, ports and bounded
 * integers. Each reader writes its output and returns true only when the whole text reads.
 * Otherwise it leaves the output untouched, returns false and puts a clause that quotes the text
 * into `problem`. The `...Into` functions wrap these readers as OptionEntry::Reader lambdas that
 * hold the destination by reference, so each destination must outlive the table entry that holds
 * its reader.
 */
#include "options/OptionValue.h"

#include <algorithm>
#include <cmath>

#include "platform/DottedQuad.h"
#include "platform/PrintableText.h"

namespace kelmot {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "12", "0.5", ".5" and "5.": no sign, exponent, blank or hexadecimal form, which strtod
// would all take.
bool isDecimal(const std::string& text) {
    // The text splits at the first '.': "5." gives whole "5" and fraction "", which passes.
    // "1.2.3" gives fraction "2.3", which fails the digit test.
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    auto digits = [](const std::string& part) {
        return std::all_of(part.begin(), part.end(), isDigit);
    };
    // The length test refuses "" and "." (both parts empty), while a lone "5" or ".5" passes.
    return whole.size() + fraction.size() > 0 && digits(whole) && digits(fraction);
}

// std::to_string always prints six decimals. For example, 1e6 becomes "1000000.000000", then
// "1000000." after the zeros are cut, then "1000000". The point stops the cut before it reaches an
// integer's own zeros.
std::string numberText(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

} // namespace

std::string OptionValue::quoted(const std::string& text) {
    return quotedText(text);
}

bool OptionValue::address(const std::string& text, std::uint32_t& hostOrder, std::string& problem) {
    // The refusal wording comes from Ipv4Address, so this reader and that type report a bad
    // address in the same way.
    if (parseDottedQuad(text, hostOrder)) return true;
    problem = Ipv4Address::refusal(text);
    return false;
}

bool OptionValue::mac(const std::string& text, MacAddress& mac, std::string& problem) {
    MacAddress read;
    // Empty text, unreadable text and the all-zero address share one refusal. `mac` is assigned
    // only after every test passes.
    if (text.empty() || !read.fromString(text) || read.isZero()) {
        problem = MacAddress::refusal(text);
        return false;
    }
    mac = read;
    return true;
}

bool OptionValue::seconds(const std::string& text, int& milliseconds, std::string& problem,
                          double largest) {
    // Text that is not a plain decimal is read as 0, so the positivity test below refuses it.
    // strtod therefore only ever sees text that isDecimal has already accepted. "0" and "0.000"
    // are refused the same way.
    const double value = isDecimal(text) ? std::strtod(text.c_str(), nullptr) : 0;
    if (!(value > 0)) {
        problem = quoted(text) + " is not a positive number of seconds";
        return false;
    }
    if (value > largest) {
        problem = quoted(text) + " is more than " + numberText(largest) + " seconds";
        return false;
    }
    // A fraction of a millisecond is still a wait, never none at all.
    milliseconds = std::max(1, static_cast<int>(std::lround(value * 1000.0)));
    return true;
}

bool OptionValue::port(const std::string& text, std::uint16_t& port, std::string& problem) {
    unsigned long value = 0;
    std::string ignored;
    // number's own message is discarded for this port-specific wording, so "0" and "65536" both
    // read "... is not a port from 1 to 65535".
    if (!number(text, 1, 65535, value, ignored)) {
        problem = quoted(text) + " is not a port from 1 to 65535";
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

bool OptionValue::number(const std::string& text, unsigned long smallest, unsigned long largest,
                         unsigned long& value, std::string& problem) {
    // Ten digits hold every 32-bit number; more could only wrap round.
    const bool digits =
        !text.empty() && text.size() <= 10 && std::all_of(text.begin(), text.end(), isDigit);
    // Leading zeros are accepted ("007" reads 7), but the ten-character limit refuses
    // "00000000001" even though its value is small. The bounds are checked on the unsigned long
    // long before any narrowing.
    const unsigned long long read = digits ? std::stoull(text) : 0;
    if (!digits || read < smallest || read > largest) {
        problem = quoted(text) + " is not a number from " + std::to_string(smallest) + " to " +
                  std::to_string(largest);
        return false;
    }
    // read is at most `largest`, an unsigned long, so the conversion keeps its value.
    value = static_cast<unsigned long>(read);
    return true;
}

OptionEntry::Reader OptionValue::addressInto(std::uint32_t& hostOrder) {
    // Only the reference is captured; the address is written to hostOrder at the moment the option
    // is read.
    return [&hostOrder](const std::string& text, std::string& problem) {
        return address(text, hostOrder, problem);
    };
}

OptionEntry::Reader OptionValue::secondsInto(int& milliseconds, double largest) {
    return [&milliseconds, largest](const std::string& text, std::string& problem) {
        return seconds(text, milliseconds, problem, largest);
    };
}

OptionEntry::Reader OptionValue::portInto(std::uint16_t& target) {
    return [&target](const std::string& text, std::string& problem) {
        return port(text, target, problem);
    };
}

OptionEntry::Reader OptionValue::numberInto(unsigned long smallest, unsigned long largest,
                                            int& target) {
    // Unlike portInto, this reader passes number's own message through unchanged.
    return [&target, smallest, largest](const std::string& text, std::string& problem) {
        unsigned long value = 0;
        // On failure `target` keeps its earlier value. On success the value is converted to int.
        if (!number(text, smallest, largest, value, problem)) return false;
        target = static_cast<int>(value);
        return true;
    };
}

OptionEntry::Reader OptionValue::textInto(std::string& target) {
    // Accepts any text, the empty string included, and never writes `problem`.
    return [&target](const std::string& text, std::string&) {
        target = text;
        return true;
    };
}

OptionEntry::Reader OptionValue::flagInto(bool& flag) {
    // The option's text is ignored. The flag is only ever set to true, never back to false.
    return [&flag](const std::string&, std::string&) {
        flag = true;
        return true;
    };
}

} // namespace kelmot
