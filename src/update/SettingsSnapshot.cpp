#include "update/SettingsSnapshot.h"

namespace kelmot {

SettingsSnapshot SettingsSnapshot::take(const SettingsReader& store,
                                        std::initializer_list<const char*> strings,
                                        std::initializer_list<const char*> numbers) {
    // A reader only answers with a fallback; a key whose answer follows two different
    // fallbacks is missing, since a stored value cannot equal both.
    SettingsSnapshot copy;
    for (const char* key : strings) {
        const std::string first = store.readString(key, "");
        if (!first.empty() || store.readString(key, "-") != "-") copy.stringValues[key] = first;
    }
    for (const char* key : numbers) {
        const long first = store.readNumber(key, LONG_MIN);
        if (first != LONG_MIN || store.readNumber(key, LONG_MAX) != LONG_MAX)
            copy.numberValues[key] = first;
    }
    return copy;
}

std::string SettingsSnapshot::readString(const std::string& key,
                                         const std::string& fallback) const {
    const auto found = stringValues.find(key);
    return found == stringValues.end() ? fallback : found->second;
}

long SettingsSnapshot::readNumber(const std::string& key, long fallback) const {
    const auto found = numberValues.find(key);
    return found == numberValues.end() ? fallback : found->second;
}

} // namespace kelmot
