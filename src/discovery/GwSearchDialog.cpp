#include "discovery/GwSearchDialog.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace kelmot {
namespace {

wxString macText(const MacAddress& mac) {
    const auto& b = mac.raw();
    return wxString::Format("%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX", b[0], b[1], b[2], b[3],
                            b[4], b[5]);
}

} // namespace

GwSearchDialog::GwSearchDialog(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog"),
      timer(this, TimerId) {
    auto* listColumn = new wxBoxSizer(wxVERTICAL);
    listColumn->Add(new wxStaticText(this, wxID_ANY, "Devices Found"), 0, wxALL, 2);
    list = new wxListBox(this, ListId, wxDefaultPosition, wxSize(300, -1), 0, nullptr, 0,
                         wxDefaultValidator, "listBox");
    listColumn->Add(list, 1, wxALIGN_CENTER | wxALL, 2);

    gauge = new wxGauge(this, GaugeId, SearchMs, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL,
                        wxDefaultValidator, "gauge");

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    doneButton = new wxButton(this, wxID_OK, "Done");
    buttons->Add(cancelButton, 0, wxALIGN_CENTER | wxALL, 2);
    buttons->Add(doneButton, 0, wxALIGN_CENTER | wxALL, 2);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(listColumn, 0, wxALIGN_CENTER | wxALL, 2);
    column->Add(gauge, 0, wxALIGN_CENTER | wxALL, 2);
    column->Add(buttons, 0, wxALIGN_CENTER | wxALL, 2);
    SetSizerAndFit(column);

    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { tick(); }, TimerId);
}

void GwSearchDialog::setTarget(std::uint32_t address, std::uint16_t port) {
    targetAddress = address;
    targetPort = port;
}

void GwSearchDialog::startSearch() {
    cancelButton->Enable();
    doneButton->Disable();
    tickCount = 0;
    if (search.open() == SearchSocket::OpenResult::BindFailed)
        wxLogError("Error: Could not bind to port. Exiting");
    search.sendRequest(targetAddress, targetPort);
    timer.Start(TickMs);
}

int GwSearchDialog::ShowModal() {
    startSearch();
    const int result = wxDialog::ShowModal();
    // Answers that arrive after the dialog closed are left for nobody.
    timer.Stop();
    return result;
}

void GwSearchDialog::tick() {
    ++tickCount;
    const int elapsed = tickCount * TickMs;
    if (elapsed >= SearchMs) {
        wxLogMessage("Shutting down timer");
        timer.Stop();
        doneButton->Enable();
        cancelButton->Disable();
        return;
    }
    gauge->SetValue(elapsed);
    for (const GatewayAnnouncement& answer : search.takeAnswers(AnswersPerTick))
        takeAnswer(answer);
}

void GwSearchDialog::takeAnswer(const GatewayAnnouncement& answer) {
    const wxString mac = macText(answer.mac);
    wxLogMessage("Found device with MAC=%s hwID=%hX and ip=%s", mac, answer.hardwareId,
                 answer.address.toString());
    if (found.storeDevice(SearchSocket::deviceFrom(answer)))
        list->Append(mac + " " + answer.address.toString());
}

} // namespace kelmot
