#include "settings/SmartFileCtrl.h"

#include <wx/config.h>
#include <wx/filedlg.h>

namespace kelmot {
namespace {

std::optional<wxString> showFileDialog(wxWindow* parent, const wxString& filter,
                                       const wxString& startPath) {
    wxFileDialog dialog(parent, "Choose a File", wxEmptyString, wxEmptyString, filter,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (!startPath.empty()) dialog.SetPath(startPath);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetPath();
}

SmartFileCtrl::Chooser& chooserInUse() {
    static SmartFileCtrl::Chooser chooser = showFileDialog;
    return chooser;
}

} // namespace

SmartFileCtrl::SmartFileCtrl(wxWindow* parent, const wxString& key, const wxString& filter)
    : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, -1),
                 wxTE_READONLY | wxTE_RIGHT),
      SmartBase(key), filter(filter) {
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        event.Skip();
        chooseFile();
    });
    load();
}

void SmartFileCtrl::load() {
    wxConfigBase* config = store();
    ChangeValue(config ? config->Read(key(), wxString()) : wxString());
}

void SmartFileCtrl::save() {
    if (wxConfigBase* config = store()) config->Write(key(), GetValue());
}

bool SmartFileCtrl::isChanged() {
    wxConfigBase* config = store();
    return (config ? config->Read(key(), NotChosen) : wxString(NotChosen)) != GetValue();
}

void SmartFileCtrl::chooseFile() {
    // An image renamed on the way (kernel.bin.new) must still be choosable.
    const wxString offered = filter.empty() ? wxString(AllFiles) : filter + "|" + AllFiles;
    if (std::optional<wxString> path = chooserInUse()(this, offered, GetValue()))
        ChangeValue(*path);
}

void SmartFileCtrl::setChooser(Chooser chooser) {
    chooserInUse() = chooser ? std::move(chooser) : Chooser(showFileDialog);
}

} // namespace kelmot
