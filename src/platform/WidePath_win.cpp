/*
 * Converts between UTF-8 and UTF-16 in two passes: one call measures the output, and a second
 * fills a string of exactly that size.
 */
#include "platform/WidePath_win.h"

#include "platform/Windows_win.h"

namespace kelmot {

std::wstring widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    // MB_ERR_INVALID_CHARS makes the measuring call fail on bad UTF-8, giving 0 and so an empty
    // result.
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, &wide[0], length);
    return wide;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &bytes[0], length, nullptr, nullptr);
    return bytes;
}

std::string narrow(const wchar_t* text) {
    // A null pointer gives an empty string instead of building a wstring from null.
    return text ? narrow(std::wstring(text)) : std::string();
}

} // namespace kelmot
