/*
 * Drives a serial device on POSIX through termios, poll and ioctl. open claims the descriptor with
 * flock and TIOCEXCL. setLineOptions and setImmediateReads each read the termios settings, change
 * them and write them back, and report which half failed. read and write loop on non-blocking I/O
 * with poll and budget their waits with millisecondsUntil against a steady-clock deadline.
 * Failures leave their reason in errno, which lastError returns.
 */
#include "platform/SerialPort.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/SerialPortInternal.h"

namespace kelmot {
namespace SerialPort {
namespace {

using Clock = std::chrono::steady_clock;

// Any rate outside the list gives B0, which setLineOptions rejects as unsupported.
speed_t speedCode(std::int32_t bitsPerSecond) {
    switch (bitsPerSecond) {
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return B0;
    }
}

} // namespace

Handle open(const std::string& device) {
    // O_NONBLOCK makes read and write return EAGAIN instead of blocking, which the poll loops
    // below rely on.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return NoPort;
    // Another program holding the port (a terminal emulator, a second Kelmot) would take
    // the gateway's answers away from us; refuse instead of sharing.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        // Only contention refuses the port; a flock failure with another errno keeps it open.
        errno = EBUSY;
        return NoPort;
    }
    ::ioctl(fd, TIOCEXCL); // keeps later opens out where the device supports it
    return fd;
}

int discardQueues(Handle port) {
    // TCIOFLUSH discards both received-but-unread and written-but-unsent bytes.
    return ::tcflush(port, TCIOFLUSH) == 0 ? 0 : -1;
}

Setup setLineOptions(Handle port, std::int32_t bitsPerSecond) {
    termios options{};
    if (::tcgetattr(port, &options) != 0) return Setup::ReadFailed;
    ::cfmakeraw(&options);
    options.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem status lines and CREAD turns the receiver on.
    options.c_cflag |= CS8 | CLOCAL | CREAD;
    options.c_iflag &= ~(IXON | IXOFF | IXANY);
    speed_t speed = speedCode(bitsPerSecond);
    // Checked after tcgetattr, so an unknown speed reports WriteFailed with EINVAL and leaves the
    // device untouched.
    if (speed == B0) {
        errno = EINVAL;
        return Setup::WriteFailed;
    }
    if (::cfsetispeed(&options, speed) != 0 || ::cfsetospeed(&options, speed) != 0)
        return Setup::WriteFailed;
    return ::tcsetattr(port, TCSANOW, &options) == 0 ? Setup::Done : Setup::WriteFailed;
}

Setup setImmediateReads(Handle port) {
    termios options{};
    if (::tcgetattr(port, &options) != 0) return Setup::ReadFailed;
    // The read loop below does all the timing with poll, so the driver must never hold a read
    // back.
    options.c_cc[VMIN] = 0;
    options.c_cc[VTIME] = 0;
    return ::tcsetattr(port, TCSANOW, &options) == 0 ? Setup::Done : Setup::WriteFailed;
}

int dropModemLines(Handle port) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    // TIOCMBIC clears only the named bits and leaves the other modem control bits alone.
    return ::ioctl(port, TIOCMBIC, &lines) == 0 ? 0 : -1;
}

int drain(Handle port) {
    for (;;) {
        if (::tcdrain(port) == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

long read(Handle port, void* buffer, std::size_t count, int totalMs, int intervalMs,
          SocketHandle wake) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    const Clock::time_point start = Clock::now();
    // The deadline only moves earlier: each arrival pulls it to intervalMs later if that is
    // sooner. With totalMs 500, intervalMs 20 and one byte at 100 ms, the read ends at 120 ms.
    Clock::time_point deadline = start + std::chrono::milliseconds(totalMs);
    std::size_t got = 0;
    while (got < count) {
        int left = millisecondsUntil(deadline);
        if (left == 0) break;
        pollfd watched[2] = {{port, POLLIN, 0}, {wake, POLLIN, 0}};
        // With no wake handle, nfds is 1 and the second entry is never looked at.
        int ready = ::poll(watched, wake >= 0 ? 2 : 1, left);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return got > 0 ? static_cast<long>(got) : -1;
        }
        if (ready == 0) continue; // the deadline check above ends the read
        // Whoever woke us wants the line back now; what came so far is still an answer.
        if (wake >= 0 && watched[1].revents != 0) break;
        if (watched[0].revents == 0) continue;
        ssize_t n = ::read(port, bytes + got, count - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            Clock::time_point quiet = Clock::now() + std::chrono::milliseconds(intervalMs);
            if (quiet < deadline) deadline = quiet;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // Zero bytes with no hang-up or error flag counts as nothing yet.
        if (n == 0 && !(watched[0].revents & (POLLHUP | POLLERR | POLLNVAL))) continue;
        // The line hung up or failed. Hand out what arrived first; the next read reports it.
        if (got > 0) return static_cast<long>(got);
        // A zero-byte read sets no errno, so EIO gives lastError a reason.
        if (n == 0) errno = EIO;
        return -1;
    }
    return static_cast<long>(got);
}

long write(Handle port, const void* bytes, std::size_t count, int totalMs) {
    const auto* next = static_cast<const unsigned char*>(bytes);
    // Unlike the read deadline, this one is fixed; progress never extends it.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(totalMs);
    std::size_t written = 0;
    while (written < count) {
        ssize_t n = ::write(port, next + written, count - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return -1;
        // Reached only on EAGAIN, meaning the output queue is full: wait for room until time runs
        // out.
        int left = millisecondsUntil(deadline);
        if (left == 0) break;
        pollfd watched{port, POLLOUT, 0};
        // A timeout or a wake-up both just retry the write; the deadline check ends the loop.
        if (::poll(&watched, 1, left) < 0 && errno != EINTR) return -1;
    }
    return static_cast<long>(written);
}

int close(Handle port) {
    // Closing NoPort succeeds without a system call.
    if (port == NoPort) return 0;
    // Exclusive use outlives the descriptor on a pty whose master stays open.
    ::ioctl(port, TIOCNXCL);
    return ::close(port) == 0 ? 0 : -1;
}

int lastError() {
    // This is only meaningful straight after the failed call, before anything else changes errno.
    return errno;
}

std::string errorText(int error) {
    return std::strerror(error);
}

} // namespace SerialPort
} // namespace kelmot
