#include "model/Trim.h"

namespace kelmot {

const char* const kBlankCharacters = " \n\t\r\b";

std::string trim(const std::string& text, const char* characters) {
    // A byte table instead of find_first_not_of: every element of a session file is
    // trimmed, and the library searches the set once per character.
    bool strip[256] = {};
    for (const char* c = characters; c && *c; ++c) strip[static_cast<unsigned char>(*c)] = true;
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && strip[static_cast<unsigned char>(text[first])]) ++first;
    while (last > first && strip[static_cast<unsigned char>(text[last - 1])]) --last;
    return text.substr(first, last - first);
}

} // namespace kelmot
