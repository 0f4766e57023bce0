#pragma once
// The firmware update's actions: Check Status, and the kernel, root and user image
// updates that upload an image by FTP and have the gateway flash or unpack it.

#include <string>
#include <string_view>

#include "model/ValueTypes.h"
#include "platform/Clock.h"
#include "platform/MonotonicClock.h"
#include "platform/Sleeper.h"
#include "settings/SettingsReader.h"
#include "update/ImageUploader.h"
#include "update/SerialXVR.h"
#include "update/UpdateConsole.h"
#include "update/UpdateLogSink.h"

namespace kelmot {

/// The buttons of the update dialog.
enum class UpdateAction { CheckStatus, UpdateKernel, UpdateUser, UpdateAll };

/// Runs the update's actions on a gateway's console. Settings are read afresh at each use;
/// nothing is kept between actions.
class UpdateSequences {
public:
    UpdateSequences(SerialXVR& port, UpdateLogSink& log, const SettingsReader& settings,
                    ImageUploader& uploader, Sleeper& sleeper = systemSleeper(),
                    const MonotonicClock& elapsed = systemMonotonicClock(),
                    const Clock& wallClock = currentClock());

    /// Opens the port named by the settings at 19200 bit/s (or shows the port error), runs
    /// the action and closes the port; false when the port failed or the action stopped.
    bool runAction(UpdateAction action);

    /// Kernel, root (V3 only) and user versions, then the gateway's clock; never stops early.
    void checkStatus();
    /// Flashes the kernel (and on V3 the root image) and reboots; true when it ran through.
    bool updateKernel();
    /// Writes the user image (V2 flash, V3 archive) and reboots; true when it ran through.
    bool updateUser();
    /// The kernel update, a boot wait whatever its result, then the user update's result.
    bool updateAll();

    /// Uploads the file and has the gateway write it with `command` ("upkernel", "bf");
    /// true when the gateway reported the flash write complete.
    bool flashImage(const std::string& command, const std::string& localPath,
                    const Ipv4Address& gateway);
    /// Uploads the archive and has the gateway unpack it at "/"; true when the shell prompt
    /// came back.
    bool extractImage(const std::string& localPath, const Ipv4Address& gateway);

    UpdateConsole& console() { return steps; }

    /// Where a local file goes on the gateway: "/ramdisk/" and its name without directories.
    static std::string remotePath(const std::string& localPath);
    /// A name that can be typed into the gateway's shell as it is: not empty, and only
    /// letters, digits, ".", "_", "+" and "-".
    static bool isConsoleSafeName(const std::string& name);

private:
    bool runSteps(UpdateAction action);
    void showPortError(const std::string& portName);
    bool refuseGeneration(const VersionNumbers& version);
    bool flashPart(const char* heading, const char* logTitle, const char* pathKey,
                   const Ipv4Address& gateway);
    bool upload(const std::string& localPath, const Ipv4Address& gateway,
                const std::string& remote);
    bool awaitCompletion(std::string_view marker);
    bool finishWrite(bool completed, const char* doneText, const std::string& remote);
    std::string readSetting(const char* key) const;

    SerialXVR& port;
    UpdateLogSink& log;
    const SettingsReader& settings;
    ImageUploader& uploader;
    UpdateConsole steps;
};

} // namespace kelmot
