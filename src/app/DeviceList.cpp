#include "app/DeviceList.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/tooltip.h>

#include "ui/ReadableColour.h"

namespace kelmot {
namespace {

constexpr const char* headings[] = {"Model", "MAC Address", "IP Address", "Interface"};
constexpr int widths[] = {50, 110, 110, 80};
constexpr int columnCount = 4;
// The widest text each column can hold; interface names run to about ten characters.
constexpr const char* widestTexts[] = {"unknown", "00:00:00:00:00:00", "255.255.255.255",
                                       "enp0s31f6"};
constexpr int textMargin = 12;

} // namespace

DeviceList::DeviceList(wxWindow* parent, wxWindowID id)
    : wxListView(parent, id, wxDefaultPosition, wxSize(Width, -1),
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES,
                 wxDefaultValidator, "listCtrl") {
    // The widths were chosen for a small font; where the platform's font is larger, a
    // column grows until its widest text fits rather than cutting MAC addresses short.
    int total = 0;
    int specified = 0;
    for (int column = 0; column < columnCount; ++column) {
        const int width =
            std::max(widths[column], GetTextExtent(widestTexts[column]).GetWidth() + textMargin);
        InsertColumn(column, headings[column], wxLIST_FORMAT_LEFT, width);
        total += width;
        specified += widths[column];
    }
    const int fitted = total + (Width - specified);
    if (fitted > Width) {
        SetMinSize(wxSize(fitted, -1));
        SetSize(wxSize(fitted, -1));
    }
    chooseRowColours();
    // A desktop switched between a light and a dark theme while Kelmot runs.
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
        chooseRowColours();
        Refresh();
        event.Skip();
    });
    Bind(wxEVT_LIST_ITEM_SELECTED, &DeviceList::updateSelectedItem, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &DeviceList::deselectItem, this);
    Bind(wxEVT_LIST_COL_BEGIN_DRAG, &DeviceList::handleColumnDrag, this);
    Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) { sortBy(event.GetColumn()); });
    // The generic list draws its rows in an inner window below the headings, which gets
    // the mouse; a native list has none. Every window of the list tells where the mouse
    // is, in the list's own coordinates.
    auto watchMouse = [this](wxWindow* window) {
        window->Bind(wxEVT_MOTION, [this, window](wxMouseEvent& event) {
            updateTip(window, ScreenToClient(window->ClientToScreen(event.GetPosition())));
            event.Skip();
        });
    };
    watchMouse(this);
    for (wxWindow* child : GetChildren())
        watchMouse(child);
}

bool DeviceList::setSession(KelmotSettings* session, Device* workingDevice) {
    this->session = session;
    this->workingDevice = workingDevice;
    refreshView();
    return true;
}

wxColour DeviceList::notFoundColour() const {
    return ReadableColour::on(GetBackgroundColour(), *wxRED);
}

wxColour DeviceList::outsideNetworkColour() const {
    return ReadableColour::on(GetBackgroundColour(), wxColour(255, 128, 0));
}

void DeviceList::chooseRowColours() {
    highlightAttr.SetTextColour(notFoundColour());
    outsideAttr.SetTextColour(outsideNetworkColour());
}

bool DeviceList::setLastSearch(LastSearch found) {
    lastSearch = std::move(found);
    return true;
}

void DeviceList::refreshView() {
    if (!session) {
        wxLogError("No KelmotSettings object set!");
        return;
    }
    rowMacs = session->macList();
    applyOrder();
    rowHighlight.assign(rowMacs.size(), false);
    rowOutside.assign(rowMacs.size(), false);
    rows.assign(rowMacs.size(), std::nullopt);
    for (std::size_t n = 0; n < rowMacs.size(); ++n) {
        const auto found = lastSearch.find(rowMacs[n]);
        rowHighlight[n] = found == lastSearch.end();
        rowOutside[n] = !rowHighlight[n] && found->second.outsideNetwork;
    }

    DeleteAllItems();
    SetItemCount(static_cast<long>(rowMacs.size()));
    Refresh();
    selectedIndex = 0;
}

bool DeviceList::insertDevice(long row, const Device& device, bool highlight) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return true;
    rows[row] = DeviceRow::of(device, lastSearch);
    rowHighlight[row] = highlight;
    RefreshItem(row);
    return true;
}

const DeviceRow* DeviceList::rowAt(long row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return nullptr;
    if (!rows[row]) {
        Device device;
        if (!session || !session->findDevice(rowMacs[row], device)) return nullptr;
        rows[row] = DeviceRow::of(device, lastSearch);
    }
    return &*rows[row];
}

void DeviceList::forgetRow(long row) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return;
    rows[row].reset();
    RefreshItem(row);
}

bool DeviceList::isHighlighted(long row) const {
    return row >= 0 && static_cast<std::size_t>(row) < rowHighlight.size() && rowHighlight[row];
}

