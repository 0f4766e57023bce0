#pragma once
// What a modem account field may hold: "chat.dial" keeps one account per line with "|"
// between fields and has no escapes, so a "|", a line break or a byte outside printable
// US-ASCII would split or corrupt the account on the gateway.

#include <string>

namespace kelmot {

/// Whether the character (a Unicode code point) may go into a modem account field.
bool isModemFieldChar(int codePoint);

/// The text with every character a modem account field refuses removed (UTF-8 bytes
/// outside US-ASCII are removed whole, byte by byte).
std::string modemFieldText(const std::string& text);

} // namespace kelmot
