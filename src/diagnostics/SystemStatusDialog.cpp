/*
 * Shows the system status of one gateway in a two-column grid of labels and read-only fields.
 * showFor keeps the gateway's address and MAC, then calls refresh. refresh fills those two fields,
 * clears the rest, and runs a GatewayCommand that fetches the status text. It then writes each
 * value SystemStatusText finds into fields[2 + n]. The dialog is only shown when that fetch ends
 * Done.
 */
#include "diagnostics/SystemStatusDialog.h"

#include <wx/button.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gateway/GatewaySections.h"
#include "platform/Trace.h"
#include "ui/GatewayCommand.h"
#include "ui/TextFit.h"

namespace kelmot {
namespace {

// One label per field, in layout order. Entries from index 2 on must follow the order of
// SystemStatusText::Field.
constexpr const char* labels[SystemStatusDialog::FieldCount] = {
    "MACAddress:",         "IP Address:",         "Uptime(s):",
    "Num Processes:",      "Load(1m, 5m, 15m):",  "Total System Ram:",
    "Free System Ram(k):", "User Image Version:", "Kernel Image Version:",
};
constexpr std::size_t MacField = 0;
constexpr std::size_t AddressField = 1;
// SystemStatusText field n is shown in fields[FirstStatusField + n].
constexpr std::size_t FirstStatusField = 2;
constexpr int VersionChars = 40;

} // namespace

SystemStatusDialog::SystemStatusDialog(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto* grid = new wxFlexGridSizer(2);
    for (std::size_t n = 0; n < FieldCount; ++n) {
        grid->Add(new wxStaticText(this, wxID_ANY, labels[n]), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                  2);
        fields[n] = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                   wxSize(200, -1), wxTE_READONLY);
        // Image versions carry a build name after the number.
        TextFit::fit(fields[n], TextFit::ordinaryText(n + 2 >= FieldCount ? VersionChars : 20));
        grid->Add(fields[n], 0, wxEXPAND | wxALL, 2);
    }
    grid->Add(new wxButton(this, RefreshId, "Refresh"), 0, wxALL, 2);
    grid->Add(new wxButton(this, wxID_OK, "Done"), 0, wxALL, 2);
    // A longer version string than foreseen is read whole by widening the window.
    grid->AddGrowableCol(1, 1);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid, 1, wxEXPAND | wxALL, 2);
    SetSizerAndFit(column);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { refresh(); }, RefreshId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleDone(); }, wxID_OK);
    // The close box hides the dialog like "Done", so it is kept for the next showFor.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { handleDone(); });
}

void SystemStatusDialog::handleDone() {
    traceLine(TraceChannel::Err, "Attempting to close dialog");
    Hide();
}

bool SystemStatusDialog::showFor(const Ipv4Address& address, const MacAddress& mac) {
    gatewayAddress = address;
    gatewayMac = mac;
    // A failed fetch leaves the dialog hidden, and the caller learns of it from the result.
    if (!refresh()) return false;
    Show();
    return true;
}

bool SystemStatusDialog::refresh() {
    fields[MacField]->SetValue(gatewayMac.toString());
    fields[AddressField]->SetValue(gatewayAddress.toString());
    // The figures of the gateway shown before must never stand under this one's identity,
    // not while waiting, not after a failure, not where its answer leaves a line out.
    for (std::size_t n = FirstStatusField; n < FieldCount; ++n)
        fields[n]->Clear();
    // Filled by the worker; read once the command has returned.
    std::string text;
    // The link set by setGatewayLink is dereferenced here, so it must be set before the first
    // refresh.
    GatewayCommand command(this, *link);
    command.exchange = [&text](const GatewayLink& own, const Ipv4Address& at, Device&) {
        return GatewaySections::fetchSystemStatus(own, at, text);
    };
    command.failure = {
        [](const Ipv4Address&, int) { wxLogError("Error retrieving system status"); }, "Error",
        "Failed to retrieve status"};
    if (command.runAt(gatewayAddress) != GatewayCommand::End::Done) return false;
    const SystemStatusText::Values values = SystemStatusText::read(text);
    for (std::size_t n = 0; n < values.size(); ++n) {
        // A key missing from the answer leaves its field empty, because of the clearing above.
        if (values[n]) fields[FirstStatusField + n]->SetValue(*values[n]);
    }
    return true;
}

} // namespace kelmot
