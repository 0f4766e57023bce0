#include "diagnostics/DebugDatagram.h"

#include "platform/PrintableText.h"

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
    text = printableText(body.substr(0, body.find('\0')));
    return Kind::Message;
}

} // namespace kelmot
