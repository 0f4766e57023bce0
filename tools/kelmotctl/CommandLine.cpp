#include "CommandLine.h"

#include "platform/DottedQuad.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kelmotctl {
namespace {

constexpr int largestExitStatus = 255;

} // namespace

bool parseDottedQuad(const std::string& text, std::uint32_t& address) {
    return kelmot::parseDottedQuad(text, address);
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
