/*
 * Builds the about box: a centred column of static text lines followed by an OK button.
 */
#include "discovery/AboutDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace kelmot {

wxString AboutDialog::versionLine() {
    // The numbers come from the build's version macros; the trailing "%s" with an empty string
    // adds nothing.
    return wxString::Format("Version %i.%i.%i%s", KELMOT_VERSION_MAJOR, KELMOT_VERSION_MINOR,
                            KELMOT_VERSION_PATCH, "");
}

AboutDialog::AboutDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                         const wxString& logLine)
    : wxDialog(parent, id, title) {
    // A line starting with "\n" takes up an extra text line, which sets its section apart from the
    // one above.
    const wxString lines[] = {
        "Kelmot",
        versionLine(),
        "Brackwell Technologies Inc.",
        "Copyright (c) Brackwell Technologies Inc. All rights reserved.",
        "Visit us on the web at:",
        "https://www.brackwell.example/",
        "\nExpat XML parser",
        "Copyright (c) 2001-2022 Expat maintainers",
        "\n" + logLine,
    };
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (const wxString& line : lines)
        column->Add(new wxStaticText(this, wxID_ANY, line), 0, wxALIGN_CENTER | wxALL, 2);
    column->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALIGN_CENTER | wxALL, 2);
    SetSizerAndFit(column);
}

} // namespace kelmot
