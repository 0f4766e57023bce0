/*
 * Lays out one settings page as a two-column grid of labels and controls, one row per descriptor
 * in page order. Each control is chosen by the descriptor's kind, and file and serial-port
 * settings also get a Browse or Refresh button. Every control is kept in bound, and through it the
 * panel loads, checks, saves and compares all values together. The dialog calls loadAll when the
 * page shows, isChanged before leaving and saveAll on Save Changes. An optional note below the
 * grid is computed again on each load.
 */
#include "settings/SettingsPanel.h"

#include <functional>

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "settings/SettingsPage.h"
#include "settings/SmartAddressCtrl.h"
#include "settings/SmartCheckBox.h"
#include "settings/SmartFileCtrl.h"
#include "settings/SmartPortCombo.h"
#include "settings/SmartSpinCtrl.h"
#include "settings/SmartTextCtrl.h"

namespace kelmot {
namespace {

// A field with a button beside it that acts on it.
wxSizer* withButton(wxWindow* field, const wxString& label, std::function<void()> act) {
    // The button shares the field's parent, so it is a window of the panel and the row sizer only
    // lays the two out.
    auto* button = new wxButton(field->GetParent(), wxID_ANY, label);
    button->Bind(wxEVT_BUTTON, [act = std::move(act)](wxCommandEvent&) { act(); });
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(field, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(button, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 3);
    return row;
}

} // namespace

SettingsPanel::SettingsPanel(wxWindow* parent, const SettingsPage& page, const FileChooser& chooser)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL) {
    // In two columns, each setting adds its label and then one control or one field-and-button
    // row, so items pair up by row.
    auto* grid = new wxFlexGridSizer(2);
    for (const SettingDescriptor& setting : page.descriptors()) {
        grid->Add(new wxStaticText(this, wxID_ANY, wxString::FromUTF8(setting.label())), 0, wxALL,
                  3);
        const wxString key = wxString::FromUTF8(setting.key());
        wxWindow* window = nullptr;
        SmartBase* control = nullptr;
        // Every kind is handled, so window and control are set before the common add below. File
        // and SerialPort add their own row and continue past it.
        switch (setting.kind()) {
        case SettingKind::YesNo: {
            auto* box = new SmartCheckBox(this, key);
            window = box;
            control = box;
            break;
        }
        case SettingKind::Text:
        case SettingKind::Secret: {
            // Text and Secret share one control and differ only in the password style; both get
            // the fallback and the check.
            const bool secret = setting.kind() == SettingKind::Secret;
            // A password is typed into dots and never shown, not even to its owner.
            auto* field =
                new SmartTextCtrl(this, key, secret ? wxTE_PASSWORD : 0,
                                  wxString::FromUTF8(setting.fallback()), setting.check());
            window = field;
            control = field;
            break;
        }
        case SettingKind::Address: {
            auto* entry = new SmartAddressCtrl(this, key, wxString::FromUTF8(setting.label()),
                                               wxString::FromUTF8(setting.fallback()));
            window = entry;
            control = entry;
            break;
        }
        case SettingKind::File: {
            auto* field =
                new SmartFileCtrl(this, key, wxString::FromUTF8(setting.filter()), chooser);
            grid->Add(withButton(field, "Browse...", [field] { field->chooseFile(); }), 0, wxALL,
                      3);
            bound.push_back(field);
            // Continuing skips the common grid->Add, which would otherwise add the bare field a
            // second time.
            continue;
        }
        case SettingKind::SerialPort: {
            // Adapters plugged in while the page is open are listed on request.
            auto* combo = new SmartPortCombo(this, key);
            grid->Add(withButton(combo, "Refresh", [combo] { combo->refreshPorts(); }), 0, wxALL,
                      3);
            bound.push_back(combo);
            continue;
        }
        case SettingKind::Number: {
            auto* spin = new SmartSpinCtrl(this, key);
            spin->SetRange(setting.minimum(), setting.maximum());
            if (setting.numberFallback()) spin->setFallback(*setting.numberFallback());
            window = spin;
            control = spin;
            break;
        }
        }
        grid->Add(window, 0, wxALL, 3);
        bound.push_back(control);
    }
    // The note function is kept so loadAll can ask it again. A page without one gets no note text,
    // and noteText stays null.
    note = page.note();
    if (!note) {
        SetSizerAndFit(grid);
        return;
    }
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid);
    noteText = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(note()));
    column->Add(noteText, 0, wxALL, 3);
    SetSizerAndFit(column);
}

void SettingsPanel::setFileChooser(const FileChooser& chooser) {
    for (SmartBase* control : bound)
        if (auto* file = dynamic_cast<SmartFileCtrl*>(control)) file->setFileChooser(chooser);
}

bool SettingsPanel::isChanged() {
    bool changed = false;
    for (SmartBase* control : bound)
        changed = control->isChanged() || changed;
    return changed;
}

bool SettingsPanel::saveAll() {
    // All or nothing: half a page of settings stored would be a site set up half way.
    for (SmartBase* control : bound) {
        // The first non-empty problem in page order is the one shown, and later controls are not
        // checked.
        const wxString problem = control->problem();
        if (problem.empty()) continue;
        wxMessageBox(problem, "Settings", wxOK | wxICON_ERROR, this);
        return false;
    }
    for (SmartBase* control : bound)
        control->save();
    return true;
}

void SettingsPanel::loadAll() {
    for (SmartBase* control : bound)
        control->load();
    // noteText exists only when a note was given, so this check also keeps an empty note function
    // from being called.
    if (noteText) noteText->SetLabel(wxString::FromUTF8(note()));
}

} // namespace kelmot
