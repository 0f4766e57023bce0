#include "CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kelmotctl {
namespace {

constexpr int largestExitStatus = 255;

} // namespace

bool parseDottedQuad(const std::string& text, std::uint32_t& address) {
    std::uint32_t value = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
        const std::size_t start = at;
        unsigned number = 0;
        while (at < text.size() && at - start < 3 && text[at] >= '0' && text[at] <= '9')
            number = number * 10 + static_cast<unsigned>(text[at++] - '0');
        if (at == start || number > 255) return false;
        value = (value << 8) | number;
    }
    if (at != text.size()) return false;
    address = value;
    return true;
}

bool parseUnsigned(const std::string& text, unsigned long largest, unsigned long& value) {
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::strtoul(text.c_str(), nullptr, 10);
    return value <= largest;
}

// Fractions are welcome, so tests and scripts can give a gateway a fraction of a second.
bool parseSeconds(const std::string& text, int& milliseconds) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds <= 0) return false;
    const double ms = std::min(seconds * 1000.0, 1e9);
    milliseconds = std::max(1, static_cast<int>(std::lround(ms)));
    return true;
}

int exitStatusOf(int status) {
    return status < 0 || status > largestExitStatus ? largestExitStatus : status;
}

} // namespace kelmotctl
