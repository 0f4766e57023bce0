#include "model/XmlBytes.h"

#include "model/Trim.h"

namespace kelmot {
namespace {

constexpr unsigned long kReservedLast = ReservedBase + 0xFF;

// Length and code point of the UTF-8 sequence at text[i] when it is one XML may carry,
// else 0: no overlong form, no surrogate, nothing above U+10FFFF, neither U+FFFE nor
// U+FFFF.
std::size_t utf8Sequence(const std::string& text, std::size_t i, unsigned long& codePoint) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return 0;
    codePoint = lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    static const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF) return 0;
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint == 0xFFFE || codePoint == 0xFFFF)
        return 0;
    return length;
}

bool isBlank(char c) {
    switch (c) {
    case ' ':
    case '\n':
    case '\t':
    case '\r':
    case '\b':
        return true;
    default:
        return false;
    }
}

void appendReference(std::string& out, unsigned long codePoint) {
    out += "&#";
    out += std::to_string(codePoint);
    out += ';';
}

void appendReserved(std::string& out, char byte) {
    appendReference(out, ReservedBase + static_cast<unsigned char>(byte));
}

// A byte of 0x80 or above: the whole UTF-8 sequence it starts as one reference, or the
// byte alone as a reserved character. Returns the number of bytes consumed.
std::size_t appendHighByte(std::string& out, const std::string& bytes, std::size_t i) {
    unsigned long codePoint = 0;
    const std::size_t length = utf8Sequence(bytes, i, codePoint);
    if (length == 0) {
        appendReserved(out, bytes[i]);
        return 1;
    }
    if (codePoint >= ReservedBase && codePoint <= kReservedLast) {
        // Written as itself it would read back as one byte.
        for (std::size_t k = 0; k < length; ++k)
            appendReserved(out, bytes[i + k]);
    } else {
        appendReference(out, codePoint);
    }
    return length;
}

} // namespace

std::string xmlEscape(const std::string& bytes, bool attribute) {
    // The readers strip blanks around element text, so the value's own blanks there must
    // not look like blanks in the file.
    std::size_t first = 0;
    std::size_t end = bytes.size();
    if (!attribute) {
        while (first < end && isBlank(bytes[first]))
            ++first;
        while (end > first && isBlank(bytes[end - 1]))
            --end;
    }
    std::string escaped;
    escaped.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const auto byte = static_cast<unsigned char>(c);
        if (i < first || i >= end) {
            appendReserved(escaped, c);
            continue;
        }
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        // A parser normalises blanks inside attribute values and line ends everywhere;
        // references keep them.
        case '\t':
            escaped += attribute ? "&#9;" : "\t";
            break;
        case '\n':
            escaped += attribute ? "&#10;" : "\n";
            break;
        case '\r':
            escaped += "&#13;";
            break;
        default:
            if (byte >= 0x20 && byte < 0x7F)
                escaped += c;
            else if (byte == 0x7F)
                appendReference(escaped, byte); // the one ASCII control character XML can carry
            else if (byte < 0x20)
                appendReserved(escaped, c); // XML cannot carry it, not even as a reference
            else
                i += appendHighByte(escaped, bytes, i) - 1;
            break;
        }
    }
    return escaped;
}

std::string xmlBytes(std::string parsed) {
    // Every reserved character starts with the byte 0xEE, which most values never hold.
    const std::size_t at = parsed.find('\xEE');
    if (at == std::string::npos) return parsed;
    std::string bytes(parsed, 0, at);
    bytes.reserve(parsed.size());
    for (std::size_t i = at; i < parsed.size(); ++i) {
        // U+E000 + b is EE, 80 + (b >> 6), 80 + (b & 3F).
        if (parsed[i] == '\xEE' && i + 2 < parsed.size()) {
            const auto second = static_cast<unsigned char>(parsed[i + 1]);
            const auto third = static_cast<unsigned char>(parsed[i + 2]);
            if ((second & 0xFC) == 0x80 && (third & 0xC0) == 0x80) {
                bytes += static_cast<char>((second & 0x03) << 6 | (third & 0x3F));
                i += 2;
                continue;
            }
        }
        bytes += parsed[i];
    }
    return bytes;
}

std::string elementBytes(const std::string& parsed) {
    return xmlBytes(trim(parsed));
}

} // namespace kelmot
