#pragma once
// Where the window keeps its log file: "kelmot.log" in the working directory, as always,
// when it can be written there; else in the user's own state folder, so a program started
// from a menu in a folder the user cannot write (the program folder on Windows, "/" on a
// desktop) still keeps one; else none, and the Status box alone shows the lines.

#include <cstdio>
#include <string>

namespace kelmot {

class LogFilePlace {
public:
    static constexpr const char* FileName = "kelmot.log";

    /// The log file opened for appending, and its full name; file null and path empty when
    /// none could be opened.
    struct Opened {
        std::FILE* file = nullptr;
        std::string path;
    };

    /// Opens FileName in the working directory, else in userStateFolder() (made, 0700, with
    /// any missing folder above it), each only as a regular file (never a FIFO or a folder).
    static Opened open();

    /// The line the About box and the self-check show: "Log file: PATH", or that none is kept
    /// when `path` is empty.
    static std::string describe(const std::string& path);
};

} // namespace kelmot
