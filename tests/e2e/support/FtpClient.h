#pragma once
// Just enough of an FTP client to log in and upload one file in binary passive mode.

#include <cstdio>
#include <memory>
#include <string>

#include "support/Loopback.h"

namespace kelmot::e2e {

class FtpClient {
public:
    FtpClient(const std::string& address, int port) : address(address), control(address, port) {
        if (control.connected()) greeting = reply();
    }

    /// The code of the server's greeting (220), or 0 without a connection.
    int greetingCode() const { return greeting; }

    /// True when USER and PASS are accepted (230).
    bool login(const std::string& user, const std::string& password) {
        if (command("USER " + user) != 331) return false;
        return command("PASS " + password) == 230;
    }

    /// Uploads `content` as `remotePath` in binary mode; true when the server confirms (226).
    bool upload(const std::string& remotePath, const std::string& content) {
        if (command("TYPE I") != 200) return false;
        if (command("PASV") != 227) return false;
        unsigned h1, h2, h3, h4, p1, p2;
        auto open = lastText.find('(');
        if (open == std::string::npos || std::sscanf(lastText.c_str() + open, "(%u,%u,%u,%u,%u,%u)",
                                                     &h1, &h2, &h3, &h4, &p1, &p2) != 6)
            return false;
        TcpClient data(address, static_cast<int>(p1 * 256 + p2));
        if (!data.connected()) return false;
        int code = command("STOR " + remotePath);
        if (code != 150 && code != 125) return false;
        data.send(content);
        data.close();
        return reply() == 226;
    }

    /// Sends one command and returns the reply's code (0 on time-out).
    int command(const std::string& line) {
        control.send(line + "\r\n");
        return reply();
    }
    const std::string& lastReply() const { return lastText; }

private:
    // Reads one reply, multi-line ones included, within ten seconds.
    int reply() {
        while (true) {
            auto end = pending.find("\r\n");
            if (end == std::string::npos) {
                bool closed = false;
                std::string more = control.receiveSome(10000, closed);
                if (more.empty()) return 0;
                pending += more;
                continue;
            }
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            if (line.size() >= 4 && line[3] == ' ' &&
                std::isdigit(static_cast<unsigned char>(line[0]))) {
                lastText = line;
                return std::atoi(line.substr(0, 3).c_str());
            }
        }
    }

    std::string address;
    TcpClient control;
    int greeting = 0;
    std::string pending;
    std::string lastText;
};

} // namespace kelmot::e2e
