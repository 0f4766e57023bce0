/*
 * Builds the emulated gateways from EmulatorOptions and starts every service on one EventLoop in a
 * fixed order: signal pipe, gateways, discovery, configuration, the optional data centre, console
 * and debug broadcasts. run then serves until a signal stops the loop. The gateways vector is
 * shared by the configuration service and the debug texts, and the console serves the first
 * gateway only. Kept state and the console's root folder live under stateDir when it is given,
 * reached through stateTop, which is opened once.
 */
#include "Emulator.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Report.h"

namespace gwemu {
namespace {

// A signal handler cannot reach the Emulator, so the write end of the pipe is kept here; -1 makes
// the handler write nothing.
int signalWriteFd = -1;

// Turns the signal into one byte on the pipe so onSignal handles it inside the loop; errno is
// restored because write may change it under the interrupted code.
void signalHandler(int number) {
    int saved = errno;
    char byte = static_cast<char>(number);
    if (signalWriteFd >= 0) [[maybe_unused]]
        auto ignored = ::write(signalWriteFd, &byte, 1);
    errno = saved;
}

// Hundreds of gateways need more descriptors than the usual soft limit of 1024.
void raiseDescriptorLimit() {
    // Raises the soft limit to the hard one; a failure is ignored and leaves the limit as it was.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::string kernelFor(const EmulatorOptions& options) {
    // An explicit kernel version wins; otherwise generation 2 gets the older default and any other
    // generation the newer one.
    if (!options.kernelVersion.empty()) return options.kernelVersion;
    return options.generation == 2 ? "2.6.28" : "3.10.108";
}

// Generation 2 kernels are 2.x; anything later has a root file system of its own.
bool isModern(const std::string& kernel) {
    // True unless the text starts with "2.": "2.6.28" is not modern, "3.10.108" is.
    return kernel.rfind("2.", 0) != 0;
}

std::string userImageFor(const std::string& kernel) {
    return std::string("DA7110 user image ") + (isModern(kernel) ? "5.1.0" : "4.2.7") +
           " (kelmot-gwemu)";
}

std::string stateFolderName(const Gateway& gateway) {
    // A MAC text such as "00:11:22:33:44:55" becomes "00-11-22-33-44-55".
    std::string name = gateway.macText();
    for (char& c : name)
        if (c == ':') c = '-';
    return name;
}

} // namespace

Emulator::Emulator(const EmulatorOptions& options) : options(options) {}

Emulator::~Emulator() {
    // The console and configuration service go first, so nothing still uses the folder when the
    // temporary root is emptied and removed.
    console.reset();
    config.reset();
    if (consoleRootIsTemporary && consoleFolder) {
        std::string ignored;
        consoleFolder->clear(ignored);
        ::rmdir(consoleRoot.c_str());
    }
    if (signalPipe[0] >= 0) loop.unwatch(signalPipe[0]);
    // Cleared before the pipe closes, so a late signal cannot write into a closed or reused
    // descriptor.
    signalWriteFd = -1;
    closeFd(signalPipe[0]);
    closeFd(signalPipe[1]);
}

bool Emulator::start(std::string& error) {
    // The descriptor limit is raised for many gateways, and SIGPIPE is then ignored so writes to a
    // closed peer fail with an error instead of ending the process.
    raiseDescriptorLimit();
    ::signal(SIGPIPE, SIG_IGN);
    // The steps stop at the first failure; whatever had started is torn down by the destructor.
    if (!watchSignals(error) || !createGateways(error) || !startDiscovery(error) ||
        !startConfig(error))
        return false;
    if (options.datacentre) {
        datacentre = std::make_unique<DataCentre>(loop);
        if (!datacentre->start(options.datacentreAddress, options.datacentrePorts, error))
            return false;
    }
    if (!startConsole(error) || !startDebug(error)) return false;
    report("ready");
    return true;
}

int Emulator::run() {
    loop.run();
    if (console) console->stop();
    report("stopped");
    return 0;
}

bool Emulator::watchSignals(std::string& error) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return false;
    }
    signalWriteFd = signalPipe[1];
    struct sigaction action {};
    action.sa_handler = signalHandler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupted; because the pipe is nonblocking, a
    // full pipe loses a byte rather than blocking the handler.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGCHLD, &action, nullptr);
    loop.watch(signalPipe[0], POLLIN, [this](short) { onSignal(); });
    return true;
}

