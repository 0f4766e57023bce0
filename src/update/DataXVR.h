#pragma once

#include <cstddef>

namespace kelmot {

/// A two-way byte channel: what the firmware update types on and reads from a console.
class DataXVR {
public:
    /// Opens the channel; true when it is ready.
    virtual bool open() = 0;
    /// Closes the channel; harmless when it is closed.
    virtual void close() = 0;
    /// Reads up to `count` bytes (not terminated): the number read, 0 when nothing came
    /// within the channel's time-outs, or -1 on failure.
    virtual int read(char* buffer, std::size_t count) = 0;
    /// Writes `count` bytes: the number written or -1.
    virtual int write(const char* buffer, std::size_t count) = 0;

    virtual ~DataXVR() = default;
};

} // namespace kelmot
