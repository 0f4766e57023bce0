#pragma once

#include <wx/scrolwin.h>

#include "gateway/GatewayLink.h"
#include "model/CGDialTimes.h"
#include "model/Device.h"

class wxButton;
class wxListCtrl;
class wxListEvent;
class wxRadioButton;
class wxSpinCtrl;

namespace kelmot {

/// The Dial Times page: when the gateway's modem may dial.
/// Edits the frame's working device in place: every change is stored at once.
class DialTimes : public wxScrolledWindow {
public:
    enum {
        AlwaysOnId = 5999,
        AtTimesId = 6000,
        ListId = 6001,
        LocalId = 6002,
        GmtId = 6003,
        AddId = 6004,
        ApplyId = 6005,
        RetrieveId = 6006,
        CancelId = 6007,
        DeleteId = 6008,
        EditId = 6009,
        UpdateId = 6010,
    };

    DialTimes(wxWindow* parent, wxWindowID id);

    /// The device the page edits (not owned); nothing is shown until refreshView.
    void setDevice(Device* device) { this->device = device; }
    /// How the page reaches the gateway (not owned; the frame's link).
    void setGatewayLink(const GatewayLink* link) { this->link = link; }
    /// Redisplays the schedule and returns to idle; false when no device is set.
    bool refreshView();

    wxListCtrl* intervalList() const { return list; }
    /// Start hours, start minutes, duration hours, duration minutes.
    wxSpinCtrl* spin(int n) const { return spins[n]; }

private:
    void EnableIntervals(bool type);
    void updateControls();
    void store(const CGDialTimes& times);
    /// The window the spin controls describe, on the shown clock.
    DialInterval spunInterval(const CGDialTimes& times, const char* tracePrefix) const;
    void doHandleTypeSelection();
    void doHandleDisplayChange();
    void doAddInterval();
    void handleRowSelected(wxListEvent& event);
    void handleRowDeselected(wxListEvent& event);
    void handleEditInterval();
    void applyIntervalChanges();
    void handleCancelEdit();
    void doDeleteInterval();
    void handleApply();
    void handleRetrieve();

    Device* device = nullptr;
    const GatewayLink* link = nullptr;
    bool editing = false;
    long selectedRow = -1;
    long editedRow = -1;
    wxRadioButton* alwaysOn = nullptr;
    wxRadioButton* atTimes = nullptr;
    wxRadioButton* localTime = nullptr;
    wxRadioButton* gmtTime = nullptr;
    wxListCtrl* list = nullptr;
    wxSpinCtrl* spins[4] = {};
    wxButton* editButton = nullptr;
    wxButton* deleteButton = nullptr;
    wxButton* addButton = nullptr;
    wxButton* updateButton = nullptr;
    wxButton* cancelButton = nullptr;
};

} // namespace kelmot
