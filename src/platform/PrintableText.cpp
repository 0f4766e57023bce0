/*
 * Escapes bytes for display and reads the escapes back. printableText, printableLines and
 * quotedText pass each byte through appendPrintable, and readPrintableText undoes its "\xNN" form.
 */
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
    // Each nibble becomes one digit: ESC (0x1B) gives "\x1B", and byte 0xE9 gives "\xE9".
    shown += "\\x";
    shown += digits[byte >> 4];
    shown += digits[byte & 0x0F];
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

bool readPrintableText(std::string_view shown, std::string& text) {
    text.clear();
    text.reserve(shown.size());
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (shown[at] != '\\') {
            text += shown[at];
            continue;
        }
        // Four characters must remain from the backslash on: the backslash, a lower-case x and two
        // digits.
        if (shown.size() - at < 4 || shown[at + 1] != 'x') return false;
        const int high = hexDigit(shown[at + 2]);
        const int low = hexDigit(shown[at + 3]);
        if (high < 0 || low < 0) return false;
        text += static_cast<char>(high * 16 + low);
        // Together with the loop's own step, this moves past all four characters of the escape.
        at += 3;
    }
    return true;
}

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
        // A CR before an LF is dropped, so CR LF yields the single line feed that the LF then
        // adds.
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
