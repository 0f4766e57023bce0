#include "update/UpdateSequences.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "settings/SettingKeys.h"

namespace kelmot {
namespace {

constexpr std::size_t bulkReadBytes = 4095;
constexpr std::int64_t responsiveAfterMs = 120 * 1000;
constexpr int bootLimitSeconds = 30;
constexpr char ramDisk[] = "/ramdisk/";
constexpr char ftpUser[] = "root";

std::string fileName(const std::string& localPath) {
    const std::size_t slash = localPath.find_last_of('/');
    return slash == std::string::npos ? localPath : localPath.substr(slash + 1);
}

bool isSafeNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '+' || c == '-';
}

} // namespace

UpdateSequences::UpdateSequences(SerialXVR& port, UpdateLogSink& log,
                                 const SettingsReader& settings, ImageUploader& uploader,
                                 Sleeper& sleeper, const MonotonicClock& elapsed,
                                 const Clock& wallClock)
    : port(port), log(log), settings(settings), uploader(uploader),
      steps(&port, log, sleeper, elapsed, wallClock) {}

std::string UpdateSequences::remotePath(const std::string& localPath) {
    return ramDisk + fileName(localPath);
}

bool UpdateSequences::isConsoleSafeName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!isSafeNameChar(c)) return false;
    return true;
}

std::string UpdateSequences::readSetting(const char* key) const {
    return settings.readString(key, "");
}

bool UpdateSequences::runAction(UpdateAction action) {
    const std::string portName = readSetting(setting::UPDATE_SERIAL_PORT_DEVICE);
    port.setPortName(portName);
    port.setBaudRate(BaudRate::Baud19200);
    if (!port.open()) {
        showPortError(portName);
        return false;
    }
    const bool ranThrough = runSteps(action);
    port.close();
    return ranThrough;
}

bool UpdateSequences::runSteps(UpdateAction action) {
    switch (action) {
    case UpdateAction::CheckStatus:
        checkStatus();
        return true;
    case UpdateAction::UpdateKernel:
        return updateKernel();
    case UpdateAction::UpdateUser:
        return updateUser();
    case UpdateAction::UpdateAll:
        return updateAll();
    }
    return false;
}

void UpdateSequences::showPortError(const std::string& portName) {
    log.showMessage("Error", "Failed to open serial port \"" +
                                 (portName.empty() ? std::string("No Port Set") : portName) +
                                 "\". Make sure the hardware exists and is not in use by "
                                 "another application.");
}

void UpdateSequences::checkStatus() {
    VersionNumbers version;
    steps.checkKernelVersion(version);
    if (version.major > 2) steps.checkRootVersion(version);
    steps.checkUserVersion();
    steps.setGatewayDateTime(version.major);
}

bool UpdateSequences::refuseGeneration(const VersionNumbers& version) {
    if (version.major <= 3) return false;
    log.append("    Unexpected kernel version: " + version.toString() + "\n");
    return true;
}

bool UpdateSequences::flashPart(const char* heading, const char* logTitle, const char* pathKey,
                                const Ipv4Address& gateway) {
    log.append(heading);
    const std::string path = readSetting(pathKey);
    log.logInfo(std::string(logTitle) + " (" + path + ")");
    log.repaint();
    return flashImage("upkernel", path, gateway);
}

bool UpdateSequences::updateKernel() {
    VersionNumbers version;
    Ipv4Address gateway;
    if (!steps.prepareForUpdate(version, gateway)) return false;
    if (refuseGeneration(version)) return false;

    std::string finalCommand;
    if (version.major == 3) {
        if (!flashPart("Updating kernel partition...\n", "Updating kernel", setting::KERNEL3_PATH,
                       gateway))
            return false;
        // The new kernel boots; the gateway may come back with another address.
        steps.waitForBoot(bootLimitSeconds);
        if (!steps.prepareForUpdate(version, gateway)) return false;
        if (!flashPart("Updating root partition...\n", "Updating root image", setting::ROOT3_PATH,
                       gateway))
            return false;
        finalCommand = "stdef";
    } else {
        if (!flashPart("Updating kernel partition...\n", "Updating kernel", setting::KERNEL2_PATH,
                       gateway))
            return false;
        finalCommand = "/bin/reboot";
    }
    steps.sendConsoleCommand(finalCommand);
    log.append("Update complete. Device will reboot...\n");
    return true;
}

bool UpdateSequences::updateUser() {
    VersionNumbers version;
    Ipv4Address gateway;
    if (!steps.prepareForUpdate(version, gateway)) return false;
    if (refuseGeneration(version)) return false;
    steps.setGatewayDateTime(version.major);

    log.append("Updating user partition...\n");
    const bool v3 = version.major == 3;
    const std::string path = readSetting(v3 ? setting::USER3_PATH : setting::USER2_PATH);
    log.logInfo("Updating user image (" + path + ")");
    const bool written = v3 ? extractImage(path, gateway) : flashImage("bf", path, gateway);
    if (!written) return false;

    steps.sendConsoleCommand("/bin/reboot");
    log.append("Update complete. Attempting to reboot device.\n");
    log.append("If device does not reboot please power cycle it.\n");
    return true;
}

