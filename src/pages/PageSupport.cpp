/*
 * Shared layout and checking helpers for the configuration pages. setPageSizer wraps a page's
 * content in a sizer that keeps room for the vertical scroll bar, and addItem and addAddressRow
 * place controls with the common border. readNetworkEntries and validateNetworkSettings run in
 * that order before showSettingsGood; each shows its own message box and returns false on failure.
 */
#include "pages/PageSupport.h"

#include <algorithm>

#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "discovery/IPEntry.h"
#include "pages/AddressCheck.h"

namespace kelmot::PageSupport {

namespace {

// Holds a page's content at the whole width it is given, but asks for room for a vertical
// scroll bar besides: the window opens that much wider, and when the bar shows it takes
// that room rather than the content's.
class RoomForScrollBar : public wxBoxSizer {
public:
    RoomForScrollBar(wxSizer* content, int reserve) : wxBoxSizer(wxHORIZONTAL), reserve(reserve) {
        Add(content, 1, wxEXPAND);
    }
    // Adding the reserve to the minimum width makes the window open wider by the bar's width. For
    // example, content 300 wide with a 17-pixel bar asks for 317.
    wxSize CalcMin() override {
        wxSize least = wxBoxSizer::CalcMin();
        least.x += reserve;
        return least;
    }

private:
    int reserve;
};

} // namespace

void setPageSizer(wxScrolledWindow* page, wxSizer* content) {
    constexpr int ScrollStep = 10;
    page->SetScrollRate(0, ScrollStep);
    page->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
    // GetMetric can report -1 when the metric is unknown, so max keeps the reserve at zero or
    // above.
    page->SetSizer(new RoomForScrollBar(
        content, std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, page))));
}

void addItem(wxSizer* sizer, wxWindow* item) {
    sizer->Add(item, 0, wxALL, Border);
}

void addItem(wxSizer* sizer, wxSizer* item) {
    sizer->Add(item, 0, wxALL, Border);
}

IPEntry* addAddressRow(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label,
                       wxWindowID id) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_BOTTOM | wxALL, Border);
    auto* entry = new IPEntry(parent, id);
    grid->Add(entry, 0, wxALL, Border);
    return entry;
}

bool readNetworkEntries(wxWindow* parent, IPEntry* ipField, IPEntry* gatewayField,
                        IPEntry* maskField, std::uint32_t& ip, std::uint32_t& gateway,
                        std::uint32_t& mask) {
    // Bitwise & rather than && makes all three fields be read even after one fails, so every
    // output is filled in.
    const bool complete =
        ipField->getValue(&ip) & gatewayField->getValue(&gateway) & maskField->getValue(&mask);
    if (!complete)
        wxMessageBox("An address field is empty: fill in all four numbers.", "Bad IP Address",
                     wxOK | wxICON_ERROR, parent);
    return complete;
}

bool validateNetworkSettings(wxWindow* parent, std::uint32_t ip, std::uint32_t gateway,
                             std::uint32_t mask) {
    bool acceptZeroMask = false;
    // The zero-mask question comes first so the answer can be passed into the check. Answering No
    // yields ZeroMaskRefused, which gets no second box because the user has just declined.
    if (asksZeroMask(ip, gateway, mask))
        acceptZeroMask = wxMessageBox(zeroMaskQuestion(), "Error", wxYES_NO, parent) == wxYES;
    const AddressFault fault = kelmot::validateNetworkSettings(ip, gateway, mask, acceptZeroMask);
    if (fault == AddressFault::None) return true;
    if (fault != AddressFault::ZeroMaskRefused)
        wxMessageBox(addressFaultText(fault), "Error", wxOK, parent);
    return false;
}

void showSettingsGood(wxWindow* parent) {
    wxMessageBox("Network settings are valid.", "Settings are Good", wxOK, parent);
}

} // namespace kelmot::PageSupport
