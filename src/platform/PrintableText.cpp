#include "platform/PrintableText.h"

namespace kelmot {
namespace {

void appendPrintable(std::string& shown, char c) {
    static const char digits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E && c != '\\') {
        shown += c;
        return;
    }
    shown += "\\x";
    shown += digits[byte >> 4];
    shown += digits[byte & 0x0F];
}

} // namespace

std::string printableText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text)
        appendPrintable(shown, c);
    return shown;
}

std::string printableLines(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
        if (c == '\r' || c == '\n')
            shown += '\n';
        else
            appendPrintable(shown, c);
    }
    return shown;
}

std::string quotedText(std::string_view text) {
    return "'" + printableText(text) + "'";
}

} // namespace kelmot
