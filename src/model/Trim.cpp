#include "model/Trim.h"

namespace kelmot {

const char* const kBlankCharacters = " \n\t\r\b";

std::string trim(const std::string& text, const char* characters) {
    std::string::size_type first = text.find_first_not_of(characters);
    if (first == std::string::npos) return std::string();
    std::string::size_type last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

} // namespace kelmot
