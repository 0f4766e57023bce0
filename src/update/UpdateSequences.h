#pragma once
// The firmware update's actions: Check Status, and the kernel, root and user image
// updates that upload an image by FTP and have the gateway flash or unpack it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ValueTypes.h"
#include "platform/Clock.h"
#include "platform/MonotonicClock.h"
#include "platform/Sleeper.h"
#include "settings/SettingsReader.h"
#include "update/ImageUploader.h"
#include "update/SequenceControl.h"
#include "update/SerialXVR.h"
#include "update/SettingsSnapshot.h"
#include "update/UpdateConsole.h"
#include "update/UpdateLogSink.h"
#include "update/UpdatePlan.h"

namespace kelmot {

/// How a run of an action ended.
enum class UpdateOutcome { Completed, Failed, Cancelled };

/// Runs the update's actions on a gateway's console. Settings are read afresh at each use;
/// nothing is kept between actions. A step that fails ends the action with a log line that
/// names it; a stop requested through the control ends it at the next safe point, which
/// never lies inside an image write.
class UpdateSequences {
public:
    UpdateSequences(SerialXVR& port, UpdateLogSink& log, const SettingsReader& settings,
                    ImageUploader& uploader, Sleeper& sleeper = systemSleeper(),
                    const MonotonicClock& elapsed = systemMonotonicClock(),
                    const Clock& wallClock = currentClock());

    /// Lets `control` stop the actions (null: nothing stops them); it must outlive them.
    void setControl(SequenceControl* control);

    /// Opens the port named by the settings at 19200 bit/s (or shows the port error), runs
    /// the action and closes the port; true when the action ran through.
    bool runAction(UpdateAction action);
    /// The same, telling a cancel from a failure.
    UpdateOutcome run(UpdateAction action);
    /// How the last action ended.
    UpdateOutcome outcome() const { return lastOutcome; }

    /// Kernel, root (V3 only) and user versions, then the gateway's clock.
    bool checkStatus();
    /// Flashes the kernel (and on V3 the root image) and reboots; true when it ran through.
    bool updateKernel();
    /// Writes the user image (V2 flash, V3 archive) and reboots; true when it ran through.
    bool updateUser();
    /// The kernel update, a boot wait, then the user update.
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
    /// What is wrong with an image file for an upload ("" when nothing): not set, not a
    /// readable regular file, or a name the console cannot take.
    static std::string imageProblem(const std::string& localPath);
    /// Every setting the actions read, copied from `store`.
    static SettingsSnapshot snapshotSettings(const SettingsReader& store);

private:
    bool runSteps(UpdateAction action);
    void showPortError(const std::string& portName);

    void begin(UpdateAction action);
    bool enter(UpdateStep step);
    bool finish(bool ranThrough);
    void learnGeneration(long major);
    bool stopping() const { return control && control->stopping(); }

    bool checkImages();
    std::vector<std::string> imageProblems(Generation generation) const;
    void refuseImages(const std::vector<std::string>& problems, const std::string& where);
    bool prepareGateway(VersionNumbers& version, Ipv4Address& gateway);
    bool acceptGeneration(const VersionNumbers& version);
    bool kernelPart();
    bool userPart();
    bool flashPart(UpdateStep step, const char* heading, const char* logTitle, const char* pathKey,
                   const Ipv4Address& gateway);

    bool upload(const std::string& localPath, const Ipv4Address& gateway,
                const std::string& remote);
    bool abandonUpload(const std::string& remote);
    bool awaitCompletion(std::string_view marker);
    bool finishWrite(bool completed, const char* doneText, const std::string& remote);
    std::string readSetting(const char* key) const;

    SerialXVR& port;
    UpdateLogSink& log;
    const SettingsReader& settings;
    ImageUploader& uploader;
    UpdateConsole steps;
    SequenceControl* control = nullptr;

    UpdatePlan plan{UpdateAction::CheckStatus};
    int position = 0;                     ///< the step running (from 1), 0 before the first
    bool cancelledOnEntry = false;        ///< the stop came between steps, not within one
    std::optional<UpdateStep> failedStep; ///< when it is not the running one
    std::string pendingMessage;           ///< shown after the action's last log line
    UpdateOutcome lastOutcome = UpdateOutcome::Completed;
};

} // namespace kelmot
