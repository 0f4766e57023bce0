#pragma once

#include "platform/SerialPort.h"
#include "update/SerialXVR.h"

namespace kelmot {

class CancelToken;

/// The host's serial port: raw 8N1 at the set speed without flow control, with the read
/// rule of 10 ms per requested byte plus 50 ms in all, cut to 50 ms after the last byte.
/// Every failure writes one diagnostic line to the standard error trace.
class WinSerial : public SerialXVR {
public:
    WinSerial() = default;
    WinSerial(const WinSerial&) = delete;
    WinSerial& operator=(const WinSerial&) = delete;

    /// Opens and configures the named device (reopening it when already open); true when
    /// it is ready, false with the port closed otherwise.
    bool open() override;
    void close() override;
    int read(char* buffer, std::size_t count) override;
    int write(const char* buffer, std::size_t count) override;
    /// Closes the port.
    ~WinSerial() override;
    /// Waits until everything written has been sent.
    void flush() override;

    bool isOpen() const { return handle != SerialPort::NoPort; }
    /// Caps the total wait of one read at `milliseconds` (0 or less: the line's own rule);
    /// end-to-end tests lower it so a silent console does not hold them for 41 s.
    void setReadLimit(int milliseconds) { readLimitMs = milliseconds; }
    /// Reads end early, with what they have (0 when nothing came), once `token` is
    /// cancelled; null: reads keep to the line's time-outs only. The token must outlive
    /// its use here.
    void setCancelToken(const CancelToken* token) { cancel = token; }

    /// Time-outs of the line, in milliseconds.
    static constexpr int readIntervalMs = 50;
    static constexpr int readPerByteMs = 10;
    static constexpr int readConstantMs = 50;
    static constexpr int writePerByteMs = 10;
    static constexpr int writeConstantMs = 50;

private:
    bool failOpen(const char* diagnostic);

    SerialPort::Handle handle = SerialPort::NoPort;
    int readLimitMs = 0;
    const CancelToken* cancel = nullptr;
};

} // namespace kelmot
