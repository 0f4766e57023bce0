#include "platform/SerialPort.h"
#include "platform/SerialPortInternal.h"

#include "platform/WidePath_win.h"
#include "platform/Windows_win.h"

#include <chrono>

namespace kelmot {
namespace SerialPort {
namespace {

using Clock = std::chrono::steady_clock;

// While a cancel token is watched, a read waits for the line in slices this long and looks
// at the token between them: a serial handle cannot share a wait with a socket.
constexpr int wakeSliceMs = 20;

HANDLE raw(Handle port) {
    return reinterpret_cast<HANDLE>(port);
}

bool knownSpeed(std::int32_t bitsPerSecond) {
    switch (bitsPerSecond) {
    case 300:
    case 600:
    case 1200:
    case 2400:
    case 4800:
    case 9600:
    case 19200:
    case 38400:
    case 57600:
    case 115200:
    case 230400:
        return true;
    default:
        return false;
    }
}

bool woken(SocketHandle wake) {
    if (wake == NoSocket) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<SOCKET>(wake), &readable);
    timeval now{0, 0};
    return ::select(0, &readable, nullptr, nullptr, &now) > 0;
}

// MAXDWORD interval and multiplier with a constant: ReadFile returns at once with what is
// queued, else waits up to the constant for the first byte and returns as soon as it
// comes. That is the poll-then-read step of the POSIX loop in one call.
bool setReadWait(HANDLE port, int waitMs) {
    COMMTIMEOUTS timeouts{};
    if (!::GetCommTimeouts(port, &timeouts)) return false;
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(waitMs < 1 ? 1 : waitMs);
    return ::SetCommTimeouts(port, &timeouts) != 0;
}

} // namespace

Handle open(const std::string& device) {
    // "COM10" and above are only reachable through the device namespace.
    const std::string path = device.rfind("\\\\.\\", 0) == 0 ? device : "\\\\.\\" + device;
    // No sharing: another program holding the port would take the gateway's answers away.
    HANDLE port = ::CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return NoPort;
    return reinterpret_cast<Handle>(port);
}

int discardQueues(Handle port) {
    return ::PurgeComm(raw(port), PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT)
               ? 0
               : -1;
}

Setup setLineOptions(Handle port, std::int32_t bitsPerSecond) {
    DCB control{};
    control.DCBlength = sizeof control;
    if (!::GetCommState(raw(port), &control)) return Setup::ReadFailed;
    if (!knownSpeed(bitsPerSecond)) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return Setup::WriteFailed;
    }
    control.BaudRate = static_cast<DWORD>(bitsPerSecond);
    control.ByteSize = 8;
    control.Parity = NOPARITY;
    control.StopBits = ONESTOPBIT;
    control.fBinary = TRUE;
    control.fParity = FALSE;
    control.fOutxCtsFlow = FALSE;
    control.fOutxDsrFlow = FALSE;
    control.fDsrSensitivity = FALSE;
    control.fDtrControl = DTR_CONTROL_DISABLE;
    control.fRtsControl = RTS_CONTROL_DISABLE;
    control.fOutX = FALSE;
    control.fInX = FALSE;
    control.fErrorChar = FALSE;
    control.fNull = FALSE;
    control.fAbortOnError = FALSE;
    return ::SetCommState(raw(port), &control) ? Setup::Done : Setup::WriteFailed;
}

Setup setImmediateReads(Handle port) {
    COMMTIMEOUTS timeouts{};
    if (!::GetCommTimeouts(raw(port), &timeouts)) return Setup::ReadFailed;
    // MAXDWORD interval with no totals: a read returns at once with what is queued.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    return ::SetCommTimeouts(raw(port), &timeouts) ? Setup::Done : Setup::WriteFailed;
}

int dropModemLines(Handle port) {
    const bool dtr = ::EscapeCommFunction(raw(port), CLRDTR) != 0;
    const bool rts = ::EscapeCommFunction(raw(port), CLRRTS) != 0;
    return dtr && rts ? 0 : -1;
}

int drain(Handle port) {
    return ::FlushFileBuffers(raw(port)) ? 0 : -1;
}

long read(Handle port, void* buffer, std::size_t count, int totalMs, int intervalMs,
          SocketHandle wake) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(totalMs);
    std::size_t got = 0;
    while (got < count) {
        int left = millisecondsUntil(deadline);
        if (left == 0) break;
        // Whoever woke us wants the line back now; what came so far is still an answer.
        if (woken(wake)) break;
        const int wait = wake != NoSocket && left > wakeSliceMs ? wakeSliceMs : left;
        if (!setReadWait(raw(port), wait)) return got > 0 ? static_cast<long>(got) : -1;
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(count - got > MAXDWORD ? MAXDWORD : count - got);
        if (!::ReadFile(raw(port), bytes + got, want, &n, nullptr)) {
            // The line failed. Hand out what arrived first; the next read reports it.
            return got > 0 ? static_cast<long>(got) : -1;
        }
        if (n == 0) continue; // the deadline check above ends the read
        got += n;
        Clock::time_point quiet = Clock::now() + std::chrono::milliseconds(intervalMs);
        if (quiet < deadline) deadline = quiet;
    }
    return static_cast<long>(got);
}

long write(Handle port, const void* bytes, std::size_t count, int totalMs) {
    COMMTIMEOUTS timeouts{};
    if (!::GetCommTimeouts(raw(port), &timeouts)) return -1;
    // A write that runs out of time returns what was sent, as the POSIX loop does.
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(totalMs < 1 ? 1 : totalMs);
    if (!::SetCommTimeouts(raw(port), &timeouts)) return -1;
    DWORD written = 0;
    const DWORD want = static_cast<DWORD>(count > MAXDWORD ? MAXDWORD : count);
    if (!::WriteFile(raw(port), bytes, want, &written, nullptr) && written == 0) return -1;
    return static_cast<long>(written);
}

int close(Handle port) {
    if (port == NoPort) return 0;
    return ::CloseHandle(raw(port)) ? 0 : -1;
}

int lastError() {
    return static_cast<int>(::GetLastError());
}

std::string errorText(int error) {
    return windowsErrorText(static_cast<unsigned long>(error));
}

} // namespace SerialPort
} // namespace kelmot