void Emulator::onSignal() {
    char numbers[16];
    ssize_t got = ::read(signalPipe[0], numbers, sizeof numbers);
    for (ssize_t i = 0; i < got; ++i) {
        // Only SIGINT, SIGTERM and SIGCHLD are installed, so any byte that is not SIGCHLD stops
        // the loop.
        if (numbers[i] == SIGCHLD) {
            if (console) console->reapChildren();
            continue;
        }
        report(std::string("signal ") + (numbers[i] == SIGINT ? "SIGINT" : "SIGTERM") +
               ", stopping");
        loop.stop();
    }
}

bool Emulator::createGateways(std::string& error) {
    int count = gatewayCount(options);
    for (int i = 0; i < count; ++i) {
        // The first options.gateways take the fixed type and the rest take addedTypes in order:
        // with 3 of them, index 4 takes addedTypes[1]. Each address is baseAddress plus the index.
        std::uint16_t type =
            i < options.gateways
                ? static_cast<std::uint16_t>(kelmot::DeviceType::DA7110)
                : options.addedTypes[static_cast<std::size_t>(i - options.gateways)];
        gateways.push_back(
            std::make_unique<Gateway>(i, macOfGateway(options, i), type,
                                      options.baseAddress + static_cast<std::uint32_t>(i)));
        Gateway& gateway = *gateways.back();
        std::string kernel = kernelFor(options);
        gateway.setVersions(kernel, userImageFor(kernel));
        // keepState runs first; the package names are then set in every gateway's slots.
        if (!options.stateDir.empty() && !keepState(gateway, error)) return false;
        for (const auto& [slot, name] : options.packageNames)
            gateway.config().packages[slot] = PackageSlot{true, name, "", true};
    }
    // Each fault goes to every gateway with its MAC; a MAC that matches none fails the start.
    for (const FaultSpec& fault : options.faults) {
        bool found = false;
        for (auto& gateway : gateways) {
            if (gateway->mac() != fault.mac) continue;
            gateway->setFault(fault);
            found = true;
        }
        if (!found) {
            error = "--fault names " + fault.mac.toString() + ", which no gateway has";
            return false;
        }
    }
    for (const RawAnswer& answer : options.rawAnswers) {
        bool found = false;
        for (auto& gateway : gateways) {
            if (gateway->mac() != answer.mac) continue;
            gateway->setRawAnswer(answer.item, answer.bytes);
            found = true;
        }
        if (!found) {
            error = "--raw-answer names " + answer.mac.toString() + ", which no gateway has";
            return false;
        }
    }
    return true;
}

bool Emulator::startDiscovery(std::string& error) {
    std::vector<kelmot::GatewayAnnouncement> announcements;
    for (const auto& gateway : gateways)
        announcements.push_back(gateway->announcement());
    discovery = std::make_unique<DiscoveryService>(loop, std::move(announcements),
                                                   options.answerTwice, options.allowNonLoopback);
    if (!discovery->start(options.discovery, error)) return false;
    report("listening discovery " + discovery->boundAt().toString());
    return true;
}

bool Emulator::startConfig(std::string& error) {
    config = std::make_unique<ConfigService>(loop, gateways);
    config->setAnswerDelay(options.answerDelayMs);
    // Converts MiB to bytes in 64 bits: 64 gives 67108864, and a large count cannot overflow an
    // int.
    config->setRequestBudget(static_cast<std::int64_t>(options.requestMemoryMiB) * 1024 * 1024);
    return config->start(options.configPort, error);
}

