/*
 * Supplies the program's FileChooser: each call shows a modal wxFileDialog built from the request
 * and returns its path, or nothing on cancel.
 */
#include "ui/FileChooser.h"

#include <wx/filedlg.h>

namespace kelmot {

FileChooser systemFileChooser() {
    return [](wxWindow* parent, const FileRequest& request) -> std::optional<wxString> {
        wxFileDialog dialog(parent, request.message, request.directory, request.fileName,
                            request.wildcard, request.style);
        if (dialog.ShowModal() != wxID_OK) return std::nullopt;
        return dialog.GetPath();
    };
}

} // namespace kelmot
