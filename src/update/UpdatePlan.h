#pragma once
// The steps each button of the update dialog goes through, so the dialog can show which
// step of how many is running and the log can name a step that failed.

#include <vector>

namespace kelmot {

/// The buttons of the update dialog.
enum class UpdateAction { CheckStatus, UpdateKernel, UpdateUser, UpdateAll };

/// One step of an action as the progress display names it.
enum class UpdateStep {
    CheckImages,
    ReadKernelVersion,
    ReadRootVersion,
    ReadUserVersion,
    GetAddress,
    StartFileService,
    WriteKernel,
    WriteRoot,
    WriteUser,
    WaitForBoot,
    SetDateTime,
    Restart,
};

/// The gateway generation a plan is for: V2 (kernel major 2 or less), V3 (major 3), or
/// not known yet (before the kernel version was read; planned as the longer V3 course).
enum class Generation { Unknown, V2, V3 };

/// An image setting an action needs: its settings key and how the log calls it.
struct ImageSetting {
    const char* key;
    const char* description;
};

/// The ordered steps of one action on one generation.
class UpdatePlan {
public:
    explicit UpdatePlan(UpdateAction action, Generation generation = Generation::Unknown);

    UpdateAction action() const { return planned; }
    Generation generation() const { return gatewayGeneration; }
    int size() const { return static_cast<int>(steps.size()); }
    UpdateStep at(int position) const { return steps[static_cast<std::size_t>(position - 1)]; }
    /// The position (from 1) of the first `step` after position `after`; 0 when none.
    int find(UpdateStep step, int after) const;

    /// The button's label: "Check Status", "Update Kernel", "Update User", "Update All".
    static const char* actionName(UpdateAction action);
    /// The step's name as the progress display shows it.
    static const char* stepName(UpdateStep step);
    /// The generation of a gateway whose kernel has major number `major` (3 and above: V3).
    static Generation generationOf(long major);
    /// The image settings `action` writes on a gateway of `generation` (V2 or V3), in the
    /// order it writes them.
    static std::vector<ImageSetting> images(UpdateAction action, Generation generation);

private:
    UpdateAction planned;
    Generation gatewayGeneration;
    std::vector<UpdateStep> steps;
};

} // namespace kelmot
