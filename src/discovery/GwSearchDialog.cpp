#include "discovery/GwSearchDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace kelmot {
namespace {

constexpr int VisibleRows = 8;
constexpr int RowPadding = 6;

} // namespace

GwSearchDialog::GwSearchDialog(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog"),
      timer(this, TimerId) {
    auto* listColumn = new wxBoxSizer(wxVERTICAL);
    listColumn->Add(new wxStaticText(this, wxID_ANY, "Devices Found"), 0, wxALL, 2);
    list = new wxListBox(this, ListId, wxDefaultPosition, wxSize(420, -1), 0, nullptr, 0,
                         wxDefaultValidator, "listBox");
    // Eight rows in view: a row is the text and the theme's padding around it.
    list->SetMinSize(wxSize(420, VisibleRows * (list->GetCharHeight() * 3 / 2 + RowPadding)));
    listColumn->Add(list, 1, wxALIGN_CENTER | wxALL, 2);

    gauge = new wxGauge(this, GaugeId, SearchMs, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL,
                        wxDefaultValidator, "gauge");

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
    doneButton = new wxButton(this, wxID_OK, "Done");
    doneButton->SetDefault(); // Return takes the gateways found, as clicking "Done" does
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

void GwSearchDialog::setTarget(SearchTargetList given, std::uint16_t port) {
    targets = std::move(given);
    targetsGiven = true;
    targetPort = port;
}

void GwSearchDialog::startSearch() {
    cancelButton->Enable();
    doneButton->Disable();
    tickCount = 0;
    silenceReported = false;
    // The interfaces are read now, not when the window was built: a cable plugged in
    // since then counts.
    std::vector<NetworkInterface> interfaces = listNetworkInterfaces();
    SearchSession::Options options;
    options.targets = targetsGiven ? targets : SearchTargets::defaults(interfaces);
    options.port = targetPort;
    options.interfaces = std::move(interfaces);
    search = std::make_unique<SearchSession>(std::move(options));
    search->setNoteHandler([](SearchSession::NoteLevel level, const std::string& text) {
        if (level == SearchSession::NoteLevel::Warning)
            wxLogWarning("%s", text);
        else
            wxLogDebug("%s", text);
    });
    if (search->open() == SearchTransport::OpenResult::BindFailed)
        wxLogError("Error: Could not bind to port. Exiting");
    search->sendDue(0);
    // A wide block takes longer than the usual 15 s to sweep three times; its last
    // requests still deserve time for their answers.
    searchLength = static_cast<int>(
        std::max<std::int64_t>(SearchMs, search->sendingEndsMs() + ListenAfterSendingMs));
    gauge->SetRange(searchLength);
    gauge->SetValue(0);
    timer.Start(TickMs);
}

int GwSearchDialog::ShowModal() {
    startSearch();
    const int result = wxDialog::ShowModal();
    // Answers that arrive after the dialog closed are left for nobody.
    timer.Stop();
    reportSilence();
    return result;
}

void GwSearchDialog::tick() {
    ++tickCount;
    const int elapsed = tickCount * TickMs;
    if (elapsed >= searchLength) {
        takeLateAnswers();
        wxLogMessage("Shutting down timer");
        timer.Stop();
        reportSilence();
        doneButton->Enable();
        cancelButton->Disable();
        return;
    }
    gauge->SetValue(elapsed);
    if (!search) return;
    search->sendDue(elapsed);
    for (const SearchAnswer& answer : search->takeAnswers(AnswersPerTick))
        takeAnswer(answer);
}

void GwSearchDialog::takeLateAnswers() {
    // Five a tick keeps the window lively, but a site of hundreds of gateways answers
    // faster than that: what was heard in time and still waits is listed now, not dropped
    // with the socket.
    if (!search) return;
    for (int round = 0; round < LateRounds; ++round) {
        const std::size_t before = search->datagramsHeard();
        for (const SearchAnswer& answer : search->takeAnswers(SearchSession::MaxGateways))
            takeAnswer(answer);
        if (search->datagramsHeard() == before) break;
    }
}

void GwSearchDialog::reportSilence() {
    // Not one datagram came back: the firewall or the cabling, not the gateways' answers,
    // is the likely cause, and the user should hear so once.
    if (silenceReported || !search || search->datagramsHeard() != 0) return;
    silenceReported = true;
    wxLogWarning("%s", search->silenceHint());
}

void GwSearchDialog::takeAnswer(const SearchAnswer& answer) {
    const GatewayAnnouncement& gateway = answer.gateway;
    const wxString mac = gateway.mac.toString();
    wxLogMessage("Found device with MAC=%s hwID=%hX and ip=%s", mac, gateway.hardwareId,
                 gateway.address.toString());
    if (answer.outsideNetwork) wxLogWarning("%s", answer.outsideNetworkAdvice());
    if (!answer.accepted || !found.storeDevice(SearchSession::deviceFrom(gateway))) return;
    recordWhere(answer);
    wxString line = wxString::FromUTF8(answer.listLine());
    if (answer.outsideNetwork) line += OutsideNetworkMark;
    list->Append(line);
}

void GwSearchDialog::recordWhere(const SearchAnswer& answer) {
    const FoundOn here{answer.interfaceName, answer.outsideNetwork};
    auto [entry, inserted] = where.emplace(answer.gateway.mac, here);
    // A gateway heard on two interfaces is shown where this PC can reach it.
    if (!inserted && entry->second.outsideNetwork && !here.outsideNetwork) entry->second = here;
}

} // namespace kelmot
