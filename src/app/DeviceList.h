#pragma once

#include <optional>
#include <vector>

#include <wx/listctrl.h>

#include "app/DeviceRow.h"
#include "discovery/FoundOn.h"
#include "model/Device.h"
#include "model/KelmotSettings.h"
#include "model/ValueTypes.h"

namespace kelmot {

/// The list of the session's devices (model, MAC address, contact address, the interface
/// the last search heard it on), in ascending MAC order; devices the last search did not
/// find are drawn in red, those that answered from outside their interface's network in
/// orange, each shade chosen against the theme's background so it stays readable on a
/// light and a dark one. Selecting a row
/// copies its device into the frame's working device, deselecting stores it back. A
/// virtual list: rows are formatted only when shown, so large sessions stay fast.
class DeviceList : public wxListView {
public:
    /// The list's width in pixels; more when the platform's font needs wider columns.
    static constexpr int Width = 354;
    /// The text colour of a gateway the last search did not find, on this list's background.
    wxColour notFoundColour() const;
    /// The text colour of a gateway that answered from outside its interface's network, on
    /// this list's background.
    wxColour outsideNetworkColour() const;
    /// The tooltip of a red row.
    static constexpr const char* NotFoundTip = "Not found by the last search";

    DeviceList(wxWindow* parent, wxWindowID id);

    /// The frame's session and working device (neither owned); fills the list. True.
    bool setSession(KelmotSettings* session, Device* workingDevice);
    /// The gateways found by the latest search, with where they answered. True.
    bool setLastSearch(LastSearch found);
    const LastSearch& getLastSearch() const { return lastSearch; }
    /// Rebuilds every row from the session; afterwards no row is selected.
    void refreshView();
    /// Fills one row from the device. True.
    bool insertDevice(long row, const Device& device, bool highlight);
    /// Stores the working device into the session, resets it and clears the selection.
    void commitSelection();
    /// Stores the working device into the session and leaves it selected.
    void storeSelection();
    /// Selects the row of the device last selected again, or clears the selection.
    void reSelectLastEntry();

    long getSelectedIndex() const { return selectedIndex; }
    /// Orders the rows by a column's text (ties by MAC address), ascending, or descending
    /// when that column already orders them ascending; -1 gives back the MAC order. Keeps
    /// the selected device selected.
    void sortBy(int column);
    int sortColumn() const { return sortedBy; }
    /// The MAC addresses of the rows, top to bottom.
    const std::vector<MacAddress>& rowOrder() const { return rowMacs; }
    bool sortDescending() const { return descending; }
    /// The tooltip of the row under `point` (list coordinates): "Not found by the last
    /// search" over a red row, empty elsewhere.
    wxString tipAt(const wxPoint& point) const;
    /// Whether the row is drawn in red (its device was not found by the last search).
    bool isHighlighted(long row) const;
    /// Whether the row is drawn in dark orange (found outside its interface's network).
    bool isOutsideNetwork(long row) const;

protected:
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

private:
    void updateSelectedItem(wxListEvent& event);
    void deselectItem(wxListEvent& event);
    void handleColumnDrag(wxListEvent& event);
    /// Picks the red and orange rows' shades for the theme's background.
    void chooseRowColours();
    void updateTip(wxWindow* window, const wxPoint& point);
    void applyOrder();
    const DeviceRow* rowAt(long row) const;
    void forgetRow(long row);

    KelmotSettings* session = nullptr;
    Device* workingDevice = nullptr;
    long selectedIndex = 0;
    LastSearch lastSearch;
    int sortedBy = -1; ///< -1: ascending MAC order, as the list starts
    bool descending = false;

    std::vector<MacAddress> rowMacs;
    std::vector<bool> rowHighlight;
    std::vector<bool> rowOutside;
    mutable std::vector<std::optional<DeviceRow>> rows;
    mutable wxItemAttr highlightAttr;
    mutable wxItemAttr outsideAttr;
};

} // namespace kelmot
