#pragma once

#include <cstdint>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "discovery/SearchSocket.h"
#include "model/KelmotSettings.h"

class wxButton;
class wxGauge;
class wxListBox;

namespace kelmot {

/// Finds the gateways on the local network: sends one search request and, for 15
/// seconds, collects the answers of DA7110 gateways into devices of its own.
class GwSearchDialog : public wxDialog {
public:
    static constexpr int ListId = 5999;
    static constexpr int GaugeId = 6000;
    static constexpr int TimerId = 6001;
    static constexpr int TickMs = 200;
    static constexpr int SearchMs = 15000;
    static constexpr std::size_t AnswersPerTick = 5;
    static constexpr std::uint32_t BroadcastAddress = 0xFFFFFFFFu;

    GwSearchDialog(wxWindow* parent, wxWindowID id, const wxString& title);

    /// Where the request goes (host byte order); the whole network on port 4800 unless set.
    void setTarget(std::uint32_t address, std::uint16_t port);
    /// Runs one search and returns the id of the button that ended it.
    int ShowModal() override;
    /// The first steps of ShowModal: buttons, socket, request, timer.
    void startSearch();
    /// One timer tick: the progress, and up to five answers read.
    void tick();
    /// A copy of the accepted devices.
    KelmotSettings foundDevices() const { return found; }

    int getTickCount() const { return tickCount; }
    bool isTimerRunning() const { return timer.IsRunning(); }
    wxListBox* getList() const { return list; }
    wxGauge* getGauge() const { return gauge; }
    wxButton* getDoneButton() const { return doneButton; }
    wxButton* getCancelButton() const { return cancelButton; }
    const SearchSocket& getSocket() const { return search; }

private:
    void takeAnswer(const GatewayAnnouncement& answer);

    KelmotSettings found;
    wxTimer timer;
    int tickCount = 0;
    SearchSocket search;
    std::uint32_t targetAddress = BroadcastAddress;
    std::uint16_t targetPort = DiscoveryDatagram::DefaultPort;
    wxListBox* list = nullptr;
    wxGauge* gauge = nullptr;
    wxButton* doneButton = nullptr;
    wxButton* cancelButton = nullptr;
};

} // namespace kelmot
