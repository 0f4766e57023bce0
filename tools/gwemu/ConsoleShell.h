#pragma once
// The root shell of a gateway's serial console, as the firmware update drives it: echo,
// "\r\n" line ends, the prompt "# ", the commands of an update and the reboot.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ConfinedFolder.h"

namespace gwemu {

/// What the shell needs from the emulator around it.
class ConsoleHost {
public:
    virtual ~ConsoleHost() = default;
    /// Puts text on the line towards the tool (paced at the line speed).
    virtual void send(const std::string& text) = 0;
    /// Runs `step` after `seconds` of gateway time (scaled for tests).
    virtual void later(double seconds, std::function<void()> step) = 0;
    /// Starts the FTP service on the RAM disk; "" on success, else why not.
    virtual std::string startFtp() = 0;
    virtual void stopFtp() = 0;
    /// A line for the emulator's standard output.
    virtual void note(const std::string& line) = 0;
    /// The gateway restarted (uptime begins again).
    virtual void rebooted() = 0;
};

/// Fixed facts of the console's gateway.
struct ConsoleIdentity {
    std::string mac;
    std::string address;
    std::string kernelVersion;
    std::string rootVersion; ///< empty on a generation 2 gateway, which has none
    std::string userVersion;
    std::string rootDir; ///< the gateway's file system: holds "ramdisk/"
    /// The same folder, held open: every file the shell touches is reached through it.
    std::shared_ptr<const ConfinedFolder> root;
};

class ConsoleShell {
public:
    ConsoleShell(ConsoleHost& host, ConsoleIdentity identity);

    /// Boot messages, then the prompt.
    void powerOn();
    /// Bytes typed by the tool.
    void receive(const std::string& bytes);

private:
    enum class Mode { Booting, Prompt, Busy, Question };

    void takeChar(char c);
    void runLine(const std::string& line);
    void runCommand(const std::string& line);
    void prompt();
    void finish(const std::string& output = "");
    void boot(const std::string& preface);
    void askFlash(const std::string& tool, const std::string& path);
    void answerFlash(const std::string& answer);
    bool restartsAfterFlash() const;
    void extract(const std::string& path);
    void setDate(const std::string& stamp);
    std::string listDirectory(const std::string& path) const;
    std::string resolve(const std::string& path) const;
    bool regularFileSize(const std::string& gatewayPath, long long& size) const;
    void clearRamdisk();

    ConsoleHost& host;
    ConsoleIdentity identity;
    Mode mode = Mode::Booting;
    std::string line;
    std::string typeahead;
    bool lastWasCr = false;
    std::string cwd = "/";
    std::string flashTool;
    std::string flashPath;
    int jobs = 0;
};

} // namespace gwemu
