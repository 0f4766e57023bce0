/*
 * Carries out the Device menu's commands on the frame's session: adding a device by address,
 * deleting the working device, searching the network and merging the devices found, building the
 * menu, and copying the working device's MAC or address to the clipboard. Adding and searching
 * commit the device list's selection before they change the session. Every command that changes
 * the session ends by refreshing the list view and the current page, so both show the result.
 */
#include "app/KelmotTopFrame.h"

// Commands on the device list: add, delete, search, copy.

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "app/DeviceList.h"
#include "app/DeviceRow.h"
#include "discovery/DeviceAddDialog.h"
#include "discovery/GwSearchDialog.h"
#include "model/SessionEdits.h"
#include "settings/ConfigStore.h"
#include "settings/SettingKeys.h"

namespace kelmot {

void KelmotTopFrame::doAddDevice() {
    DeviceAddDialog dialog(this, wxID_ANY, "Add a New Device");
    // Offers a retry after a bad entry; a result other than OK from this box ends the command.
    auto tryAgain = [this](const char* caption, const char* what) {
        wxMessageDialog box(this,
                            wxString::Format("The %s you entered is not valid. Would you like "
                                             "to try again?",
                                             what),
                            caption, wxOK | wxCENTRE);
        return box.ShowModal() == wxID_OK;
    };
    // Each pass reads the dialog's entries, and the dialog shows again only after a retry.
    // Cancelling the dialog leaves the session untouched.
    while (dialog.ShowModal() == wxID_OK) {
        Ipv4Address address;
        if (!dialog.getIPAddress(address)) {
            if (!tryAgain("Bad IP Address", "IP Address")) return;
            continue;
        }
        MacAddress mac;
        // A zero MAC is refused like one that does not parse.
        if (dialog.getMacAddress(mac) && !mac.isZero()) {
            // The working device may carry page edits of this very device; committing them
            // first keeps them from being lost or written over the new address later.
            deviceList->commitSelection();
            SessionEdits::enterDevice(session, mac, address);
            deviceList->refreshView();
            refreshCurrentPage();
            return;
        }
        if (!tryAgain("Bad MAC Address", "MAC Address")) return;
    }
}

void KelmotTopFrame::doDeleteDevice() {
    const MacAddress mac = workingDevice.getMac();
    if (mac.isZero()) {
        wxLogMessage("No device selected");
        return;
    }
    // Only an explicit Yes deletes; any other answer leaves the session as it was.
    if (wxMessageBox(wxString::Format("Delete device %s from the session?", mac.toString()),
                     "Confirm", wxYES_NO, this) != wxYES)
        return;
    session.removeDevice(mac);
    // The working device is cleared so it no longer holds the MAC just removed.
    workingDevice.reset();
    deviceList->refreshView();
    refreshCurrentPage();
}

// A search address given in the options overrides the stored setting. Text that does not resolve
// is logged with the resolver's reason and replaced by the defaults of every listed interface.
SearchTargetList KelmotTopFrame::searchTargets() const {
    const wxString text = options.searchAddress
                              ? wxString(*options.searchAddress)
                              : ConfigStore::readString(SearchAddressKey, DefaultSearchAddress);
    const std::vector<NetworkInterface> interfaces = listNetworkInterfaces();
    SearchTargetList targets;
    std::string problem;
    // An empty setting is the default of every interface.
    if (SearchTargets::resolve(text.utf8_string(), interfaces, targets, problem)) return targets;
    wxLogError("The setting %s (%s) is not a list of addresses and blocks: %s; searching "
               "every interface instead",
               SearchAddressKey, text, wxString::FromUTF8(problem));
    return SearchTargets::defaults(interfaces);
}

void KelmotTopFrame::doSearch() {
    deviceList->commitSelection();
    KelmotSettings found;
    {
        GwSearchDialog search(this, wxID_ANY, "Search");
        search.setTarget(searchTargets(), options.searchPort);
        search.ShowModal();
        found = search.foundDevices();
        deviceList->setLastSearch(search.foundOn());
    }
    wxLogMessage("Syncing current device");
    // Each merge step names a found MAC and whether the session already held it, so the log tells
    // updates from additions.
    for (const SessionEdits::MergeStep& step : SessionEdits::mergeFound(session, found)) {
        if (step.existed)
            wxLogMessage("Updating existing Device (%s)\n", step.mac.toString());
        else
            wxLogMessage("Added a new Device (%s)\n", step.mac.toString());
    }
    deviceList->refreshView();
    refreshCurrentPage();
}

wxMenu* KelmotTopFrame::makeDeviceMenu() const {
    // The menu is allocated here and handed to the caller, and each item's id ties it to its
    // command.
    auto* menu = new wxMenu;
    menu->Append(NetworkDetailsId, "&Network Details", "Get detailed network information");
    menu->Append(SystemDetailsId, "&System Details", "Low level system status");
    menu->Append(RebootGatewayId, "&Reboot Gateway", "Reboot the selected gateway");
    menu->AppendSeparator();
    menu->Append(CopyAddressId, "Copy &IP Address", "Copy the gateway's address");
    menu->Append(CopyMacId, "Copy &MAC Address", "Copy the gateway's MAC address");
    menu->AppendSeparator();
    menu->Append(DeleteDeviceId, "&Delete Device", "Delete the selected device");
    return menu;
}

void KelmotTopFrame::doCopy(int id) {
    if (workingDevice.getMac().isZero()) {
        wxLogMessage("No device selected");
        return;
    }
    // CopyMacId copies the MAC; any other id copies the address shown in the device's row.
    const wxString text = id == CopyMacId ? wxString(workingDevice.getMac().toString())
                                          : wxString(DeviceRow::of(workingDevice).address);
    if (!wxTheClipboard->Open()) {
        wxLogError("The clipboard is not available");
        return;
    }
    // The clipboard takes the data object it is given, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Flush(); // still there for other programs after Kelmot exits
    wxTheClipboard->Close();
}

} // namespace kelmot