bool DeviceList::isOutsideNetwork(long row) const {
    return row >= 0 && static_cast<std::size_t>(row) < rowOutside.size() && rowOutside[row];
}

wxString DeviceList::OnGetItemText(long item, long column) const {
    const DeviceRow* row = rowAt(item);
    if (!row) return wxEmptyString;
    switch (column) {
    case 0:
        return row->model;
    case 1:
        return row->mac;
    case 2:
        return row->address;
    case 3:
        return row->interfaceName;
    default:
        return wxEmptyString;
    }
}

wxItemAttr* DeviceList::OnGetItemAttr(long item) const {
    if (isHighlighted(item)) return &highlightAttr;
    return isOutsideNetwork(item) ? &outsideAttr : nullptr;
}

void DeviceList::commitSelection() {
    if (session && workingDevice) {
        // An empty working device would only earn a refusal on standard error.
        if (!workingDevice->getMac().isZero()) session->storeDevice(*workingDevice);
        workingDevice->reset();
    }
    long selected = GetFirstSelected();
    if (selected != -1) Select(selected, false);
    selectedIndex = 0;
}

void DeviceList::storeSelection() {
    if (!session || !workingDevice || workingDevice->getMac().isZero()) return;
    session->storeDevice(*workingDevice);
    // Its row may show an address a page changed.
    forgetRow(GetFirstSelected());
}

void DeviceList::updateSelectedItem(wxListEvent& event) {
    const long row = event.GetIndex();
    if (!session || !workingDevice || row < 0 || static_cast<std::size_t>(row) >= rowMacs.size())
        return;
    const MacAddress mac = rowMacs[row];
    Device device;
    if (!session->findDevice(mac, device)) {
        wxLogError("Don't know about device %s", mac.toString());
        reSelectLastEntry();
        return;
    }
    if (device.getType().code() != DeviceType::DA7110) {
        wxMessageBox("Only the DA7110 is currently supported by this tool", "Bad DeviceType",
                     wxOK | wxICON_INFORMATION);
        reSelectLastEntry();
        return;
    }
    *workingDevice = device;
    selectedIndex = row;
    event.Skip();
}

void DeviceList::reSelectLastEntry() {
    Device device;
    if (session && selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < rowMacs.size() &&
        session->findDevice(rowMacs[selectedIndex], device)) {
        Select(selectedIndex);
        if (workingDevice) *workingDevice = device;
        return;
    }
    long selected = GetFirstSelected();
    if (selected != -1) Select(selected, false);
}

void DeviceList::deselectItem(wxListEvent& event) {
    if (session && workingDevice) {
        if (!workingDevice->getMac().isZero()) session->storeDevice(*workingDevice);
        workingDevice->reset();
    }
    // The stored copy may carry a page's edits; its row is formatted again when drawn.
    forgetRow(event.GetIndex());
    event.Skip();
}

void DeviceList::handleColumnDrag(wxListEvent& event) {
    event.Veto();
}

void DeviceList::applyOrder() {
    if (sortedBy < 0 || !session) return;
    DeviceRow::sortBy(rowMacs, sortedBy, descending, *session, lastSearch);
}

void DeviceList::sortBy(int column) {
    if (column < 0) {
        sortedBy = -1;
        descending = false;
    } else if (column == sortedBy && !descending) {
        descending = true;
    } else {
        sortedBy = column;
        descending = false;
    }
    // The heading's arrow says which column orders the rows and which way.
    if (sortedBy < 0)
        RemoveSortIndicator();
    else
        ShowSortIndicator(sortedBy, !descending);
    // The rows move under the selection: take the working device back first and select
    // its row again afterwards.
    const MacAddress selected = workingDevice ? workingDevice->getMac() : MacAddress();
    commitSelection();
    refreshView();
    if (selected.isZero()) return;
    const auto at = std::find(rowMacs.begin(), rowMacs.end(), selected);
    if (at != rowMacs.end()) Select(static_cast<long>(at - rowMacs.begin()));
}

wxString DeviceList::tipAt(const wxPoint& point) const {
    // Rows are found by where they are drawn, so the point is tested against each shown
    // row's rectangle (in the list's coordinates, as GetItemRect gives them).
    long row = wxNOT_FOUND;
    const long first = GetTopItem();
    const long last = std::min<long>(GetItemCount(), first + GetCountPerPage() + 1);
    for (long n = std::max(first, 0L); n < last && row == wxNOT_FOUND; ++n) {
        wxRect rect;
        if (GetItemRect(n, rect) && rect.Contains(point)) row = n;
    }
    if (row != wxNOT_FOUND && isHighlighted(row)) return NotFoundTip;
    return wxEmptyString;
}

void DeviceList::updateTip(wxWindow* window, const wxPoint& point) {
    const wxString tip = tipAt(point);
    if (tip.empty())
        window->UnsetToolTip();
    else if (window->GetToolTipText() != tip)
        window->SetToolTip(tip);
}

} // namespace kelmot
