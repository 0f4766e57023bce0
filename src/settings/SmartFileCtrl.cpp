/*
 * Binds a read-only path field to one store key: load shows the stored path or nothing, a left
 * click runs the injected chooser starting from the shown path, and only save writes the shown
 * path back.
 */
#include "settings/SmartFileCtrl.h"

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

namespace kelmot {

SmartFileCtrl::SmartFileCtrl(wxWindow* parent, const wxString& key, const wxString& filter,
                             FileChooser chooser)
    : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, -1),
                 wxTE_READONLY | wxTE_RIGHT),
      SmartBase(key), filter(filter), fileChooser(std::move(chooser)) {
    // Skip lets the control handle the click as usual before the chooser opens.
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
    // An empty field under a missing key differs from NotChosen, so it counts as changed.
    return (config ? config->Read(key(), NotChosen) : wxString(NotChosen)) != GetValue();
}

void SmartFileCtrl::chooseFile() {
    if (!fileChooser) return;
    FileRequest request;
    request.message = ChooserTitle;
    // The dialog starts at the path shown: its folder, with its name filled in.
    const wxString shown = GetValue();
    if (!shown.empty()) {
        const wxFileName start(shown);
        request.directory = start.GetPath();
        request.fileName = start.GetFullName();
    }
    // An image renamed on the way (kernel.bin.new) must still be choosable.
    request.wildcard = filter.empty() ? wxString(AllFiles) : filter + "|" + AllFiles;
    request.style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    // A cancel leaves the shown path as it was.
    if (std::optional<wxString> path = fileChooser(this, request)) ChangeValue(*path);
}

} // namespace kelmot