std::string Emulator::debugText(Gateway& gateway) {
    // debugSerial is shared, so message numbers rise across all gateways rather than per gateway.
    ++debugSerial;
    return gateway.macText() + " uptime " + std::to_string(gateway.uptimeSeconds()) +
           " s: message " + std::to_string(debugSerial) + ", modem idle, " +
           std::to_string(gateway.index() % 4) + " applications running";
}

bool Emulator::startDebug(std::string& error) {
    // A zero or negative interval turns the broadcasts off.
    if (options.debugInterval <= 0) return true;
    std::vector<DebugBroadcaster::Sender> senders;
    for (auto& gateway : gateways) {
        Gateway* g = gateway.get();
        // Each gateway is owned by a unique_ptr, so the raw pointer stays valid while the vector
        // keeps it.
        senders.push_back({g->address(), [this, g] { return debugText(*g); }});
    }
    debug = std::make_unique<DebugBroadcaster>(loop, std::move(senders), options.debugTo,
                                               options.debugInterval, options.debugGarbled);
    if (!debug->start(error)) return false;
    report("debug-to " + options.debugTo.toString());
    return true;
}

bool Emulator::keepState(Gateway& gateway, std::string& error) {
    // stateTop is opened on first need and reused for every gateway and for the console root.
    if (!stateTop.isOpen() && !ConfinedFolder::openTop(options.stateDir, stateTop, error))
        return false;
    std::string problem;
    if (gateway.keepStateIn(stateTop, stateFolderName(gateway), problem)) return true;
    error = "cannot keep the state of " + gateway.macText() + ": " + problem;
    return false;
}

bool Emulator::prepareConsoleRoot(std::string& error) {
    std::error_code failure;
    consoleFolder = std::make_shared<ConfinedFolder>();
    if (!options.stateDir.empty()) {
        if (!stateTop.isOpen() && !ConfinedFolder::openTop(options.stateDir, stateTop, error))
            return false;
        consoleRoot = (std::filesystem::path(options.stateDir) / "console-root").string();
        if (!stateTop.folder("console-root", true, *consoleFolder, error)) return false;
    } else {
        // Without stateDir the root is a fresh temporary directory, marked for removal when the
        // Emulator is destroyed.
        std::string pattern =
            (std::filesystem::temp_directory_path(failure) / "kelmot-gwemu-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            error =
                std::string("cannot create a directory for the RAM disk: ") + std::strerror(errno);
            return false;
        }
        consoleRoot = pattern;
        consoleRootIsTemporary = true;
        if (!ConfinedFolder::openTop(consoleRoot, *consoleFolder, error)) return false;
    }
    ConfinedFolder ramdisk;
    // Either way the start fails unless a "ramdisk" folder can be had inside the root.
    return consoleFolder->folder("ramdisk", true, ramdisk, error);
}

bool Emulator::startConsole(std::string& error) {
    if (!options.console) return true;
    if (gateways.empty()) {
        error = "--console needs at least one gateway";
        return false;
    }
    if (!prepareConsoleRoot(error)) return false;
    Gateway* first = gateways.front().get();
    SerialConsoleSettings settings;
    settings.identity.mac = first->macText();
    settings.identity.address = addressText(first->address());
    settings.identity.kernelVersion = first->kernel();
    // Only kernels past 2.x get a root file system version; generation 2 leaves it empty, as
    // ConsoleIdentity expects.
    settings.identity.rootVersion = isModern(first->kernel()) ? "3.4.2" : "";
    settings.identity.userVersion = first->userImage();
    settings.identity.rootDir = consoleRoot;
    settings.identity.root = consoleFolder;
    settings.ftpAddress = first->address();
    settings.ftpPort = options.ftpPort;
    settings.ftpPassword = options.ftpPassword;
    settings.delayScale = options.consoleDelayScale;
    // A reboot from the console restarts the first gateway.
    settings.onReboot = [first] { first->reboot(); };
    console = std::make_unique<SerialConsole>(loop, settings);
    std::string path;
    if (!console->start(path, error)) return false;
    report("console " + path);
    return true;
}

} // namespace gwemu
