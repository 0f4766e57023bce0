#pragma once
// A titled page of settings that a subsystem hands to the settings dialog.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "settings/SettingDescriptor.h"

namespace kelmot {

class SettingsPage {
public:
    explicit SettingsPage(std::string title);

    /// Appends a setting; the page shows its settings in the order they were added.
    void add(SettingDescriptor descriptor);

    /// A line shown below the settings, asked for afresh whenever the page shows the
    /// stored values (it may say where they are kept, which can change while the program runs).
    using Note = std::function<std::string()>;
    void setNote(Note note) { pageNote = std::move(note); }
    const Note& note() const { return pageNote; }

    const std::string& title() const { return pageTitle; }
    const std::vector<SettingDescriptor>& descriptors() const { return settings; }

private:
    std::string pageTitle;
    std::vector<SettingDescriptor> settings;
    Note pageNote;
};

} // namespace kelmot
