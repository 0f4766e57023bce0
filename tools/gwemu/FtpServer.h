#pragma once
// The gateway's FTP service after "inetd &": Debian's python3-pyftpdlib in a child
// process, serving one directory to the user "root".

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "Net.h"

namespace gwemu {

class FtpServer {
public:
    FtpServer() = default;
    ~FtpServer() { stop(); }
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    /// Starts the server and waits (at most a few seconds) until it listens; `bound` gets
    /// the address and port. False with `error` when python3-pyftpdlib is missing or the
    /// port cannot be bound.
    bool start(const Endpoint& at, const std::string& password, const std::string& root,
               Endpoint& bound, std::string& error);
    /// Ends the server and waits for it; a no-op when none runs.
    void stop();
    bool running() const { return child > 0; }
    /// Reaps the child when it ended on its own (after SIGCHLD).
    void reap();

private:
    pid_t child = -1;
};

} // namespace gwemu
