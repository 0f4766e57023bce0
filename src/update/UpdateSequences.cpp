/*
 * Runs the update dialog's actions over the gateway's serial console. run opens the port,
 * dispatches to one action and then closes the port. Each action calls begin, moves through its
 * steps with enter and ends in finish, which turns the result into lastOutcome and a log line. The
 * plan starts for an unknown generation and is replaced once the kernel version is read. An image
 * write uploads the file by FTP to the RAM disk, types a flash or tar command, and holds any stop
 * with a WriteGuard until the gateway reports the write done.
 */
#include "update/UpdateSequences.h"

#include <cstdint>
#include <istream>

#include "platform/FileReadBuffer.h"
#include "platform/FileSystem.h"
#include "platform/RegularFile.h"
#include "settings/SettingKeys.h"

namespace kelmot {
namespace {

// Byte count asked of each console read that drains output or waits for long output.
constexpr std::size_t bulkReadBytes = 4095;
// Time a write may stay silent before the gateway is probed with "ls".
constexpr std::int64_t responsiveAfterMs = 120 * 1000;
// Seconds handed to waitForBoot after each reboot inside an action.
constexpr int bootLimitSeconds = 30;
constexpr char ramDisk[] = "/ramdisk/";
// User name for the FTP login; the password comes from the settings.
constexpr char ftpUser[] = "root";

// The path's last part by the host's own rules: on Windows a backslash separates folders too,
// and C:\images\k.bin must go to the gateway as "k.bin", not be refused whole.
std::string fileName(const std::string& localPath) {
    return fileNameOf(localPath);
}

// An allow list, so any character not listed is refused, including blanks, quotes, slashes and
// non-ASCII bytes.
bool isSafeNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '+' || c == '-';
}

// Only a regular file has an end; a device or a directory must not be "uploaded".
bool opensAsRegularFile(const std::string& localPath, FileReadBuffer& file) {
    // The open file stays in the caller's buffer, so upload streams from the same object it
    // checked.
    file.adopt(openRegularFile(localPath));
    return file.isOpen();
}

// Every line gets its own newline, the last one too; an empty list gives an empty string.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

// The console gets the port by address and shares the log, sleeper and clocks; nothing is sent to
// the port here.
UpdateSequences::UpdateSequences(SerialXVR& port, UpdateLogSink& log,
                                 const SettingsReader& settings, ImageUploader& uploader,
                                 Sleeper& sleeper, const MonotonicClock& elapsed,
                                 const Clock& wallClock)
    : port(port), log(log), settings(settings), uploader(uploader),
      steps(&port, log, sleeper, elapsed, wallClock) {}

void UpdateSequences::setControl(SequenceControl* stopControl) {
    control = stopControl;
    // The console gets the control's token so its reads can return at once on a stop; a null
    // control clears it.
    steps.setCancelToken(control ? &control->token() : nullptr);
}

std::string UpdateSequences::remotePath(const std::string& localPath) {
    // Example: a setting of /images/k.bin is sent as /ramdisk/k.bin.
    return ramDisk + fileName(localPath);
}

bool UpdateSequences::isConsoleSafeName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!isSafeNameChar(c)) return false;
    return true;
}

std::string UpdateSequences::imageProblem(const std::string& localPath) {
    // The checks run in order, and the first problem found is the one reported.
    if (localPath.empty()) return "no file is set";
    FileReadBuffer file;
    if (!opensAsRegularFile(localPath, file)) return "Could not open file " + localPath;
    // The name is typed into a root shell: blanks or shell characters would run commands.
    const std::string name = fileName(localPath);
    if (!isConsoleSafeName(name)) return "Unsafe file name for the gateway console: " + name;
    return {};
}

SettingsSnapshot UpdateSequences::snapshotSettings(const SettingsReader& store) {
    // The first list holds text settings, the second the numeric FTP port.
    return SettingsSnapshot::take(store,
                                  {setting::UPDATE_SERIAL_PORT_DEVICE, setting::KERNEL2_PATH,
                                   setting::USER2_PATH, setting::KERNEL3_PATH, setting::ROOT3_PATH,
                                   setting::USER3_PATH, setting::UPDATE_FTP_PASSWORD},
                                  {setting::UPDATE_FTP_PORT});
}

std::string UpdateSequences::readSetting(const char* key) const {
    // A missing setting reads as an empty string, which imageProblem reports as no file set.
    return settings.readString(key, "");
}

bool UpdateSequences::runAction(UpdateAction action) {
    return run(action) == UpdateOutcome::Completed;
}

