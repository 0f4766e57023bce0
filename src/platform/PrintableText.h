#pragma once
// Text from a gateway or from the network made safe to show on a terminal or in a log: no
// byte of it can move the cursor, set a window title, write a clipboard or start a line
// that looks like the program's own.

#include <string>
#include <string_view>

namespace kelmot {

/// The text with every byte outside printable US-ASCII, and every backslash, written as
/// "\xNN" (upper-case hexadecimal). A backslash is escaped too, so "\x1B" in the result
/// always stands for an escape byte and never for the four characters a sender wrote.
std::string printableText(std::string_view text);

/// Like printableText for a text made of lines: each line break (CR LF, a lone CR or a
/// lone LF) is kept as one line feed, every other byte is escaped as printableText does.
std::string printableLines(std::string_view text);

/// The reverse of printableText: every "\xNN" (hexadecimal, either case) becomes its byte,
/// every other character stays. False, with `text` unspecified, when a backslash starts no
/// such escape: printableText never writes one, so the text did not come from it.
bool readPrintableText(std::string_view shown, std::string& text);

/// The text as a message quotes it: in single quotes, escaped as printableText does, so no
/// byte of it can act on a terminal.
std::string quotedText(std::string_view text);

} // namespace kelmot
