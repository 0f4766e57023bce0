#include "model/CsvFile.h"

#include "platform/ReplaceFile.h"

namespace kelmot::CsvFile {

std::string field(const std::string& text) {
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
