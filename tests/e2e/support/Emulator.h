#pragma once
// kelmot-gwemu started for one test: waits for "ready" and keeps what it bound.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace kelmot::e2e {

/// One "listening SERVICE ADDRESS:PORT [MAC]" line.
struct Bound {
    std::string address;
    int port = 0;
    std::string mac;
};

class Emulator {
public:
    /// Starts the emulator with `args`, through `launcher` when one is given (say, a
    /// command that runs it in a network namespace); check ok() before use.
    explicit Emulator(const std::vector<std::string>& args,
                      const std::vector<std::string>& launcher = {}) {
        std::vector<std::string> argv = launcher;
        argv.push_back(KELMOT_GWEMU_PATH);
        argv.insert(argv.end(), args.begin(), args.end());
        process = std::make_unique<ChildProcess>(argv);
        std::string line;
        while (process->readLine(line, Seconds(10))) {
            if (line == "ready") {
                ready = true;
                break;
            }
            std::istringstream words(line);
            std::string kind, service, endpoint;
            words >> kind >> service;
            if (kind == "console") consolePath = service;
            if (kind != "listening") continue;
            words >> endpoint;
            Bound bound;
            auto colon = endpoint.rfind(':');
            bound.address = endpoint.substr(0, colon);
            bound.port = std::stoi(endpoint.substr(colon + 1));
            words >> bound.mac;
            services[service].push_back(bound);
        }
    }

    bool ok() const { return ready; }
    ChildProcess& output() { return *process; }
    std::string errors() { return process->err(); }

    /// The n-th bound endpoint of a service (in the order printed).
    Bound service(const std::string& name, std::size_t n = 0) const {
        auto found = services.find(name);
        if (found == services.end() || n >= found->second.size()) return Bound{};
        return found->second[n];
    }
    std::size_t count(const std::string& name) const {
        auto found = services.find(name);
        return found == services.end() ? 0 : found->second.size();
    }
    const std::string& console() const { return consolePath; }

    int stop() { return process->stop(); }

private:
    std::unique_ptr<ChildProcess> process;
    std::map<std::string, std::vector<Bound>> services;
    std::string consolePath;
    bool ready = false;
};

} // namespace kelmot::e2e
