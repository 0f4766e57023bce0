/*
 * Prepares the settings store's text for the configuration parser and writes it back. read refuses
 * a store it cannot read or one above LargestStore, leaving writable false. Otherwise it passes
 * the text through acceptedLines, which keeps blanks, comments, group headers and name=value
 * entries and warns for each line it drops or trims. write picks the file access from holdsSecret
 * and whether the store exists, then hands the text to replaceFile.
 */
#include "settings/SettingsStoreFile.h"

#include <cerrno>
#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/RegularFile.h"
#include "platform/ReplaceFile.h"
#include "settings/SettingKeys.h"

namespace kelmot {
namespace {

// Newline is left out because lines are already split on it.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

std::string whereIs(const std::string& name, std::size_t line) {
    return "settings store " + name + ", line " + std::to_string(line) + ": ";
}

// The end of a group header's name (the "]"), or npos; a backslash escapes the next
// character, as the configuration format reads it.
std::size_t headerEnd(const std::string& line, std::size_t from) {
    // In "[a\]b]" the first "]" is escaped, so the header ends at the last character.
    for (std::size_t at = from; at < line.size(); ++at) {
        if (line[at] == '\\') {
            ++at;
            continue;
        }
        if (line[at] == ']') return at;
    }
    return std::string::npos;
}

// Where the "=" of an entry stands: after a key of no blanks (a backslash escapes the next
// character) and any blanks; npos when there is none or the key is empty.
std::size_t entryEquals(const std::string& line, std::size_t from) {
    std::size_t at = from;
    while (at < line.size() && line[at] != '=' && !isBlank(line[at]))
        at += line[at] == '\\' ? 2 : 1;
    // "=1" has an empty name and "port 21" has no "=" after its blank, so both give npos; "port =
    // 21" gives the index of "=".
    if (at == from || at >= line.size()) return std::string::npos;
    while (at < line.size() && isBlank(line[at]))
        ++at;
    return at < line.size() && line[at] == '=' ? at : std::string::npos;
}

} // namespace

std::string SettingsStoreFile::acceptedLines(const std::string& text, const std::string& name,
                                             std::vector<std::string>& warnings) {
    std::string accepted;
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        // A final line without "\n" is still read, and the loop stops at the end of the text, so a
        // trailing newline adds no empty line.
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // number counts every line from 1, kept or dropped, so the line a warning names matches an
        // editor's line.
        ++number;
        // A CRLF line loses its "\r", and each kept line is written back ending in "\n".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t first = 0;
        while (first < line.size() && isBlank(line[first]))
            ++first;
        if (first == line.size() || line[first] == ';' || line[first] == '#') {
            accepted += line + "\n";
        } else if (line[first] == '[') {
            const std::size_t close = headerEnd(line, first + 1);
            if (close == std::string::npos) {
                warnings.push_back(whereIs(name, number) +
                                   "a group header without \"]\"; the line is skipped");
                continue;
            }
            std::size_t rest = close + 1;
            while (rest < line.size() && isBlank(line[rest]))
                ++rest;
            if (rest < line.size() && line[rest] != ';' && line[rest] != '#') {
                warnings.push_back(whereIs(name, number) +
                                   "text after the group header; only the header is kept");
                // For example, "[g] x" becomes "[g]", while a comment after the "]" is left in
                // place.
                line.erase(close + 1);
            }
            accepted += line + "\n";
        } else if (entryEquals(line, first) == std::string::npos) {
            warnings.push_back(whereIs(name, number) +
                               "no \"=\" after a name; the line is skipped");
        } else {
            accepted += line + "\n";
        }
    }
    return accepted;
}

SettingsStoreFile::Reading SettingsStoreFile::read(const std::string& path) {
    Reading reading;
    // Only a store that is absent counts as empty; any other failure falls through to the open
    // below, which reports it.
    if (fileKind(path, true) == FileKind::Missing && errno == ENOENT) return reading;
    std::int64_t size = 0;
    std::FILE* file = openRegularFile(path, &size);
    if (!file) {
        reading.writable = false;
        reading.warnings.push_back("settings store " + path + " cannot be read (" +
                                   systemErrorText(errno) + "); using the defaults");
        return reading;
    }
    // The size found at open is compared with LargestStore, 1 << 20 = 1,048,576 bytes.
    if (size > LargestStore) {
        std::fclose(file);
        reading.writable = false;
        reading.warnings.push_back("settings store " + path + " is larger than 1 MiB (" +
                                   std::to_string(size) +
                                   " bytes); it is not read, and the defaults are used");
        return reading;
    }
    std::string text;
    char block[8192];
    std::size_t got = 0;
    // Read no further than the limit however the file grows meanwhile.
    while (text.size() <= static_cast<std::size_t>(LargestStore) &&
           (got = std::fread(block, 1, sizeof block, file)) > 0)
        text.append(block, got);
    // The loop stops once text passes the limit, so text holds at most LargestStore + 8192 bytes.
    // Being over the limit here means the file grew after it was opened.
    const bool failed = std::ferror(file) != 0;
    // errno is taken before fclose, which may change it.
    const int error = errno;
    std::fclose(file);
    if (failed || text.size() > static_cast<std::size_t>(LargestStore)) {
        reading.writable = false;
        reading.warnings.push_back("settings store " + path +
                                   (failed ? " cannot be read (" + systemErrorText(error) + ")"
                                           : " is larger than 1 MiB") +
                                   "; using the defaults");
        return reading;
    }
    reading.text = acceptedLines(text, path, reading.warnings);
    return reading;
}

bool SettingsStoreFile::holdsSecret(const std::string& text) {
    // A line counts only when, after leading blanks, it starts with the key followed by optional
    // blanks and "=". "UPDATE_FTP_PASSWORD = x" counts, while "UPDATE_FTP_PASSWORDX=x" and
    // ";UPDATE_FTP_PASSWORD=x" do not.
    const std::string key = setting::UPDATE_FTP_PASSWORD;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t at = start;
        while (at < end && isBlank(text[at]))
            ++at;
        if (text.compare(at, key.size(), key) == 0) {
            at += key.size();
            while (at < end && isBlank(text[at]))
                ++at;
            if (at < end && text[at] == '=') return true;
        }
        start = end + 1;
    }
    return false;
}

bool SettingsStoreFile::write(const std::string& path, const std::string& text,
                              std::string& error) {
    // A new store starts user-only, as the place the password is kept; an existing one
    // without the password keeps the mode its user gave it.
    std::string target;
    // fresh needs replaceTarget to succeed and to name a file that does not exist yet.
    const bool fresh =
        replaceTarget(path, target, error) && fileKind(target, true) == FileKind::Missing;
    const ReplaceAccess access =
        holdsSecret(text) || fresh ? ReplaceAccess::Private : ReplaceAccess::Shared;
    return replaceFile(path, text, error, {}, access);
}

} // namespace kelmot
