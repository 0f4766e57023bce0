#pragma once
// The system status text a gateway sends for getSysInfo: "KEY|VALUE" lines.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelmot {

/// Reads the values that the system status window shows out of a status text.
class SystemStatusText {
public:
    /// The shown keys, in the order of the window's fields.
    enum Field : std::size_t {
        Uptime,        ///< "UPTIME"
        Processes,     ///< "PROCS"
        Loads,         ///< "LOADS"
        TotalRam,      ///< "R_TOTAL"
        FreeRam,       ///< "R_FREE"
        UserVersion,   ///< "U_VERSION"
        KernelVersion, ///< "K_VERSION"
        FieldCount
    };
    static constexpr std::size_t MaxKeyLength = 20;
    static constexpr std::size_t MaxValueLength = 50;

    using Values = std::array<std::optional<std::string>, FieldCount>;

    /// Splits the text at carriage returns and line feeds (up to its first zero byte) and
    /// reads each line as a key of at most 20 characters, "|" and a value cut to 50
    /// characters. A line whose key is longer, that has no "|", or whose value is empty
    /// gives nothing; keys compare exactly and unknown keys are ignored; a later line of
    /// the same key wins.
    static Values read(std::string_view text);

    /// The key of a field ("UPTIME" for Uptime).
    static const char* keyOf(Field field);
};

} // namespace kelmot
