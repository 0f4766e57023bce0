#pragma once
// The one converter between the UTF-8 paths the core passes around and the UTF-16 the wide
// Win32 and CRT calls take. The narrow calls would read the ANSI code page, in which a name
// such as C:\Users\Олег\ cannot be spelt.

#include <string>

namespace kelmot {

/// `text` (UTF-8) as UTF-16. Empty when `text` is not valid UTF-8, so a call given the
/// result fails instead of reaching a file under a garbled name.
std::wstring widen(const std::string& text);

/// `text` (UTF-16) as UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(const std::wstring& text);

/// The same for a zero-ended system string (null gives "").
std::string narrow(const wchar_t* text);

} // namespace kelmot
