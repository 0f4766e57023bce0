#pragma once
// The whole emulator: the gateways and every service, started in order, run on one event
// loop and stopped on SIGINT or SIGTERM.

#include <memory>
#include <string>
#include <vector>

#include "ConfigService.h"
#include "DataCentre.h"
#include "DebugBroadcaster.h"
#include "DiscoveryService.h"
#include "EventLoop.h"
#include "Gateway.h"
#include "Options.h"
#include "SerialConsole.h"

namespace gwemu {

class Emulator {
public:
    explicit Emulator(const EmulatorOptions& options);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    /// Builds the gateways and binds every service, reporting each; false with `error`.
    bool start(std::string& error);
    /// Serves until SIGINT or SIGTERM; returns the exit status.
    int run();

private:
    bool createGateways(std::string& error);
    bool startDiscovery(std::string& error);
    bool startConfig(std::string& error);
    bool startDebug(std::string& error);
    bool startConsole(std::string& error);
    bool prepareConsoleRoot(std::string& error);
    bool keepState(Gateway& gateway, std::string& error);
    bool watchSignals(std::string& error);
    void onSignal();
    std::string debugText(Gateway& gateway);

    EmulatorOptions options;
    EventLoop loop;
    std::vector<std::unique_ptr<Gateway>> gateways;
    std::unique_ptr<DiscoveryService> discovery;
    std::unique_ptr<ConfigService> config;
    std::unique_ptr<DebugBroadcaster> debug;
    std::unique_ptr<DataCentre> datacentre;
    std::unique_ptr<SerialConsole> console;
    ConfinedFolder stateTop;
    std::string consoleRoot;
    std::shared_ptr<ConfinedFolder> consoleFolder;
    bool consoleRootIsTemporary = false;
    int signalPipe[2] = {-1, -1};
    std::uint64_t debugSerial = 0;
};

} // namespace gwemu
