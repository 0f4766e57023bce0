/*
 * Runs one gateway's serial console on a pseudo-terminal. start() opens the pty, watches the
 * master side for the tool's input and powers the shell on; the shell gets typed bytes through
 * readInput() and answers through the ConsoleHost methods below. Its output is queued in outgoing,
 * and pump() drains that on a timer at a 19200 bit/s line's byte rate divided by delayScale;
 * later() stretches the shell's waits by the same scale. The FTP server runs only while the shell
 * asks for it, and the destructor stops it before the descriptors close.
 */
#include "SerialConsole.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "Report.h"

namespace gwemu {
namespace {

// 19200 bit/s with a start and a stop bit around each byte.
constexpr double BytesPerSecond = 1920.0;
constexpr auto PumpPeriod = std::chrono::milliseconds(5);
// Output nobody reads is dropped from the front beyond this, like a console's lost lines.
constexpr std::size_t MaxOutgoing = 1 << 20;

} // namespace

SerialConsole::SerialConsole(EventLoop& loop, SerialConsoleSettings settings)
    : loop(loop), settings(std::move(settings)), shell(*this, this->settings.identity) {}

// The master is unwatched before it is closed, so the loop never calls readInput() on a closed
// descriptor.
SerialConsole::~SerialConsole() {
    ftp.stop();
    if (master >= 0) loop.unwatch(master);
    closeFd(master);
    closeFd(slave);
}

bool SerialConsole::start(std::string& path, std::string& error) {
    termios raw{};
    ::cfmakeraw(&raw);
    // cfmakeraw passes bytes through unchanged; CLOCAL ignores the modem control lines and CREAD
    // turns the receiver on.
    raw.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&raw, B19200);
    ::cfsetospeed(&raw, B19200);
    char name[256] = {};
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    // The emulator keeps the slave open so the line survives the tool closing its side.
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // Non-blocking, so a read or write never stalls the event loop; a short write leaves the rest
    // in outgoing for the next pump.
    setNonBlocking(master);
    path = name;
    loop.watch(master, POLLIN, [this](short revents) {
        if (revents & POLLIN) readInput();
    });
    // The shell is powered on only after the watch is in place, so input typed in answer to its
    // first output is read.
    shell.powerOn();
    return true;
}

void SerialConsole::readInput() {
    char buffer[512];
    ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) shell.receive(std::string(buffer, static_cast<std::size_t>(got)));
}

void SerialConsole::send(const std::string& text) {
    if (text.empty()) return;
    outgoing += text;
    // With the cap at 1 MiB, 10 bytes over it erases the 10 oldest bytes.
    if (outgoing.size() > MaxOutgoing) outgoing.erase(0, outgoing.size() - MaxOutgoing);
    if (!pumping) {
        pumping = true;
        lastPump = EventLoop::Clock::now();
        // A fresh pump starts with one byte of credit and no elapsed time, so the first byte
        // leaves at once.
        credit = 1;
        pump();
    }
}

void SerialConsole::pump() {
    auto now = EventLoop::Clock::now();
    double elapsed = std::chrono::duration<double>(now - lastPump).count();
    lastPump = now;
    std::size_t allowed = outgoing.size();
    // A delayScale of 0 or below lifts the limit: all of outgoing goes to write() at once. At
    // scale 2, a 5 ms tick earns 4.8 bytes instead of 9.6.
    if (settings.delayScale > 0) {
        credit += elapsed * BytesPerSecond / settings.delayScale;
        allowed = std::min(allowed, static_cast<std::size_t>(credit));
    }
    if (allowed > 0) {
        ssize_t written = ::write(master, outgoing.data(), allowed);
        if (written > 0) {
            outgoing.erase(0, static_cast<std::size_t>(written));
            credit -= static_cast<double>(written);
        }
    }
    // Credit does not pile up while nobody reads, so output never bursts faster than the line.
    if (credit > 64) credit = 64;
    // pumping is cleared only when nothing is left, so the next send() restarts the clock and
    // credit.
    if (outgoing.empty()) {
        pumping = false;
        return;
    }
    loop.after(PumpPeriod, [this] { pump(); });
}

void SerialConsole::later(double seconds, std::function<void()> step) {
    // A scale of 0 makes every step run on the loop's next pass.
    auto delay = std::chrono::duration<double>(seconds * settings.delayScale);
    loop.after(std::chrono::duration_cast<EventLoop::Clock::duration>(delay), std::move(step));
}

// Returns an empty string on success, otherwise the error, which also goes to standard output and
// standard error.
std::string SerialConsole::startFtp() {
    Endpoint bound;
    std::string error;
    if (!ftp.start(Endpoint{settings.ftpAddress, settings.ftpPort}, settings.ftpPassword,
                   settings.identity.rootDir, bound, error)) {
        complain("ftp: " + error);
        report("console ftp failed: " + error);
        return error;
    }
    report("listening ftp " + bound.toString());
    return "";
}

void SerialConsole::stopFtp() {
    if (!ftp.running()) return;
    ftp.stop();
    report("console ftp stopped");
}

void SerialConsole::note(const std::string& line) {
    report(line);
}

void SerialConsole::rebooted() {
    if (settings.onReboot) settings.onReboot();
}

} // namespace gwemu
