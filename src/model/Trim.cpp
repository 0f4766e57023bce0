#include "model/Trim.h"

namespace kelmot {

const char* const kBlankCharacters = " \n\t\r\b";

namespace {

struct ByteSet {
    explicit ByteSet(const char* characters) {
        for (const char* c = characters; c && *c; ++c)
            has[static_cast<unsigned char>(*c)] = true;
    }
    bool has[256] = {};
};

const ByteSet& blankSet() {
    static const ByteSet blanks(kBlankCharacters);
    return blanks;
}

std::string trimWith(const std::string& text, const bool* strip) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && strip[static_cast<unsigned char>(text[first])])
        ++first;
    while (last > first && strip[static_cast<unsigned char>(text[last - 1])])
        --last;
    return text.substr(first, last - first);
}

} // namespace

std::string trim(const std::string& text, const char* characters) {
    // A byte table instead of find_first_not_of: every element of a session file is
    // trimmed, and the library searches the set once per character. The blanks' table,
    // which nearly every call uses, is made once.
    if (characters == kBlankCharacters) return trimWith(text, blankSet().has);
    const ByteSet given(characters);
    return trimWith(text, given.has);
}

std::size_t trimmedStart(const std::string& text) {
    const bool* blank = blankSet().has;
    std::size_t first = 0;
    while (first < text.size() && blank[static_cast<unsigned char>(text[first])])
        ++first;
    return first;
}

} // namespace kelmot
