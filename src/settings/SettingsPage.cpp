/*
 * Holds a page title and a list of descriptors in the order they are added.
 */
#include "settings/SettingsPage.h"

#include <utility>

namespace kelmot {

SettingsPage::SettingsPage(std::string title) : pageTitle(std::move(title)) {}

void SettingsPage::add(SettingDescriptor descriptor) {
    settings.push_back(std::move(descriptor));
}

} // namespace kelmot