bool UpdateSequences::updateAll() {
    updateKernel();
    steps.waitForBoot(bootLimitSeconds);
    return updateUser();
}

bool UpdateSequences::upload(const std::string& localPath, const Ipv4Address& gateway,
                             const std::string& remote) {
    std::ifstream file;
    std::error_code error;
    // Only a regular file has an end; a device or a directory must not be "uploaded".
    if (std::filesystem::is_regular_file(localPath, error)) file.open(localPath, std::ios::binary);
    if (!file.is_open()) {
        steps.show("Could not open file " + localPath + "\n");
        return false;
    }
    // The name is typed into a root shell: blanks or shell characters would run commands.
    const std::string name = fileName(localPath);
    if (!isConsoleSafeName(name)) {
        steps.show("    Unsafe file name for the gateway console: " + name + "\n");
        return false;
    }

    const std::string host = gateway.toString();
    long ftpPort = settings.readNumber(setting::UPDATE_FTP_PORT, setting::UPDATE_FTP_PORT_DEFAULT);
    if (ftpPort < 1 || ftpPort > 65535) ftpPort = setting::UPDATE_FTP_PORT_DEFAULT;
    const std::string password =
        settings.readString(setting::UPDATE_FTP_PASSWORD, setting::UPDATE_FTP_PASSWORD_DEFAULT);
    if (!uploader.connect(host, static_cast<std::uint16_t>(ftpPort), ftpUser, password)) {
        steps.show("Error: Could not establish FTP connection to host at " + host + "\n");
        return false;
    }
    // A text-mode or cut-short transfer would be flashed as a corrupt image: stop here,
    // and leave no part of it on the RAM disk.
    if (!uploader.setBinary() || !uploader.upload(remote, file)) {
        uploader.remove(remote);
        uploader.close();
        steps.show("Error: Could not copy file to " + remote + " on host at " + host + "\n");
        return false;
    }
    steps.show("    File copied\n");
    steps.readAnswer(bulkReadBytes);
    return true;
}

bool UpdateSequences::awaitCompletion(std::string_view marker) {
    const std::int64_t start = steps.elapsedMs();
    for (;;) {
        const ConsoleAnswer answer = steps.readAnswer(bulkReadBytes);
        if (answer.result < 0 || answer.contains(marker)) return true;
        if (steps.elapsedMs() - start <= responsiveAfterMs) continue;
        log.logInfo("Waiting too long. Checking if gateway is responsive");
        steps.sendConsoleCommand("ls");
        const ConsoleAnswer probe = steps.readAnswer(bulkReadBytes);
        if (probe.result < 1) return false;
        // Output that was on its way when "ls" went out is in this answer; losing a
        // completion here would keep us waiting for ever.
        if (probe.contains(marker)) return true;
    }
}

bool UpdateSequences::finishWrite(bool completed, const char* doneText, const std::string& remote) {
    if (!completed) {
        uploader.close();
        log.showMessage("Reboot Gatway", "The gateway is unresponsive. We are unsure if the update "
                                         "worked. Power cycle the gateway and try again");
        return false;
    }
    steps.show(doneText);
    uploader.remove(remote);
    uploader.close();
    return true;
}

bool UpdateSequences::flashImage(const std::string& command, const std::string& localPath,
                                 const Ipv4Address& gateway) {
    const std::string remote = remotePath(localPath);
    if (!upload(localPath, gateway, remote)) return false;
    steps.show("    Writing flash image. Please wait.\n");
    steps.sendConsoleCommand(command + " " + remote);
    steps.readAnswer(bulkReadBytes);
    steps.readAnswer(bulkReadBytes);
    steps.sendConsoleCommand("y"); // the flash tool asks before it writes
    return finishWrite(awaitCompletion("OK. Please"),
                       "    Flash write complete. Cleaning up files.\n", remote);
}

bool UpdateSequences::extractImage(const std::string& localPath, const Ipv4Address& gateway) {
    const std::string remote = remotePath(localPath);
    if (!upload(localPath, gateway, remote)) return false;
    steps.show("    Decompressing directory structure. Please wait.\n");
    steps.sendConsoleCommand("cd /");
    const std::string unpack = "tar -xf  " + remote;
    steps.sendConsoleCommand(unpack);
    steps.readAnswer(unpack.size() + 2);
    return finishWrite(awaitCompletion("#"), "    Directory update complete. Cleaning up files.\n",
                       remote);
}

} // namespace kelmot
