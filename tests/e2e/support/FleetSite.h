#pragma once
// A site of emulated gateways for the tests that drive kelmotctl over many of them.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Emulator.h"
#include "support/SiteGateways.h"
#include "support/TempDir.h"

namespace kelmot::e2e {

// Emulated gateways at base, base + 1, ... on one configuration port, with their state kept
// in files, and kelmotctl pointed at them. `kept` holds state files (MAC to file name to
// text) the gateways start from.
class Site {
public:
    using KeptFiles = std::map<std::string, std::map<std::string, std::string>>;

    Site(const std::string& base, int gateways, const std::vector<std::string>& extra = {},
         const KeptFiles& kept = {})
        : base(base) {
        for (const auto& [mac, files] : kept) {
            std::filesystem::create_directories(state.path(stateDirName(mac)));
            for (const auto& [name, text] : files)
                state.write(stateDirName(mac) + "/" + name, text);
        }
        emulator = startSite(base, gateways, state.path(), extra, port);
    }

    bool ok() const { return emulator && emulator->ok(); }
    std::string errors() { return emulator ? emulator->errors() : "no emulator"; }
    std::string address(int number) const { return addressAfter(base, number - 1).toString(); }
    std::string discoveryPort() const {
        return std::to_string(emulator->service("discovery").port);
    }
    std::string path(const std::string& name) const { return scratch.path(name); }

    /// One file of a gateway's kept state ("" when there is none).
    std::string stateFile(const std::string& mac, const std::string& name) const {
        return TempDir::read(state.path(stateDirName(mac) + "/" + name));
    }

    /// Runs kelmotctl COMMAND ARGS --port P --timeout 1; its exit status.
    int kelmotctl(std::vector<std::string> args, std::string& out, std::string& err) const {
        args.insert(args.begin(), KELMOTCTL_PATH);
        args.insert(args.end(), {"--port", std::to_string(port), "--timeout", "1"});
        return runToEnd(args, out, err, Seconds(60));
    }

    /// The configuration port every gateway of the site listens on.
    std::string configPort() const { return std::to_string(port); }

    /// A gateway command with the site's port.
    int gatewayCommand(int number, const std::vector<std::string>& command) const {
        std::vector<std::string> args = {KELMOTCTL_PATH, "--port", std::to_string(port),
                                         address(number)};
        args.insert(args.end(), command.begin(), command.end());
        std::string out, err;
        return runToEnd(args, out, err);
    }

    /// The emulator's "request" lines printed since the last call.
    std::vector<std::string> requests() {
        std::vector<std::string> found;
        std::string line;
        while (emulator->output().readLine(line, Seconds(0.3)))
            if (line.rfind("request ", 0) == 0) found.push_back(line);
        return found;
    }

private:
    std::string base;
    int port = 0;
    TempDir state;
    TempDir scratch;
    std::unique_ptr<Emulator> emulator;
};

} // namespace kelmot::e2e
