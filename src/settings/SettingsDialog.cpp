#include "settings/SettingsDialog.h"

namespace kelmot {
namespace {
SettingsDialog* shared = nullptr;
}

SettingsDialog::SettingsDialog(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title) {}

SettingsDialog::~SettingsDialog() {
    if (shared == this) shared = nullptr;
}

SettingsDialog* SettingsDialog::instance() {
    if (!shared) shared = new SettingsDialog(nullptr, wxID_ANY, "Settings");
    return shared;
}

void SettingsDialog::setInstance(SettingsDialog* dialog) {
    shared = dialog;
}

int SettingsDialog::showSettings() {
    return wxID_CANCEL;
}

} // namespace kelmot
