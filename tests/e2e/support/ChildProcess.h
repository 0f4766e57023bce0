#pragma once
// A program started by a test with its standard output read line by line and its standard
// error kept; always stopped (SIGTERM, then SIGKILL) when the object goes. A sanitizer
// report on its standard error fails the running test, whatever the exit status. The JSON
// documents a kelmotctl run gives are kept for the schema check (JsonCapture).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/JsonCapture.h"
#include "support/SanitizerReport.h"

namespace kelmot::e2e {

using Seconds = std::chrono::duration<double>;

class ChildProcess {
public:
    /// Starts `argv` (argv[0] a path) in `workingDirectory`, or in the test's own when empty.
    explicit ChildProcess(std::vector<std::string> argv, const std::string& workingDirectory = {})
        : program(argv.empty() ? std::string() : argv[0]), capture(argv, workingDirectory) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) ::_exit(127);
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        outFd = out[0];
        errFd = err[0];
        ::fcntl(outFd, F_SETFL, O_NONBLOCK);
        ::fcntl(errFd, F_SETFL, O_NONBLOCK);
    }
    ~ChildProcess() {
        stop();
        if (outFd >= 0) ::close(outFd);
        if (errFd >= 0) ::close(errFd);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid > 0; }
    /// The program's process id while it runs, -1 once it ended.
    pid_t id() const { return pid; }

    /// The next line of standard output, or false when none came within `limit`.
    bool readLine(std::string& line, Seconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            auto end = outText.find('\n', outPos);
            if (end != std::string::npos) {
                line = outText.substr(outPos, end - outPos);
                outPos = end + 1;
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !pump(static_cast<int>(left.count()))) return false;
        }
    }

    /// Reads lines until one satisfies `match` (returned in `line`); false on time-out.
    bool waitForLine(const std::function<bool(const std::string&)>& match, std::string& line,
                     Seconds limit = Seconds(10)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            auto left =
                std::chrono::duration_cast<Seconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readLine(line, left)) return false;
            if (match(line)) return true;
        }
    }
    /// Waits for a line that starts with `prefix`.
    bool waitForPrefix(const std::string& prefix, std::string& line, Seconds limit = Seconds(10)) {
        return waitForLine([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, line,
                           limit);
    }

    /// Sends a signal to the program.
    void signal(int number) {
        if (pid > 0) ::kill(pid, number);
    }

    /// Ends the program (SIGTERM, SIGKILL after two seconds); returns its exit status.
    int stop() {
        if (pid <= 0) return exitStatus;
        ::kill(pid, SIGTERM);
        return wait(Seconds(2));
    }
    /// Waits for the program to end by itself; SIGKILL after `limit`.
    int wait(Seconds limit) {
        if (pid <= 0) return exitStatus;
        auto deadline = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            pump(10);
        }
        while (pump(0)) {
        }
        kelmot::test::expectNoSanitizerReport(program, errText);
        pid = -1;
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        capture.keep(outText, WIFEXITED(status));
        return exitStatus;
    }

    /// Everything read from standard output and standard error so far.
    const std::string& out() const { return outText; }
    const std::string& err() {
        pump(0);
        return errText;
    }

private:
    // Reads what is ready on either stream; false when standard output ended or nothing came.
    bool pump(int timeoutMs) {
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) <= 0) return false;
        bool gotOut = false;
        char buffer[4096];
        if (fds[0].revents) {
            ssize_t got = ::read(outFd, buffer, sizeof buffer);
            if (got > 0) {
                outText.append(buffer, static_cast<std::size_t>(got));
                gotOut = true;
            }
        }
        if (fds[1].revents) {
            ssize_t got = ::read(errFd, buffer, sizeof buffer);
            if (got > 0) errText.append(buffer, static_cast<std::size_t>(got));
            if (got > 0) return true;
        }
        return gotOut;
    }

    std::string program;
    JsonCapture capture;
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    int exitStatus = -1;
    std::string outText;
    std::size_t outPos = 0;
    std::string errText;
};

/// A program's output cut into its lines (without their line feeds).
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/// Runs a program to its end (bounded by `limit`) and returns its exit status.
inline int runToEnd(const std::vector<std::string>& argv, std::string& out, std::string& err,
                    Seconds limit = Seconds(20), const std::string& workingDirectory = {}) {
    ChildProcess child(argv, workingDirectory);
    int status = child.wait(limit);
    out = child.out();
    err = child.err();
    return status;
}

} // namespace kelmot::e2e
