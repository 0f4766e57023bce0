/*
 * Parses the gateway's "KEY|VALUE" status text into the shown fields. read cuts the text at its
 * first zero byte and splits it into lines. readLine matches each line's key against the key table
 * and stores the value at that key's index.
 */
#include "diagnostics/SystemStatusText.h"

namespace kelmot {
namespace {

constexpr const char* keys[SystemStatusText::FieldCount] = {
    "UPTIME", "PROCS", "LOADS", "R_TOTAL", "R_FREE", "U_VERSION", "K_VERSION",
};

void readLine(std::string_view line, SystemStatusText::Values& values) {
    std::size_t bar = line.find('|');
    // A key that does not fit, or nothing after the bar, is skipped rather than letting
    // the field repeat the previous line's value.
    if (bar == 0 || bar == std::string_view::npos || bar > SystemStatusText::MaxKeyLength) return;
    std::string_view value = line.substr(bar + 1, SystemStatusText::MaxValueLength);
    if (value.empty()) return;
    std::string_view key = line.substr(0, bar);
    for (std::size_t field = 0; field < SystemStatusText::FieldCount; ++field) {
        // A later line of the same key overwrites the earlier one in values.
        if (key == keys[field]) values[field] = std::string(value);
    }
}

} // namespace

const char* SystemStatusText::keyOf(Field field) {
    // A value at or past FieldCount gives an empty key instead of reading past the table.
    return field < FieldCount ? keys[field] : "";
}

SystemStatusText::Values SystemStatusText::read(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    Values values;
    std::size_t start = 0;
    while (start < text.size()) {
        // With "\r\n" between lines, the empty stretch between the two characters is skipped by
        // the end > start test. So "UPTIME|12\r\nPROCS|40" gives Uptime "12" and Processes "40".
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) readLine(text.substr(start, end - start), values);
        start = end + 1;
    }
    return values;
}

} // namespace kelmot
