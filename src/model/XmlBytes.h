#pragma once
// How a value of any bytes travels through a session file and comes back unchanged.
//
// Session files are US-ASCII XML 1.0, but gateways report text of any bytes: control
// bytes, Latin-1, broken UTF-8. Every value is written so that reading it gives back
// exactly the bytes that were written:
//  - printable ASCII as itself, markup characters as entities, tab, line feed and carriage
//    return in attribute values (and carriage return anywhere) as character references;
//  - a valid UTF-8 sequence of a character XML can hold as a character reference to it;
//  - every other byte (NUL and the control bytes XML cannot hold, a byte of no valid
//    UTF-8 sequence, overlong forms, encoded surrogates) as a reference to the reserved
//    character U+E000 + byte, which reads back as that one byte;
//  - a character of the reserved range itself (U+E000 to U+E0FF) in the value as its
//    three UTF-8 bytes, each a reserved character, so no value is read back as another;
//  - in element text, the blanks the readers strip around the text (space, tab, line
//    feed, carriage return, backspace) at either end of the value as reserved characters.
// A value without such bytes is written as before the reserved range existed, and files
// written before it read as they always did, unless they hold a reference into the range.

#include <string>

namespace kelmot {

/// The first character of the reserved range; byte b is written as ReservedBase + b.
constexpr unsigned long ReservedBase = 0xE000;

/// The value written as an attribute value (`attribute`) or as element text.
std::string xmlEscape(const std::string& bytes, bool attribute);

/// The bytes a value stands for, given the UTF-8 text the parser delivered for it: each
/// reserved character back to its byte, everything else unchanged.
std::string xmlBytes(std::string parsed);

/// The bytes an element's text stands for: the blanks around it (the writer's line breaks
/// and indent) stripped, then `xmlBytes`.
std::string elementBytes(const std::string& parsed);

} // namespace kelmot
