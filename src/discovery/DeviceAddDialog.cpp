#include "discovery/DeviceAddDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "discovery/IPEntry.h"
#include "ui/AsciiValidator.h"
#include "ui/TextFit.h"

namespace kelmot {

DeviceAddDialog::DeviceAddDialog(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog") {
    auto* grid = new wxFlexGridSizer(2);
    grid->Add(new wxStaticText(this, wxID_ANY, "IP Address"), 0, wxALL, 2);
    entry = new IPEntry(this, wxID_ANY);
    grid->Add(entry, 0, wxALL, 2);
    grid->Add(new wxStaticText(this, wxID_ANY, "MAC Address"), 0, wxALL, 2);
    macText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(120, -1), 0,
                             AsciiValidator(), "text");
    macText->SetMaxLength(MacLength);
    // "D" is the widest of the hexadecimal digits in the usual fonts.
    TextFit::fit(macText, "DD:DD:DD:DD:DD:DD");
    grid->Add(macText, 0, wxALL, 2);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALIGN_CENTER | wxALL, 2);
    auto* done = new wxButton(this, wxID_OK, "Done");
    done->SetDefault(); // Return in any field adds the device
    buttons->Add(done, 0, wxALIGN_CENTER | wxALL, 2);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid, 0, wxALIGN_CENTER | wxALL, 2);
    column->Add(buttons, 0, wxALIGN_CENTER | wxALL, 2);
    SetSizerAndFit(column);
}

bool DeviceAddDialog::TransferDataToWindow() {
    const bool shown = wxDialog::TransferDataToWindow();
    // The octets keep what the user left, empty ones too; the focus waits in the first
    // gap, after the toolkit has placed its own focus in the window it shows.
    if (entry->focusFirstEmpty()) CallAfter([this] { entry->focusFirstEmpty(); });
    return shown;
}

bool DeviceAddDialog::getIPAddress(Ipv4Address& address) {
    std::uint32_t value = 0;
    if (!entry->getValue(&value)) return false; // an emptied octet is no address, not a 0
    address = Ipv4Address::fromHostOrder(value);
    return true;
}

void DeviceAddDialog::setIPAddress(const Ipv4Address& address) {
    entry->setValue(address.hostOrder());
}

bool DeviceAddDialog::getMacAddress(MacAddress& mac) const {
    return mac.fromString(macText->GetValue().ToStdString());
}

void DeviceAddDialog::setMacAddress(const MacAddress& mac) {
    macText->SetValue(mac.toString());
}

} // namespace kelmot
