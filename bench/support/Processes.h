#pragma once
// What the benchmarks that start real programs (the emulator, kelmotctl) share: starting
// one with its output in a file, reading that file, and a free loopback port.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Socket.h"

namespace kelmot::bench {

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// Runs a program with its output going to a file; returns its process id, -1 on failure.
inline pid_t spawn(const std::vector<std::string>& argv, const std::string& outputPath) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

/// A TCP port free on the address (host byte order) right now; 0 when none was found.
inline std::uint16_t freePort(std::uint32_t address) {
    SocketHandle probe = Socket::create(true);
    std::uint16_t found = 0;
    if (probe != NoSocket && Socket::bind(probe, address, 0) == 0) found = Socket::localPort(probe);
    if (probe != NoSocket) Socket::close(probe);
    return found;
}

} // namespace kelmot::bench
