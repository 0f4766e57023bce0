#pragma once
// A titled page of settings that a subsystem hands to the settings dialog.

#include <string>
#include <vector>

#include "settings/SettingDescriptor.h"

namespace kelmot {

class SettingsPage {
public:
    explicit SettingsPage(std::string title);

    /// Appends a setting; the page shows its settings in the order they were added.
    void add(SettingDescriptor descriptor);

    const std::string& title() const { return pageTitle; }
    const std::vector<SettingDescriptor>& descriptors() const { return settings; }

private:
    std::string pageTitle;
    std::vector<SettingDescriptor> settings;
};

} // namespace kelmot
