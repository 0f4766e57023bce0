#pragma once
// One gateway's serial console on a pseudo-terminal: the tool opens the slave side as its
// serial port; the shell's output leaves at the pace of a 19200 bit/s line.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ConsoleShell.h"
#include "EventLoop.h"
#include "FtpServer.h"
#include "Net.h"

namespace gwemu {

struct SerialConsoleSettings {
    ConsoleIdentity identity;
    std::uint32_t ftpAddress = 0;
    std::uint16_t ftpPort = 21;
    std::string ftpPassword;
    double delayScale = 1.0;
    std::function<void()> onReboot; ///< the gateway behind the console restarted
};

class SerialConsole : private ConsoleHost {
public:
    SerialConsole(EventLoop& loop, SerialConsoleSettings settings);
    ~SerialConsole() override;
    SerialConsole(const SerialConsole&) = delete;
    SerialConsole& operator=(const SerialConsole&) = delete;

    /// Opens the pty; `path` gets the slave's name. False with `error` on failure.
    bool start(std::string& path, std::string& error);
    /// Ends the FTP server (on shutdown).
    void stop() { ftp.stop(); }
    /// Reaps the FTP server after it ended on its own.
    void reapChildren() { ftp.reap(); }

private:
    void send(const std::string& text) override;
    void later(double seconds, std::function<void()> step) override;
    std::string startFtp() override;
    void stopFtp() override;
    void note(const std::string& line) override;
    void rebooted() override;

    void readInput();
    void pump();

    EventLoop& loop;
    SerialConsoleSettings settings;
    ConsoleShell shell;
    FtpServer ftp;
    int master = -1;
    int slave = -1;
    std::string outgoing;
    bool pumping = false;
    EventLoop::Clock::time_point lastPump;
    double credit = 0;
};

} // namespace gwemu