// A port that fails to open ends the run as Failed with no step run; otherwise the outcome is
// whatever finish stored.
UpdateOutcome UpdateSequences::run(UpdateAction action) {
    const std::string portName = readSetting(setting::UPDATE_SERIAL_PORT_DEVICE);
    port.setPortName(portName);
    port.setBaudRate(BaudRate::Baud19200);
    if (!port.open()) {
        showPortError(portName);
        lastOutcome = UpdateOutcome::Failed;
        return lastOutcome;
    }
    // The returned bool is not needed, because finish has already set lastOutcome.
    runSteps(action);
    port.close();
    return lastOutcome;
}

bool UpdateSequences::runSteps(UpdateAction action) {
    switch (action) {
    case UpdateAction::CheckStatus:
        return checkStatus();
    case UpdateAction::UpdateKernel:
        return updateKernel();
    case UpdateAction::UpdateUser:
        return updateUser();
    case UpdateAction::UpdateAll:
        return updateAll();
    }
    // Only a value outside the enum gets here; no step runs and lastOutcome keeps its earlier
    // value.
    return false;
}

void UpdateSequences::showPortError(const std::string& portName) {
    log.showMessage("Error", "Failed to open serial port \"" +
                                 (portName.empty() ? std::string("No Port Set") : portName) +
                                 "\". Make sure the hardware exists and is not in use by "
                                 "another application.");
}

void UpdateSequences::begin(UpdateAction action) {
    // The plan is made for an unknown generation, so progress first counts the longer V3 course.
    plan = UpdatePlan(action);
    position = 0;
    cancelledOnEntry = false;
    failedStep.reset();
    pendingMessage.clear();
}

// The position jumps to the step's next occurrence after the current position, or else moves on by
// one. Example: in a V3 UpdateAll, entering ReadKernelVersion right after WaitForBoot at 6 lands
// on 7, not on 2. On a stop the position still advances, so finish names the step that was about
// to run.
bool UpdateSequences::enter(UpdateStep step) {
    const int found = plan.find(step, position);
    const int next = found != 0 ? found : position + 1;
    if (stopping()) {
        cancelledOnEntry = true;
        position = next;
        return false;
    }
    position = next;
    log.progress(position, plan.size(), UpdatePlan::stepName(step));
    return true;
}

void UpdateSequences::learnGeneration(long major) {
    // Only the first version read in an action sets the generation; later reads in the same action
    // keep it.
    if (plan.generation() != Generation::Unknown) return;
    const int planned = plan.size();
    plan = UpdatePlan(plan.action(), UpdatePlan::generationOf(major));
    // The plans of both generations agree up to the version read, so the running step
    // keeps its place; only the count may change.
    if (plan.size() != planned && position >= 1 && position <= plan.size())
        log.progress(position, plan.size(), UpdatePlan::stepName(plan.at(position)));
}

// Ends the action with one of three outcomes. Example of a cancel line: "Update Kernel cancelled
// before step 3 of 11 (Get an address by DHCP)." A step that fails while a stop is requested
// counts as a cancel, because stopping is checked before the failure branch.
bool UpdateSequences::finish(bool ranThrough) {
    const std::string action = UpdatePlan::actionName(plan.action());
    const std::string of = std::to_string(position) + " of " + std::to_string(plan.size());
    const char* stepName =
        position >= 1 && position <= plan.size() ? UpdatePlan::stepName(plan.at(position)) : "";
    if (ranThrough) {
        lastOutcome = UpdateOutcome::Completed;
    } else if (stopping()) {
        lastOutcome = UpdateOutcome::Cancelled;
        log.append(action + " cancelled " + (cancelledOnEntry ? "before" : "during") + " step " +
                   of + " (" + stepName + ").\n");
    } else {
        lastOutcome = UpdateOutcome::Failed;
        // failedStep names the image check when acceptGeneration refused the images during the
        // kernel version step.
        const char* failed = failedStep ? UpdatePlan::stepName(*failedStep) : stepName;
        log.append(action + " stopped: step \"" + failed + "\" failed.\n");
    }
    log.repaint();
    // Shown last, so the log line above is already on screen when the dialog appears.
    if (!pendingMessage.empty()) log.showMessage("Error", pendingMessage);
    return ranThrough;
}

