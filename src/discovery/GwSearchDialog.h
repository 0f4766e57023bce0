#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "discovery/FoundOn.h"
#include "discovery/SearchSession.h"
#include "model/KelmotSettings.h"

class wxButton;
class wxGauge;
class wxListBox;

namespace kelmot {

/// Finds the gateways on the local network: sends the search request out of every
/// target (again at 1 s and 3 s) and, for at least 15 seconds, collects the answers of
/// DA7110 gateways into devices of its own, with the interface each answered on.
class GwSearchDialog : public wxDialog {
public:
    static constexpr int ListId = 5999;
    static constexpr int GaugeId = 6000;
    static constexpr int TimerId = 6001;
    static constexpr int TickMs = 200;
    static constexpr int SearchMs = 15000;
    /// How long the search listens after its last request went out, at least.
    static constexpr int ListenAfterSendingMs = 2000;
    static constexpr std::size_t AnswersPerTick = 5;
    /// Reads of the queue when the time is up, each of up to SearchSession::MaxReadsPerTake
    /// datagrams: room for every answer a full receive queue can hold.
    static constexpr int LateRounds = 64;
    /// Appended to the list line of a gateway that answered from outside the network of
    /// its interface.
    static constexpr const char* OutsideNetworkMark = " outside network";

    GwSearchDialog(wxWindow* parent, wxWindowID id, const wxString& title);

    /// Where the request goes and to which port; every interface that can broadcast on
    /// port 4800 unless set.
    void setTarget(SearchTargetList targets, std::uint16_t port);
    /// Runs one search and returns the id of the button that ended it.
    int ShowModal() override;
    /// The first steps of ShowModal: buttons, socket, first requests, timer.
    void startSearch();
    /// One timer tick: the progress, the requests due, and up to five answers read.
    void tick();
    /// A copy of the accepted devices.
    KelmotSettings foundDevices() const { return found; }
    /// Where each accepted gateway answered, by MAC address.
    const LastSearch& foundOn() const { return where; }
    /// How long this search lasts (ms): the gauge's range.
    int searchLengthMs() const { return searchLength; }

    int getTickCount() const { return tickCount; }
    bool isTimerRunning() const { return timer.IsRunning(); }
    wxListBox* getList() const { return list; }
    wxGauge* getGauge() const { return gauge; }
    wxButton* getDoneButton() const { return doneButton; }
    wxButton* getCancelButton() const { return cancelButton; }
    /// The search under way; nullptr before startSearch.
    const SearchSession* getSession() const { return search.get(); }

private:
    void takeAnswer(const SearchAnswer& answer);
    void recordWhere(const SearchAnswer& answer);
    void takeLateAnswers();
    void reportSilence();

    KelmotSettings found;
    LastSearch where;
    wxTimer timer;
    int tickCount = 0;
    int searchLength = SearchMs;
    bool silenceReported = false;
    std::unique_ptr<SearchSession> search;
    SearchTargetList targets;
    bool targetsGiven = false;
    std::uint16_t targetPort = DiscoveryDatagram::DefaultPort;
    wxListBox* list = nullptr;
    wxGauge* gauge = nullptr;
    wxButton* doneButton = nullptr;
    wxButton* cancelButton = nullptr;
};

} // namespace kelmot
