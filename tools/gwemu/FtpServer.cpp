#include "FtpServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace gwemu {
namespace {

const char* const python = "/usr/bin/python3";

// Binds first and reports the port, so a port of 0 works and the caller knows when the
// server is ready; refused logins are answered at once rather than after a pause. File
// names and log messages are escaped as the emulator's own lines are (printableText).
// SITE CHMOD is refused (no "M" permission): anyone who logs in could otherwise make the
// console's root world-writable. Files are opened without following a link, so an upload
// never writes through one, wherever it points.
const char* const script = R"(import sys
try:
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.filesystems import AbstractedFS
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
except ImportError:
    print("error python3-pyftpdlib is not installed", flush=True)
    sys.exit(3)
import logging
import os
def shown(text):
    raw = text.encode("utf-8", "surrogateescape")
    return "".join(chr(b) if 0x20 <= b <= 0x7E and b != 0x5C else "\\x%02X" % b for b in raw)
class ShownFormatter(logging.Formatter):
    def format(self, record):
        return shown(logging.Formatter.format(self, record))
log_handler = logging.StreamHandler()
log_handler.setFormatter(ShownFormatter())
logging.basicConfig(level=logging.WARNING, handlers=[log_handler])
address, port, password, root = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
emulator_out = os.fdopen(int(sys.argv[5]), "w", buffering=1)
def report(line):
    try:
        emulator_out.write(shown(line) + "\n")
        emulator_out.flush()
    except OSError:
        pass
authorizer = DummyAuthorizer()
authorizer.add_user("root", password, root, perm="elradfmwT")
def no_follow(path, flags):
    return os.open(path, flags | os.O_NOFOLLOW, 0o644)
class ConfinedFS(AbstractedFS):
    def open(self, filename, mode):
        return open(filename, mode, opener=no_follow)
class Handler(FTPHandler):
    abstracted_fs = ConfinedFS
    def ftp_SITE_CHMOD(self, path, mode):
        self.respond("550 SITE CHMOD not allowed.")
    def on_file_received(self, file):
        report("console ftp stored " + self.fs.fs2ftp(file))
    def ftp_DELE(self, path):
        result = FTPHandler.ftp_DELE(self, path)
        if not os.path.lexists(path):
            report("console ftp deleted " + self.fs.fs2ftp(path))
        return result
Handler.authorizer = authorizer
Handler.auth_failed_timeout = 0
Handler.banner = "gateway ftpd ready"
try:
    server = FTPServer((address, port), Handler)
except OSError as error:
    print("error cannot bind %s:%d: %s" % (address, port, error.strerror), flush=True)
    sys.exit(4)
print("port %d" % server.socket.getsockname()[1], flush=True)
server.serve_forever()
)";

// Reads the child's first line, waiting at most `limit` in all.
std::string readFirstLine(int fd, std::chrono::milliseconds limit) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (line.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[256];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    return line.substr(0, line.find('\n'));
}

} // namespace

bool FtpServer::start(const Endpoint& at, const std::string& password, const std::string& root,
                      Endpoint& bound, std::string& error) {
    if (running()) stop();
    if (::access(python, X_OK) != 0) {
        error = std::string(python) + " is missing";
        return false;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return false;
    }
    std::string address = addressText(at.address);
    std::string port = std::to_string(at.port);
    pid_t pid = ::fork();
    if (pid < 0) {
        error = std::string("cannot start the FTP server: ") + std::strerror(errno);
        closeFd(pipeFds[0]);
        closeFd(pipeFds[1]);
        return false;
    }
    if (pid == 0) {
        // The server must not outlive the emulator, even when the emulator is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The server reports stored and deleted files on the emulator's own output, beside
        // the console's lines; its first line (the port) goes through the pipe.
        const std::string emulatorOut = std::to_string(::dup(STDOUT_FILENO));
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::execl(python, python, "-c", script, address.c_str(), port.c_str(), password.c_str(),
                root.c_str(), emulatorOut.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    closeFd(pipeFds[1]);
    child = pid;
    std::string line = readFirstLine(pipeFds[0], std::chrono::seconds(10));
    closeFd(pipeFds[0]);
    unsigned number = 0;
    if (std::sscanf(line.c_str(), "port %u", &number) != 1 || number > 65535) {
        error = line.rfind("error ", 0) == 0 ? line.substr(6) : "the FTP server did not start";
        stop();
        return false;
    }
    bound = at;
    bound.port = static_cast<std::uint16_t>(number);
    return true;
}

void FtpServer::stop() {
    if (child <= 0) return;
    ::kill(child, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(child, nullptr, WNOHANG) == child) {
            child = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    child = -1;
}

void FtpServer::reap() {
    if (child > 0 && ::waitpid(child, nullptr, WNOHANG) == child) child = -1;
}

} // namespace gwemu
