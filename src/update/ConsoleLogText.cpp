/*
 * Rebuilds console text line by line: it trims one trailing CR per line and drops lines holding a
 * lone '#' and spaces.
 */
#include "update/ConsoleLogText.h"

namespace kelmot {

std::string ConsoleLogText::shown(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool ended = end != std::string_view::npos;
        if (!ended) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t last = line.find_last_not_of(' ');
        // Only last == 0 with a '#' drops a line: "#  " goes, "# x" stays. An empty line gives
        // npos and stays.
        const bool promptOnly = last == 0 && line[0] == '#';
        if (!promptOnly) {
            shown.append(line);
            if (ended) shown += '\n';
        }
        start = end + 1;
    }
    return shown;
}

} // namespace kelmot
