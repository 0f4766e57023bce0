#pragma once

#include <string>

namespace kelmot {

/// Read access to the program settings; the GUI reads its configuration store through it.
class SettingsReader {
public:
    virtual ~SettingsReader() = default;
    /// The string stored under `key`, or `fallback` when the key is missing.
    virtual std::string readString(const std::string& key, const std::string& fallback) const = 0;
    /// The integer stored under `key`, or `fallback` when the key is missing.
    virtual long readNumber(const std::string& key, long fallback) const = 0;
};

} // namespace kelmot
