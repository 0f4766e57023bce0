#pragma once

#include <string>

namespace kelmot {

/// The blank characters the section readers strip: space, line feed, tab, carriage
/// return and backspace.
extern const char* const kBlankCharacters;

/// The text without leading and trailing characters from `characters`.
std::string trim(const std::string& text, const char* characters = kBlankCharacters);

} // namespace kelmot
