#include "settings/SettingsPanel.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "settings/SettingsPage.h"
#include "settings/SmartCheckBox.h"
#include "settings/SmartFileCtrl.h"
#include "settings/SmartSpinCtrl.h"
#include "settings/SmartTextCtrl.h"

namespace kelmot {

SettingsPanel::SettingsPanel(wxWindow* parent, const SettingsPage& page)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL) {
    auto* grid = new wxFlexGridSizer(2);
    for (const SettingDescriptor& setting : page.descriptors()) {
        grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(setting.label())), 0, wxALL,
                  3);
        const wxString key = wxString::FromUTF8(setting.key());
        wxWindow* window = nullptr;
        SmartBase* control = nullptr;
        switch (setting.kind()) {
        case SettingKind::YesNo: {
            auto* box = new SmartCheckBox(this, key);
            window = box;
            control = box;
            break;
        }
        case SettingKind::Text: {
            auto* field = new SmartTextCtrl(this, key);
            window = field;
            control = field;
            break;
        }
        case SettingKind::File: {
            auto* field = new SmartFileCtrl(this, key, wxString::FromUTF8(setting.filter()));
            window = field;
            control = field;
            break;
        }
        case SettingKind::Number: {
            auto* spin = new SmartSpinCtrl(this, key);
            spin->SetRange(setting.minimum(), setting.maximum());
            window = spin;
            control = spin;
            break;
        }
        }
        grid->Add(window, 0, wxALL, 3);
        bound.push_back(control);
    }
    SetSizerAndFit(grid);
}

bool SettingsPanel::isChanged() {
    bool changed = false;
    for (SmartBase* control : bound)
        changed = control->isChanged() || changed;
    return changed;
}

void SettingsPanel::saveAll() {
    for (SmartBase* control : bound)
        control->save();
}

void SettingsPanel::loadAll() {
    for (SmartBase* control : bound)
        control->load();
}

} // namespace kelmot
