#include "fleet/CsvFile.h"

#include "platform/ReplaceFile.h"

namespace kelmot::CsvFile {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A sign, digits, and a decimal point with digits after it: what a spreadsheet reads as
// a number and nothing else.
bool isPlainNumber(const std::string& text) {
    std::size_t at = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    const std::size_t whole = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    if (at == whole) return false;
    if (at == text.size()) return true;
    if (text[at] != '.') return false;
    const std::size_t fraction = ++at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at != fraction && at == text.size();
}

// A spreadsheet takes a cell that starts with one of these as a formula (a tab or CR is
// skipped and the rest looked at again), and a formula can run commands or send the
// sheet away. Values come from gateways and the network: they must stay text.
bool readAsFormula(const std::string& text) {
    return !text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos &&
           !isPlainNumber(text);
}

} // namespace

std::string field(const std::string& cell) {
    const std::string text = readAsFormula(cell) ? "'" + cell : cell;
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string render(const std::vector<Row>& rows) {
    std::string text;
    for (const Row& row : rows) {
        for (std::size_t n = 0; n < row.size(); ++n)
            text += (n == 0 ? "" : ",") + field(row[n]);
        text += "\r\n";
    }
    return text;
}

bool write(const std::string& path, const std::vector<Row>& rows, std::string& error) {
    // Replaced in one step, so a reader never sees half a table; an export is meant to be
    // read by others, unlike a session.
    return replaceFile(path, render(rows), error, {}, ReplaceAccess::Shared);
}

} // namespace kelmot::CsvFile
