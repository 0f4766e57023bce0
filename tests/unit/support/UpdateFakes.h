#pragma once
// Stand-ins for what the update dialog gives the update's core: the log window, the
// settings store and the FTP client, each recording what it was asked.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <istream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/Sleeper.h"
#include "settings/SettingsReader.h"
#include "update/ImageUploader.h"
#include "update/UpdateLogSink.h"

namespace kelmot::test {

class RecordingLog : public UpdateLogSink {
public:
    void append(std::string_view added) override { text.append(added); }
    void repaint() override { repaints.push_back(text.size()); }
    void logInfo(std::string_view line) override { infos.emplace_back(line); }
    void showMessage(std::string_view caption, std::string_view message) override {
        messages.push_back(std::string(caption) + ": " + std::string(message));
    }

    /// The line was appended and the log repainted right after it.
    bool shownAtOnce(const std::string& line) const {
        const std::size_t at = text.find(line);
        if (at == std::string::npos) return false;
        for (std::size_t position : repaints)
            if (position == at + line.size()) return true;
        return false;
    }
    bool has(const std::string& part) const { return text.find(part) != std::string::npos; }

    std::string text;
    std::vector<std::size_t> repaints; ///< length of the text at each repaint
    std::vector<std::string> infos;
    std::vector<std::string> messages; ///< "caption: text"
};

class MapSettings : public SettingsReader {
public:
    std::string readString(const std::string& key, const std::string& fallback) const override {
        auto found = strings.find(key);
        return found == strings.end() ? fallback : found->second;
    }
    long readNumber(const std::string& key, long fallback) const override {
        auto found = numbers.find(key);
        return found == numbers.end() ? fallback : found->second;
    }

    std::map<std::string, std::string> strings;
    std::map<std::string, long> numbers;
};

class FakeUploader : public ImageUploader {
public:
    bool connect(const std::string& host, std::uint16_t port, const std::string& user,
                 const std::string& password) override {
        calls.push_back("connect " + host + ":" + std::to_string(port) + " " + user);
        passwords.push_back(password);
        return connectWorks;
    }
    bool setBinary() override {
        calls.push_back("binary");
        return binaryWorks;
    }
    bool upload(const std::string& remotePath, std::istream& content) override {
        calls.push_back("upload " + remotePath);
        uploads[remotePath] = std::string(std::istreambuf_iterator<char>(content), {});
        return uploadWorks;
    }
    bool remove(const std::string& remotePath) override {
        calls.push_back("delete " + remotePath);
        return true;
    }
    void close() override { calls.push_back("close"); }

    bool connectWorks = true;
    bool binaryWorks = true;
    bool uploadWorks = true;
    std::vector<std::string> calls;
    std::vector<std::string> passwords;
    std::map<std::string, std::string> uploads; ///< remote path -> bytes received
};

/// Whether Debian's FTP server module is there for the tests that upload images.
inline bool pyftpdlibInstalled() {
    return std::system("/usr/bin/python3 -c 'import pyftpdlib' >/dev/null 2>&1") == 0;
}

/// Sleeps a tenth of every pause, but gives the waits for the gateway's background jobs
/// (dhcpcd, inetd, the boot) 2 s: the emulator's FTP server is a Python process that can
/// take a second to start on a loaded machine.
class ShortPauses : public Sleeper {
public:
    void sleepMs(int milliseconds) override {
        if (milliseconds >= 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        else if (milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(milliseconds * 100));
    }
};

} // namespace kelmot::test