bool UpdateSequences::checkStatus() {
    begin(UpdateAction::CheckStatus);
    VersionNumbers version;
    // When the kernel read fails, version is never used, because every later step is skipped.
    bool ok = enter(UpdateStep::ReadKernelVersion) && steps.checkKernelVersion(version);
    if (ok) learnGeneration(version.major);
    // The root version is read only for a major above 2; a V2 plan has no ReadRootVersion step to
    // enter.
    if (ok && version.major > 2)
        ok = enter(UpdateStep::ReadRootVersion) && steps.checkRootVersion(version);
    ok = ok && enter(UpdateStep::ReadUserVersion) && steps.checkUserVersion();
    ok = ok && enter(UpdateStep::SetDateTime);
    // Its result is not used: the action ends as completed unless a stop came in meanwhile.
    if (ok) steps.setGatewayDateTime(version.major);
    return finish(ok && !stopping());
}

bool UpdateSequences::updateKernel() {
    begin(UpdateAction::UpdateKernel);
    // Short-circuits, so a failed image check runs no kernel step.
    return finish(checkImages() && kernelPart());
}

bool UpdateSequences::updateUser() {
    begin(UpdateAction::UpdateUser);
    return finish(checkImages() && userPart());
}

bool UpdateSequences::updateAll() {
    begin(UpdateAction::UpdateAll);
    // A failed kernel update stops here too: a user image on a gateway in an unknown state
    // helps nobody, and the clock must not be set from a failed sequence.
    bool ok = checkImages() && kernelPart() && enter(UpdateStep::WaitForBoot);
    if (ok) {
        // The wait's result is not checked; the next step is the kernel version read at the start
        // of userPart.
        steps.waitForBoot(bootLimitSeconds);
        ok = !stopping() && userPart();
    }
    return finish(ok);
}

std::vector<std::string> UpdateSequences::imageProblems(Generation generation) const {
    std::vector<std::string> problems;
    for (const ImageSetting& image : UpdatePlan::images(plan.action(), generation)) {
        const std::string problem = imageProblem(readSetting(image.key));
        // Each problem carries the image's description, for example "V2 kernel image: no file is
        // set".
        if (!problem.empty()) problems.push_back(std::string(image.description) + ": " + problem);
    }
    return problems;
}

// Logs each problem indented and leaves the dialog text in pendingMessage for finish to show.
// `where` is empty before the generation is known and names it afterwards, for example " on this
// V2 gateway".
void UpdateSequences::refuseImages(const std::vector<std::string>& problems,
                                   const std::string& where) {
    for (const std::string& problem : problems)
        log.append("    " + problem + "\n");
    log.repaint();
    pendingMessage = "The image files for " + std::string(UpdatePlan::actionName(plan.action())) +
                     where + " are not ready:\n\n" + joinLines(problems) +
                     "\nSet them in the System Update settings and try again.";
}

bool UpdateSequences::checkImages() {
    if (!enter(UpdateStep::CheckImages)) return false;
    // The generation is only known once the gateway answered; before anything is typed,
    // at least one generation must have every image this action writes.
    const std::vector<std::string> v2 = imageProblems(Generation::V2);
    const std::vector<std::string> v3 = imageProblems(Generation::V3);
    // Example: UpdateKernel with the V2 kernel set but no V3 kernel or root passes here, and
    // acceptGeneration checks again once the real generation is known. When both generations fail,
    // the V2 problems are listed first.
    if (v2.empty() || v3.empty()) return true;
    std::vector<std::string> all = v2;
    all.insert(all.end(), v3.begin(), v3.end());
    refuseImages(all, "");
    return false;
}

bool UpdateSequences::acceptGeneration(const VersionNumbers& version) {
    // Majors above 3 are refused here, before generationOf could map them to V3.
    if (version.major > 3) {
        log.append("    Unexpected kernel version: " + version.toString() + "\n");
        return false;
    }
    // A generation learned earlier in the action is kept, and its images were checked then, so a
    // second prepare skips the check.
    if (plan.generation() != Generation::Unknown) return true;
    learnGeneration(version.major);
    const std::vector<std::string> problems = imageProblems(plan.generation());
    if (problems.empty()) return true;
    // Recorded so the failure line names the image check, not the kernel version read that is
    // running.
    failedStep = UpdateStep::CheckImages;
    refuseImages(problems, plan.generation() == Generation::V2 ? " on this V2 gateway"
                                                               : " on this V3 gateway");
    return false;
}

