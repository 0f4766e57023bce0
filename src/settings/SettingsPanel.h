#pragma once

#include <vector>

#include <wx/panel.h>

#include "settings/SettingsPage.h"
#include "ui/FileChooser.h"

class wxStaticText;

namespace kelmot {

class SmartBase;

/// One page of the settings dialog: a labelled control per setting of a `SettingsPage`.
class SettingsPanel : public wxPanel {
public:
    /// Builds a label and a bound control for each of the page's settings, in order; its
    /// file settings ask for files through `chooser`.
    SettingsPanel(wxWindow* parent, const SettingsPage& page, const FileChooser& chooser);

    /// Whether any control shows a value other than the stored one.
    bool isChanged();
    /// Stores every control's value when each passes its check; otherwise shows the first
    /// problem in a box, stores nothing and returns false.
    bool saveAll();
    /// Shows the stored values again, dropping unsaved edits.
    void loadAll();

    /// Replaces the chooser of the page's file settings.
    void setFileChooser(const FileChooser& chooser);

    /// The bound controls in page order (child windows of the panel).
    const std::vector<SmartBase*>& controls() const { return bound; }

private:
    std::vector<SmartBase*> bound;
    SettingsPage::Note note;
    wxStaticText* noteText = nullptr; ///< the page's note, when it has one
};

} // namespace kelmot
