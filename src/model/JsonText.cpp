#include "model/JsonText.h"

namespace kelmot {
namespace {

// In UTF-8, U+0080 to U+009F are 0xC2 followed by 0x80 to 0x9F; 0xC2 is never a
// continuation byte, so the pair cannot be the tail of another character.
constexpr unsigned char c1Lead = 0xC2;
constexpr unsigned char c1First = 0x80;
constexpr unsigned char c1Last = 0x9F;

bool isC1At(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size() || static_cast<unsigned char>(text[at]) != c1Lead) return false;
    const auto next = static_cast<unsigned char>(text[at + 1]);
    return next >= c1First && next <= c1Last;
}

} // namespace

std::string escapeC1Controls(std::string_view json) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(json.size());
    for (std::size_t at = 0; at < json.size(); ++at) {
        if (!isC1At(json, at)) {
            out += json[at];
            continue;
        }
        const auto code = static_cast<unsigned char>(json[at + 1]);
        out += "\\u00";
        out += hex[code >> 4];
        out += hex[code & 0x0F];
        ++at;
    }
    return out;
}

} // namespace kelmot
