#include "diagnostics/DebugDatagram.h"

namespace kelmot {

DebugDatagram::Kind DebugDatagram::read(std::string_view bytes, std::string& text) {
    text.clear();
    bytes = bytes.substr(0, MaxSize);
    if (bytes.empty()) return Kind::Empty;
    unsigned char sum = 0;
    for (std::size_t n = 0; n + 1 < bytes.size(); ++n)
        sum ^= static_cast<unsigned char>(bytes[n]);
    if (sum != static_cast<unsigned char>(bytes.back())) return Kind::Garbled;
    std::string_view body = bytes.substr(0, bytes.size() - 1);
    // Gateways send C strings: the text ends at the first zero byte when there is one.
    text = printable(body.substr(0, body.find('\0')));
    return Kind::Message;
}

std::string DebugDatagram::printable(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E) {
            shown += c;
        } else {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0x0F];
        }
    }
    return shown;
}

} // namespace kelmot
