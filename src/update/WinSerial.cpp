#include "update/WinSerial.h"

#include <algorithm>
#include <climits>

#include "platform/CancelToken.h"
#include "platform/Sleeper.h"
#include "platform/Trace.h"

namespace kelmot {
namespace {

// The per-byte time-out rule, kept within an int for very large requests.
int totalMs(std::size_t count, int perByteMs, int constantMs) {
    const std::size_t limit = static_cast<std::size_t>(INT_MAX - constantMs) / perByteMs;
    return static_cast<int>(std::min(count, limit)) * perByteMs + constantMs;
}

} // namespace

WinSerial::~WinSerial() {
    close();
}

bool WinSerial::open() {
    close();
    handle = SerialPort::open(portName());
    if (handle == SerialPort::NoPort) {
        traceLine(TraceChannel::Err, "Unable to open port");
        return false;
    }
    // The host has no per-port queue sizes to set; starting from empty queues is what the
    // set-up of fresh buffers amounts to here.
    if (SerialPort::discardQueues(handle) != 0)
        return failOpen("Failure setting serial io buffers");

    switch (SerialPort::setLineOptions(handle, baudRate().bitsPerSecond())) {
    case SerialPort::Setup::ReadFailed:
        return failOpen("Failure getting serial options");
    case SerialPort::Setup::WriteFailed:
        return failOpen("Failure setting serial options");
    case SerialPort::Setup::Done:
        break;
    }
    // Devices without modem lines (a pty, some adapters) refuse this; they have no DTR or
    // RTS to drop, so it is not a failure.
    SerialPort::dropModemLines(handle);

    switch (SerialPort::setImmediateReads(handle)) {
    case SerialPort::Setup::ReadFailed:
        return failOpen("Failure getting serial timing");
    case SerialPort::Setup::WriteFailed:
        return failOpen("Failure setting serial timing");
    case SerialPort::Setup::Done:
        break;
    }

    flush();
    traceLine(TraceChannel::Out, "Serial port ready for use");
    return true;
}

bool WinSerial::failOpen(const char* diagnostic) {
    traceLine(TraceChannel::Err, diagnostic);
    close();
    return false;
}

void WinSerial::close() {
    if (!isOpen()) return;
    SerialPort::close(handle);
    handle = SerialPort::NoPort;
}

int WinSerial::read(char* buffer, std::size_t count) {
    if (!isOpen()) {
        traceLine(TraceChannel::Err, "Error reading port. Port not open");
        return -1;
    }
    // A cancelled line reads as a silent one, so the steps wind down by their usual paths.
    if (cancel && cancel->cancelled()) return 0;
    count = std::min<std::size_t>(count, INT_MAX);
    auto limit = totalMs(count, readPerByteMs, readConstantMs);
    if (readLimitMs > 0 && limit > readLimitMs) limit = readLimitMs;
    long got = SerialPort::read(handle, buffer, count, limit, readIntervalMs,
                                cancel ? cancel->waitHandle() : NoSocket);
    if (got < 0) {
        const int error = SerialPort::lastError();
        traceLine(TraceChannel::Err, "Error reading from port, call to ReadFile failed with ");
        traceLine(TraceChannel::Err, SerialPort::errorText(error));
        // Keeps a caller that retries at once from spinning on a dead line.
        systemSleeper().sleepMs(1);
        return -1;
    }
    return static_cast<int>(got);
}

int WinSerial::write(const char* buffer, std::size_t count) {
    count = std::min<std::size_t>(count, INT_MAX);
    long written = isOpen() ? SerialPort::write(handle, buffer, count,
                                                totalMs(count, writePerByteMs, writeConstantMs))
                            : -1;
    if (written < 0) {
        traceLine(TraceChannel::Err, "Error while writing data to port");
        return -1;
    }
    return static_cast<int>(written);
}

void WinSerial::flush() {
    if (isOpen()) SerialPort::drain(handle);
}

} // namespace kelmot
