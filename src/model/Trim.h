#pragma once

#include <cstddef>
#include <string>

namespace kelmot {

/// The blank characters the section readers strip: space, line feed, tab, carriage
/// return and backspace.
extern const char* const kBlankCharacters;

/// The text without leading and trailing characters from `characters`.
std::string trim(const std::string& text, const char* characters = kBlankCharacters);

/// Where trim() with the blanks would start the text: the index of its first character
/// that is not a blank, or the text's size. For readers that only need the front.
std::size_t trimmedStart(const std::string& text);

} // namespace kelmot
