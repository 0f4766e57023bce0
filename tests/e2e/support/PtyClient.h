#pragma once
// The tool's side of a serial console on a pty: raw 8N1 at 19200 bit/s, bounded reads.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace kelmot::e2e {

class PtyClient {
public:
    explicit PtyClient(const std::string& path) {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        termios line{};
        ::tcgetattr(fd, &line);
        ::cfmakeraw(&line);
        line.c_cflag |= CLOCAL | CREAD;
        ::cfsetispeed(&line, B19200);
        ::cfsetospeed(&line, B19200);
        ::tcsetattr(fd, TCSANOW, &line);
    }
    ~PtyClient() {
        if (fd >= 0) ::close(fd);
    }
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    bool opened() const { return fd >= 0; }

    /// Types the command followed by a carriage return, as the updater does.
    void type(const std::string& text) {
        std::string bytes = text + "\r";
        [[maybe_unused]] auto written = ::write(fd, bytes.data(), bytes.size());
    }

    /// Reads until `text` appeared in what was read since the last call (kept in `seen`),
    /// or `limit` passed; returns whether it appeared.
    bool waitFor(const std::string& text,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (seen.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[1024];
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) seen.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }
    /// Everything read since the last clear().
    const std::string& text() const { return seen; }
    void clear() { seen.clear(); }

private:
    int fd = -1;
    std::string seen;
};

} // namespace kelmot::e2e
