#include "model/XmlWriter.h"

namespace kelmot {

namespace {

// Length and code point of the UTF-8 sequence at text[i] when it is one XML may carry,
// else 0. Expat hands character references above 127 over as UTF-8.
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

} // namespace

std::string xmlEscape(const std::string& text, bool attribute) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        // A parser normalises blanks inside attribute values; references keep them.
        case '\t': escaped += attribute ? "&#9;" : "\t"; break;
        case '\n': escaped += attribute ? "&#10;" : "\n"; break;
        case '\r': escaped += "&#13;"; break;
        default:
            if (byte >= 0x20 && byte < 0x7F) {
                escaped += c;
            } else if (byte == 0x7F) {
                escaped += "&#127;"; // the one ASCII control character XML can carry
            } else if (byte >= 0x80) {
                // Files are US-ASCII: anything above 127 travels as a reference, so the
                // session can always be reopened.
                unsigned long codePoint = byte;
                std::size_t length = utf8Sequence(text, i, codePoint);
                if (length) i += length - 1;
                else codePoint = byte;
                escaped += "&#" + std::to_string(codePoint) + ";";
            } else {
                escaped += '?'; // control characters cannot appear in an XML document at all
            }
            break;
        }
    }
    return escaped;
}

XmlWriter::XmlWriter(std::ostream& out, bool lineBreaks, unsigned indentWidth)
    : out(out), lineBreaks(lineBreaks), indentUnit(indentWidth, ' ') {}

void XmlWriter::newLine() {
    if (!lineBreaks) return;
    out << '\n';
    for (std::size_t i = 0; i < open.size(); ++i) out << indentUnit;
}

std::size_t XmlWriter::openElement(const std::string& name, const AttributeList& attributes) {
    if (!open.empty()) newLine();
    open.push_back(name);
    out << '<' << name;
    for (const AttributeList::Pair& p : attributes)
        out << ' ' << p.first << "=\"" << xmlEscape(p.second, true) << '"';
    out << '>';
    return open.size();
}

std::size_t XmlWriter::closeElement() {
    if (!open.empty()) {
        std::string name = open.back();
        open.pop_back();
        newLine();
        out << "</" << name << '>';
    }
    if (open.empty()) out << '\n';
    return open.size();
}

std::size_t XmlWriter::writeText(const std::string& value) {
    newLine();
    out << xmlEscape(value, false);
    return open.size();
}

std::size_t XmlWriter::writeText(short value) { return writeText(std::to_string(value)); }
std::size_t XmlWriter::writeText(int value) { return writeText(std::to_string(value)); }
std::size_t XmlWriter::writeText(long value) { return writeText(std::to_string(value)); }
std::size_t XmlWriter::writeText(unsigned short value) { return writeText(std::to_string(value)); }
std::size_t XmlWriter::writeText(unsigned int value) { return writeText(std::to_string(value)); }
std::size_t XmlWriter::writeText(unsigned long value) { return writeText(std::to_string(value)); }

} // namespace kelmot