bool UpdateSequences::prepareGateway(VersionNumbers& version, Ipv4Address& gateway) {
    // Every enter returns false on a stop, so a stop between steps ends the action here as a
    // cancel.
    if (!enter(UpdateStep::ReadKernelVersion) || !steps.checkKernelVersion(version)) return false;
    // Refused before the gateway is changed in any way: no DHCP, no RAM disk.
    if (!acceptGeneration(version)) return false;
    if (!enter(UpdateStep::GetAddress) || !steps.setNetworkDhcp(gateway)) return false;
    if (!enter(UpdateStep::StartFileService)) return false;
    steps.startFileService();
    // Steps without a result of their own end here when a stop cut them short.
    return !stopping();
}

// The same upkernel command writes the kernel and, on V3, the root image.
bool UpdateSequences::flashPart(UpdateStep step, const char* heading, const char* logTitle,
                                const char* pathKey, const Ipv4Address& gateway) {
    if (!enter(step)) return false;
    log.append(heading);
    const std::string path = readSetting(pathKey);
    log.logInfo(std::string(logTitle) + " (" + path + ")");
    log.repaint();
    return flashImage("upkernel", path, gateway);
}

// Majors of 2 and below take the single-flash V2 branch, and prepareGateway has already refused
// majors above 3. V3 writes the kernel, waits for the reboot, prepares the gateway again and then
// writes the root image.
bool UpdateSequences::kernelPart() {
    VersionNumbers version;
    Ipv4Address gateway;
    if (!prepareGateway(version, gateway)) return false;

    std::string finalCommand;
    if (version.major == 3) {
        if (!flashPart(UpdateStep::WriteKernel, "Updating kernel partition...\n", "Updating kernel",
                       setting::KERNEL3_PATH, gateway))
            return false;
        // The new kernel boots; the gateway may come back with another address.
        if (!enter(UpdateStep::WaitForBoot)) return false;
        steps.waitForBoot(bootLimitSeconds);
        // This second prepare enters the plan's second ReadKernelVersion, and acceptGeneration
        // keeps the generation already learned.
        if (stopping() || !prepareGateway(version, gateway)) return false;
        if (!flashPart(UpdateStep::WriteRoot, "Updating root partition...\n", "Updating root image",
                       setting::ROOT3_PATH, gateway))
            return false;
        finalCommand = "stdef";
    } else {
        if (!flashPart(UpdateStep::WriteKernel, "Updating kernel partition...\n", "Updating kernel",
                       setting::KERNEL2_PATH, gateway))
            return false;
        finalCommand = "/bin/reboot";
    }
    // Whether the restart command was sent decides the result; the reboot itself is not awaited
    // here.
    if (!enter(UpdateStep::Restart) || !steps.sendConsoleCommand(finalCommand)) return false;
    log.append("Update complete. Device will reboot...\n");
    return true;
}

// Sets the gateway's date before the user image is written, then writes it: a V3 archive is
// unpacked, and a V2 image is flashed with bf.
bool UpdateSequences::userPart() {
    VersionNumbers version;
    Ipv4Address gateway;
    if (!prepareGateway(version, gateway)) return false;
    if (!enter(UpdateStep::SetDateTime)) return false;
    // Its result is not checked; only a stop ends the action here.
    steps.setGatewayDateTime(version.major);
    if (stopping()) return false;

    if (!enter(UpdateStep::WriteUser)) return false;
    log.append("Updating user partition...\n");
    const bool v3 = version.major == 3;
    const std::string path = readSetting(v3 ? setting::USER3_PATH : setting::USER2_PATH);
    log.logInfo("Updating user image (" + path + ")");
    const bool written = v3 ? extractImage(path, gateway) : flashImage("bf", path, gateway);
    if (!written) return false;

    if (!enter(UpdateStep::Restart) || !steps.sendConsoleCommand("/bin/reboot")) return false;
    log.append("Update complete. Attempting to reboot device.\n");
    log.append("If device does not reboot please power cycle it.\n");
    return true;
}

