#pragma once
// Dotted-quad conversions: the one reader of every address Kelmot is given as text, and
// the writer of an address a peer sent in binary.

#include <cstdint>
#include <string>

namespace kelmot {

/// inet_ntoa: four decimal numbers joined by "." from an address in network byte order.
std::string inetNtoa(std::uint32_t networkOrder);

/// The reader of every address given as text (files, command lines, fields): four decimal
/// numbers 0 to 255 of one to three digits joined by dots, nothing else, into `hostOrder`.
/// A leading zero is decimal ("192.168.001.010" is 192.168.1.10); "127.1", hexadecimal,
/// four-digit octets, blanks and trailing text are refused: false, `hostOrder` untouched.
bool parseDottedQuad(const std::string& text, std::uint32_t& hostOrder);

/// Host and network byte order.
std::uint32_t hostToNetwork(std::uint32_t value);
std::uint32_t networkToHost(std::uint32_t value);

} // namespace kelmot
