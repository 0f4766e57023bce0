#pragma once
// Dotted-quad conversions with the socket library's classic semantics (inet_addr /
// inet_ntoa): "127.1" and hexadecimal parts are accepted, the all-ones address is the
// parser's failure value.

#include <cstdint>
#include <string>

namespace kelmot {

/// inet_addr: the address in network byte order, or 0xFFFFFFFF when the text does not parse.
std::uint32_t inetAddr(const std::string& text);

/// inet_ntoa: four decimal numbers joined by "." from an address in network byte order.
std::string inetNtoa(std::uint32_t networkOrder);

/// The strict reader for what a user types: four decimal numbers 0 to 255 joined by dots,
/// nothing else, into `hostOrder`; false (untouched) otherwise.
bool parseDottedQuad(const std::string& text, std::uint32_t& hostOrder);

/// Host and network byte order.
std::uint32_t hostToNetwork(std::uint32_t value);
std::uint32_t networkToHost(std::uint32_t value);

} // namespace kelmot
