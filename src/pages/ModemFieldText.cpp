/*
 * Allows only printable US-ASCII except '|', checking single code points or filtering whole
 * strings byte by byte.
 */
#include "pages/ModemFieldText.h"

namespace kelmot {

bool isModemFieldChar(int codePoint) {
    return codePoint >= 0x20 && codePoint <= 0x7E && codePoint != '|';
}

std::string modemFieldText(const std::string& text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (isModemFieldChar(static_cast<unsigned char>(c))) kept.push_back(c);
    return kept;
}

} // namespace kelmot
