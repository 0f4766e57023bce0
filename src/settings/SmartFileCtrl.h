#pragma once

#include <wx/textctrl.h>

#include "settings/SmartBase.h"
#include "ui/FileChooser.h"

namespace kelmot {

/// A read-only, right-aligned 300-pixel field bound to a file path setting; a left click
/// opens a file dialog whose choice replaces the shown path (stored only on save).
class SmartFileCtrl : public wxTextCtrl, public SmartBase {
public:
    /// The change test's stand-in for a missing key, so a never-saved path counts as changed.
    static constexpr const char* NotChosen = "Click Here to Select a File";
    /// Offered after the setting's own filter.
    static constexpr const char* AllFiles = "All files (*)|*";
    /// The title of the file dialog the field opens.
    static constexpr const char* ChooserTitle = "Choose a File";

    /// Creates the field with the file dialog's `filter`, asking through `chooser`, and
    /// loads its value.
    SmartFileCtrl(wxWindow* parent, const wxString& key, const wxString& filter,
                  FileChooser chooser);
    void load() override;
    void save() override;
    bool isChanged() override;

    /// Opens the chooser as a click on the field does.
    void chooseFile();
    /// Replaces the chooser the field asks through.
    void setFileChooser(FileChooser chooser) { fileChooser = std::move(chooser); }

private:
    wxString filter;
    FileChooser fileChooser;
};

} // namespace kelmot
