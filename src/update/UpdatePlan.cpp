/*
 * Builds the ordered step list for each update action on each gateway generation, and gives
 * display names for actions and steps and the image settings an action writes. planFor joins fixed
 * fragments: the prepare run (kernel version read, DHCP address, file service), then kernelSteps
 * and userSteps. Every generation other than V2 takes the longer V3 course, Unknown included, so a
 * plan made before the version is read can only shrink. Positions handed out by at and find count
 * from 1, and 0 means none.
 */
#include "update/UpdatePlan.h"

#include <algorithm>

#include "settings/SettingKeys.h"

namespace kelmot {
namespace {

using Steps = std::vector<UpdateStep>;

// Appends in order and keeps duplicates, which is how prepare can appear twice in one plan.
void add(Steps& to, const Steps& more) {
    to.insert(to.end(), more.begin(), more.end());
}

const Steps prepare{UpdateStep::ReadKernelVersion, UpdateStep::GetAddress,
                    UpdateStep::StartFileService};

// V2 runs prepare, write kernel and restart, 5 steps. Otherwise the new kernel boots, prepare runs
// again on it and the root image follows, 10 steps.
Steps kernelSteps(Generation generation) {
    Steps steps = prepare;
    if (generation == Generation::V2) {
        add(steps, {UpdateStep::WriteKernel, UpdateStep::Restart});
        return steps;
    }
    add(steps, {UpdateStep::WriteKernel, UpdateStep::WaitForBoot});
    add(steps, prepare);
    add(steps, {UpdateStep::WriteRoot, UpdateStep::Restart});
    return steps;
}

Steps userSteps() {
    Steps steps = prepare;
    add(steps, {UpdateStep::SetDateTime, UpdateStep::WriteUser, UpdateStep::Restart});
    return steps;
}

// Plan sizes, V2 first, then the other generations: CheckStatus 3 or 4, UpdateKernel 6 or 11,
// UpdateUser 7 for both, UpdateAll 13 or 18 (check, kernel, boot wait, user).
Steps planFor(UpdateAction action, Generation generation) {
    Steps steps;
    switch (action) {
    case UpdateAction::CheckStatus:
        steps = {UpdateStep::ReadKernelVersion};
        // Unknown gets the root version read as well, since only V2 leaves it out.
        if (generation != Generation::V2) steps.push_back(UpdateStep::ReadRootVersion);
        add(steps, {UpdateStep::ReadUserVersion, UpdateStep::SetDateTime});
        return steps;
    case UpdateAction::UpdateKernel:
        steps = {UpdateStep::CheckImages};
        add(steps, kernelSteps(generation));
        return steps;
    case UpdateAction::UpdateUser:
        steps = {UpdateStep::CheckImages};
        add(steps, userSteps());
        return steps;
    case UpdateAction::UpdateAll:
        steps = {UpdateStep::CheckImages};
        add(steps, kernelSteps(generation));
        steps.push_back(UpdateStep::WaitForBoot);
        add(steps, userSteps());
        return steps;
    }
    // Reached only by a value outside the enum, which plans no steps.
    return steps;
}

} // namespace

UpdatePlan::UpdatePlan(UpdateAction action, Generation generation)
    : planned(action), gatewayGeneration(generation), steps(planFor(action, generation)) {}

// The search starts at index `after`, which is position after + 1. Example: in a V3 UpdateAll
// plan, ReadKernelVersion sits at positions 2, 7 and 13, and find with after 6 returns 7. A
// negative `after` searches from the start.
int UpdatePlan::find(UpdateStep step, int after) const {
    if (after < 0) after = 0;
    if (after >= size()) return 0;
    const auto found = std::find(steps.begin() + after, steps.end(), step);
    return found == steps.end() ? 0 : static_cast<int>(found - steps.begin()) + 1;
}

const char* UpdatePlan::actionName(UpdateAction action) {
    switch (action) {
    case UpdateAction::CheckStatus:
        return "Check Status";
    case UpdateAction::UpdateKernel:
        return "Update Kernel";
    case UpdateAction::UpdateUser:
        return "Update User";
    case UpdateAction::UpdateAll:
        return "Update All";
    }
    return "";
}

const char* UpdatePlan::stepName(UpdateStep step) {
    switch (step) {
    case UpdateStep::CheckImages:
        return "Check the image files";
    case UpdateStep::ReadKernelVersion:
        return "Read the kernel version";
    case UpdateStep::ReadRootVersion:
        return "Read the root version";
    case UpdateStep::ReadUserVersion:
        return "Read the user version";
    case UpdateStep::GetAddress:
        return "Get an address by DHCP";
    case UpdateStep::StartFileService:
        return "Start the RAM disk and FTP service";
    case UpdateStep::WriteKernel:
        return "Write the kernel image";
    case UpdateStep::WriteRoot:
        return "Write the root image";
    case UpdateStep::WriteUser:
        return "Write the user image";
    case UpdateStep::WaitForBoot:
        return "Wait for the gateway to boot";
    case UpdateStep::SetDateTime:
        return "Set the date and clock";
    case UpdateStep::Restart:
        return "Restart the gateway";
    }
    return "";
}

// Every major of 2 or less is V2, negatives included, and anything above 2 is V3.
Generation UpdatePlan::generationOf(long major) {
    return major <= 2 ? Generation::V2 : Generation::V3;
}

std::vector<ImageSetting> UpdatePlan::images(UpdateAction action, Generation generation) {
    // Only V3 selects the V3 settings, so Unknown gets the V2 lists here, unlike in planFor.
    const bool v3 = generation == Generation::V3;
    const std::vector<ImageSetting> kernel =
        v3 ? std::vector<ImageSetting>{{setting::KERNEL3_PATH, "V3 kernel image"},
                                       {setting::ROOT3_PATH, "V3 root image"}}
           : std::vector<ImageSetting>{{setting::KERNEL2_PATH, "V2 kernel image"}};
    const std::vector<ImageSetting> user =
        v3 ? std::vector<ImageSetting>{{setting::USER3_PATH, "V3 user image"}}
           : std::vector<ImageSetting>{{setting::USER2_PATH, "V2 user image"}};
    switch (action) {
    case UpdateAction::CheckStatus:
        return {};
    case UpdateAction::UpdateKernel:
        return kernel;
    case UpdateAction::UpdateUser:
        return user;
    case UpdateAction::UpdateAll: {
        std::vector<ImageSetting> both = kernel;
        both.insert(both.end(), user.begin(), user.end());
        return both;
    }
    }
    return {};
}

} // namespace kelmot
