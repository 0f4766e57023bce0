#pragma once
// Comma-separated tables as RFC 4180 writes them, for exports a spreadsheet opens.

#include <string>
#include <vector>

namespace kelmot::CsvFile {

using Row = std::vector<std::string>;

/// The field as it stands in a line: quoted, its quotes doubled, when it holds a comma,
/// a quote or a line break; unchanged otherwise. A cell that starts with "=", "+", "-",
/// "@", a tab or a CR and is not a plain number ("-5", "+3", "-1.5") is first prefixed
/// with "'", so that a spreadsheet shows it as text instead of running it as a formula.
std::string field(const std::string& cell);
/// The rows as text, each line ended by CR LF.
std::string render(const std::vector<Row>& rows);
/// Writes the rows to `path` through a temporary file beside it that replaces the file
/// only when complete. False with the system's reason in `error`; the old file, if any,
/// is then left as it was.
bool write(const std::string& path, const std::vector<Row>& rows, std::string& error);

} // namespace kelmot::CsvFile
