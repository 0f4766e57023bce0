#pragma once

#include <functional>
#include <optional>

#include <wx/textctrl.h>

#include "settings/SmartBase.h"

namespace kelmot {

/// A read-only, right-aligned 300-pixel field bound to a file path setting; a left click
/// opens a file dialog whose choice replaces the shown path (stored only on save).
class SmartFileCtrl : public wxTextCtrl, public SmartBase {
public:
    /// Asks for an existing file: the filter and the path to start at; nothing on Cancel.
    using Chooser = std::function<std::optional<wxString>(wxWindow* parent, const wxString& filter,
                                                          const wxString& startPath)>;

    /// The change test's stand-in for a missing key, so a never-saved path counts as changed.
    static constexpr const char* NotChosen = "Click Here to Select a File";
    /// Offered after the setting's own filter.
    static constexpr const char* AllFiles = "All files (*)|*";

    /// Creates the field with the file dialog's `filter` and loads its value.
    SmartFileCtrl(wxWindow* parent, const wxString& key, const wxString& filter);
    void load() override;
    void save() override;
    bool isChanged() override;

    /// Opens the chooser as a click on the field does.
    void chooseFile();
    /// Replaces the chooser of every file field (tests script it); an empty one restores
    /// the modal file dialog "Choose a File".
    static void setChooser(Chooser chooser);

private:
    wxString filter;
};

} // namespace kelmot
