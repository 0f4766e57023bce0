#include "app/KelmotTopFrame.h"

// The session's files: open, save, the recent files, the title and the device list export.

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "app/DeviceList.h"
#include "app/DeviceRow.h"
#include "model/CsvFile.h"
#include "model/SessionEdits.h"
#include "model/SessionFile.h"
#include "settings/SettingKeys.h"
#include "ui/FileSystemPath.h"

namespace kelmot {

bool KelmotTopFrame::settleUnsavedValues(bool canCancel) {
    if (!session.isModified()) return true;
    const int answer = wxMessageBox("There are unsaved values. Do you wish to save before exiting?",
                                    "Confirm", wxYES_NO | wxCANCEL, this);
    return (answer == wxYES && doSave() == wxID_OK) || answer == wxNO || !canCancel;
}

int KelmotTopFrame::doOpen() {
    wxLogMessage("Syncing current device");
    deviceList->commitSelection();
    if (!settleUnsavedValues(true)) return wxID_CANCEL;
    int result = wxID_CANCEL;
    const auto path = fileChooser(this, {"Select a file to open", lastDirectory, lastFileName,
                                         SessionWildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST});
    if (!path)
        wxLogMessage("File load canceled by user");
    else if (openChosenPath(*path))
        result = wxID_OK;
    deviceList->refreshView();
    refreshCurrentPage();
    return result;
}

int KelmotTopFrame::openSession(const wxString& path) {
    deviceList->commitSelection();
    if (!settleUnsavedValues(true)) return wxID_CANCEL;
    const int result = openChosenPath(path) ? wxID_OK : wxID_CANCEL;
    deviceList->refreshView();
    refreshCurrentPage();
    return result;
}

bool KelmotTopFrame::openChosenPath(const wxString& path) {
    wxLogMessage("Loading file %s", path);
    KelmotSettings loaded;
    std::string error;
    if (!SessionFile::load(fileSystemPath(path), loaded, error)) {
        const wxString failure =
            wxString::FromUTF8(SessionFile::loadFailure(path.utf8_string(), error));
        wxLogError("Could not load the %s", failure);
        wxMessageBox("Could not open the " + failure, "Open Error", wxOK | wxICON_ERROR, this);
        return false;
    }
    wxLogMessage("Loaded %u devices", static_cast<unsigned>(loaded.deviceCount()));
    // A file without devices leaves the session (and the file it belongs to) as it was.
    if (loaded.deviceCount() == 0) return true;
    session = loaded;
    session.clearModified();
    deviceList->refreshView();
    rememberFile(path);
    return true;
}

void KelmotTopFrame::rememberFile(const wxString& path) {
    sessionPath = path;
    wxFileName name(path);
    lastDirectory = name.GetPath();
    lastFileName = name.GetFullName();
    fileHistory->AddFileToHistory(path);
    if (wxConfigBase* store = wxConfigBase::Get(false)) {
        const wxString previous = store->GetPath();
        store->SetPath(RecentFilesGroup);
        fileHistory->Save(*store);
        store->SetPath(previous);
        store->Flush();
    }
    updateTitle();
}

void KelmotTopFrame::loadFileHistory() {
    wxConfigBase* store = wxConfigBase::Get(false);
    if (!store) return;
    const wxString previous = store->GetPath();
    store->SetPath(RecentFilesGroup);
    fileHistory->Load(*store);
    store->SetPath(previous);
}

wxString KelmotTopFrame::expectedTitle() const {
    wxString title = BaseTitle;
    if (!sessionPath.empty()) title = wxFileName(sessionPath).GetFullName() + " - " + title;
    if (session.isModified()) title = "*" + title;
    return title;
}

void KelmotTopFrame::updateTitle() {
    const wxString title = expectedTitle();
    if (GetTitle() != title) SetTitle(title);
}

int KelmotTopFrame::doSave() {
    const auto chosen = fileChooser(this, {"Select a file to save to", lastDirectory, lastFileName,
                                           SessionWildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT});
    if (!chosen) return wxID_CANCEL;
    // GTK's chooser hands back the name as typed; without ".klx" the Open dialog's filter
    // would hide the file from its own user.
    wxFileName name(*chosen);
    if (!name.HasExt()) {
        name.SetExt("klx");
        if (name.FileExists() &&
            wxMessageBox(wxString::Format("%s already exists. Do you want to replace it?",
                                          name.GetFullName()),
                         "Confirm", wxYES_NO, this) != wxYES)
            return wxID_CANCEL;
    }
    const wxString path = name.GetFullPath();
    deviceList->commitSelection();
    std::string error;
    // The file is replaced only once every byte is on disk; a failed write keeps the old
    // file and the session stays modified.
    if (!SessionFile::save(session, fileSystemPath(path), error)) {
        wxMessageBox("Could not open file for writing. Please check permissions\n" + path + ": " +
                         wxString::FromUTF8(error),
                     "Save Error", wxOK | wxICON_ERROR, this);
        return wxID_CANCEL;
    }
    session.clearModified();
    wxLogMessage("Saved %d devices to %s", static_cast<int>(session.deviceCount()), path);
    rememberFile(path);
    return wxID_OK;
}

int KelmotTopFrame::doExportDevices() {
    const auto path =
        fileChooser(this, {"Select a file to export the device list to", lastDirectory,
                           ExportFileName, ExportWildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT});
    if (!path) return wxID_CANCEL;
    // Edits of the selected device belong in the export as they would in a save.
    deviceList->commitSelection();
    // In the order the user sorted the list into.
    const std::vector<DeviceRow> rows =
        DeviceRow::table(session, deviceList->getLastSearch(), deviceList->rowOrder());
    std::vector<CsvFile::Row> table{DeviceRow::csvHeader()};
    for (const DeviceRow& row : rows)
        table.push_back(row.csvCells());
    std::string error;
    if (!CsvFile::write(fileSystemPath(*path), table, error)) {
        wxMessageBox(wxString::Format("Could not export the device list to %s: %s", *path,
                                      wxString::FromUTF8(error)),
                     "Export Error", wxOK | wxICON_ERROR, this);
        return wxID_CANCEL;
    }
    wxLogMessage("Exported %d devices to %s", static_cast<int>(rows.size()), *path);
    return wxID_OK;
}

} // namespace kelmot
