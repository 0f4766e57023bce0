#pragma once
// The settings store's file as text, before and after the window's configuration object
// sees it: what is read never stops the start-up (a malformed line is dropped with a
// warning, a store that cannot be read or is far too large leaves the defaults), and what
// is written goes through the one file writer, user-only whenever it holds the FTP password.

#include <cstdint>
#include <string>
#include <vector>

namespace kelmot {

class SettingsStoreFile {
public:
    /// A store above this is refused before it is parsed: the settings are a few hundred
    /// bytes, and parsing a runaway file would hold the start-up for seconds and gigabytes.
    static constexpr std::int64_t LargestStore = 1 << 20;

    struct Reading {
        /// The store's lines that the configuration format takes, in order.
        std::string text;
        /// One warning a dropped line or a refused store, naming the file (and the line).
        std::vector<std::string> warnings;
        /// False when the store exists but was not read: it must not be replaced by what
        /// this run holds, or the user's settings would be lost.
        bool writable = true;
    };

    /// Reads the store at `path` (through a link to its file); a missing store reads as
    /// empty, without a warning.
    static Reading read(const std::string& path);

    /// The lines of `text` (from the store `name`) that the configuration format takes; the
    /// others are dropped with a warning naming the line: an entry without "=", a group
    /// header without "]". Text after a group header's "]" is dropped from the line.
    static std::string acceptedLines(const std::string& text, const std::string& name,
                                     std::vector<std::string>& warnings);

    /// Whether `text` gives the FTP password, which makes the store a secret.
    static bool holdsSecret(const std::string& text);

    /// Replaces the store at `path` with `text` through the one writer: 0600 when the text
    /// holds a secret or the store is new, else the store keeps its mode. False with the
    /// reason in `error`.
    static bool write(const std::string& path, const std::string& text, std::string& error);
};

} // namespace kelmot