// Repeats the file and name checks of checkImages, because the file is opened again for the
// transfer. The remote name comes from remotePath on the same local path.
bool UpdateSequences::upload(const std::string& localPath, const Ipv4Address& gateway,
                             const std::string& remote) {
    FileReadBuffer buffer;
    if (!opensAsRegularFile(localPath, buffer)) {
        steps.show("Could not open file " + localPath + "\n");
        return false;
    }
    const std::string name = fileName(localPath);
    if (!isConsoleSafeName(name)) {
        steps.show("    Unsafe file name for the gateway console: " + name + "\n");
        return false;
    }

    const std::string host = gateway.toString();
    long ftpPort = settings.readNumber(setting::UPDATE_FTP_PORT, setting::UPDATE_FTP_PORT_DEFAULT);
    // Out-of-range ports such as 0 or 70000 fall back to the default, which also keeps the cast to
    // 16 bits from wrapping.
    if (ftpPort < 1 || ftpPort > 65535) ftpPort = setting::UPDATE_FTP_PORT_DEFAULT;
    const std::string password =
        settings.readString(setting::UPDATE_FTP_PASSWORD, setting::UPDATE_FTP_PASSWORD_DEFAULT);
    if (!uploader.connect(host, static_cast<std::uint16_t>(ftpPort), ftpUser, password)) {
        steps.show("Error: Could not establish FTP connection to host at " + host + "\n");
        const std::string why = uploader.connectFailure();
        // The uploader's reason is shown only when it gives one.
        if (!why.empty()) steps.show("    " + why + "\n");
        return false;
    }
    // A text-mode or cut-short transfer would be flashed as a corrupt image: stop here,
    // and leave no part of it on the RAM disk.
    std::istream file(&buffer);
    if (!uploader.setBinary() || !uploader.upload(remote, file)) {
        uploader.remove(remote);
        uploader.close();
        steps.show("Error: Could not copy file to " + remote + " on host at " + host + "\n");
        return false;
    }
    steps.show("    File copied\n");
    // Drains what the console printed meanwhile; the answer is not inspected.
    steps.readAnswer(bulkReadBytes);
    return true;
}

// Always returns false, so callers can return its result directly.
bool UpdateSequences::abandonUpload(const std::string& remote) {
    // Stopped between the copy and the write: nothing reached the flash, and the RAM disk
    // is left as it was found.
    uploader.remove(remote);
    uploader.close();
    return false;
}

bool UpdateSequences::awaitCompletion(std::string_view marker) {
    // start is taken once, so after two minutes every pass without the marker sends another probe.
    const std::int64_t start = steps.elapsedMs();
    for (;;) {
        // The write guard keeps the token quiet here; were it to fire, every read would
        // return at once and this wait would spin instead of waiting.
        if (steps.cancelled()) return false;
        const ConsoleAnswer answer = steps.readAnswer(bulkReadBytes);
        // A read error also ends the wait as done, and the caller then cleans up as it would after
        // a completed write.
        if (answer.result < 0 || answer.contains(marker)) return true;
        if (steps.elapsedMs() - start <= responsiveAfterMs) continue;
        log.logInfo("Waiting too long. Checking if gateway is responsive");
        steps.sendConsoleCommand("ls");
        const ConsoleAnswer probe = steps.readAnswer(bulkReadBytes);
        // A probe that brings back nothing, or an error, means the gateway no longer answers.
        if (probe.result < 1) return false;
        // Output that was on its way when "ls" went out is in this answer; losing a
        // completion here would keep us waiting for ever.
        if (probe.contains(marker)) return true;
    }
}

// On an unresponsive gateway the uploaded file is not removed; only the FTP session is closed
// before the dialog is shown.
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
    // From the command on, the gateway writes its flash: a stop waits until it is done.
    WriteGuard write(control);
    // When the guard does not open, the uploaded file is removed and nothing is typed.
    if (!write.open()) return abandonUpload(remote);
    steps.show("    Writing flash image. Please wait.\n");
    steps.sendConsoleCommand(command + " " + remote);
    // Two reads take up the console's output from the command before the confirmation is sent.
    steps.readAnswer(bulkReadBytes);
    steps.readAnswer(bulkReadBytes);
    steps.sendConsoleCommand("y"); // the flash tool asks before it writes
    return finishWrite(awaitCompletion("OK. Please"),
                       "    Flash write complete. Cleaning up files.\n", remote);
}

bool UpdateSequences::extractImage(const std::string& localPath, const Ipv4Address& gateway) {
    const std::string remote = remotePath(localPath);
    if (!upload(localPath, gateway, remote)) return false;
    // Unpacking writes the user file system: it is held to the end like a flash write.
    WriteGuard write(control);
    if (!write.open()) return abandonUpload(remote);
    steps.show("    Decompressing directory structure. Please wait.\n");
    steps.sendConsoleCommand("cd /");
    const std::string unpack = "tar -xf  " + remote;
    steps.sendConsoleCommand(unpack);
    // Reads the command's length plus two bytes, taking up its echo before the prompt is awaited.
    steps.readAnswer(unpack.size() + 2);
    // The shell prompt "#" coming back marks the end of the unpack.
    return finishWrite(awaitCompletion("#"), "    Directory update complete. Cleaning up files.\n",
                       remote);
}

} // namespace kelmot
