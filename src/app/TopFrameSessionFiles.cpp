#include "app/KelmotTopFrame.h"

// The session's files: open, save, the recent files, the title and the device list export.

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "app/DeviceList.h"
#include "app/DeviceRow.h"
#include "fleet/CsvFile.h"
#include "model/SessionEdits.h"
#include "model/SessionFile.h"
#include "settings/SettingKeys.h"
#include "ui/FileSystemPath.h"

namespace kelmot {

bool KelmotTopFrame::settleUnsavedValues(const wxString& question, bool canCancel) {
    if (!session.isModified()) return true;
    const int answer = wxMessageBox(question, "Confirm", wxYES_NO | wxCANCEL, this);
    return (answer == wxYES && doSave() == wxID_OK) || answer == wxNO || !canCancel;
}

int KelmotTopFrame::doOpen() {
    wxLogMessage("Syncing current device");
    deviceList->commitSelection();
    if (!settleUnsavedValues(OpenQuestion, true)) return wxID_CANCEL;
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
    if (!settleUnsavedValues(OpenQuestion, true)) return wxID_CANCEL;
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
    labelRecentFiles();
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
    labelRecentFiles();
}

wxString KelmotTopFrame::recentFileLabel(std::size_t index, const wxString& path) {
    const wxFileName name(path);
    wxString label = name.GetFullName() + " - " + name.GetPath();
    label.Replace("&", "&&"); // a name's "&" is no mnemonic
    return wxString::Format("&%u %s", static_cast<unsigned>(index + 1), label);
}

void KelmotTopFrame::labelRecentFiles() {
    // The history's own labels leave out the folder while every file shares the first
    // one's, so the same entry read differently before and after a restart. The name
    // comes first, where the eye looks for it; the folder tells apart files of one name.
    for (wxObject* each : fileHistory->GetMenus()) {
        auto* menu = static_cast<wxMenu*>(each);
        for (std::size_t n = 0; n < fileHistory->GetCount(); ++n) {
            wxMenuItem* item = menu->FindItem(wxID_FILE1 + static_cast<int>(n));
            if (item) item->SetItemLabel(recentFileLabel(n, fileHistory->GetHistoryFile(n)));
        }
    }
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
    // A session that came from a file, or went to one, goes back there; only an untitled
    // one needs a name.
    if (sessionPath.empty()) return doSaveAs();
    return writeSession(sessionPath);
}

int KelmotTopFrame::doSaveAs() {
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
    return writeSession(name.GetFullPath());
}

int KelmotTopFrame::writeSession(const wxString& path) {
    // The page's edits go into the session, while the device stays selected and its page
    // keeps showing it.
    deviceList->storeSelection();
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
