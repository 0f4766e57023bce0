#pragma once
// What the console printed, as the update window's log shows it.

#include <string>
#include <string_view>

namespace kelmot {

class ConsoleLogText {
public:
    /// `text` with one line end per line (CR LF becomes LF) and without a line that holds
    /// nothing but the shell's prompt ("#"), which a read catches after an answer. A line
    /// that only starts with "#" is the gateway's and stays.
    static std::string shown(std::string_view text);
};

} // namespace kelmot
