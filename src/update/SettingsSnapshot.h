#pragma once

#include <climits>
#include <initializer_list>
#include <map>
#include <string>

#include "settings/SettingsReader.h"

namespace kelmot {

/// Settings copied out of a store at one moment, for work on another thread: the
/// configuration store is only safe on the thread that owns it. Keys that were missing
/// stay missing, so every read still gets its own fallback.
class SettingsSnapshot : public SettingsReader {
public:
    SettingsSnapshot() = default;

    /// Copies the string settings `strings` and the number settings `numbers` of `store`.
    static SettingsSnapshot take(const SettingsReader& store,
                                 std::initializer_list<const char*> strings,
                                 std::initializer_list<const char*> numbers);

    std::string readString(const std::string& key, const std::string& fallback) const override;
    long readNumber(const std::string& key, long fallback) const override;

private:
    std::map<std::string, std::string> stringValues;
    std::map<std::string, long> numberValues;
};

} // namespace kelmot
