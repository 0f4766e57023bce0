#include "app/DeviceList.h"

#include <algorithm>

#include <wx/log.h>
#include <wx/msgdlg.h>

namespace kelmot {
namespace {

constexpr const char* headings[] = {"Model", "MAC Address", "IP Address"};
constexpr int widths[] = {50, 110, 110};
// The widest text each column can hold.
constexpr const char* widestTexts[] = {"unknown", "00:00:00:00:00:00", "255.255.255.255"};
constexpr int textMargin = 12;

} // namespace

DeviceList::DeviceList(wxWindow* parent, wxWindowID id)
    : wxListView(parent, id, wxDefaultPosition, wxSize(Width, -1),
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES,
                 wxDefaultValidator, "listCtrl") {
    // The widths were chosen for a small font; where the platform's font is larger, a
    // column grows until its widest text fits rather than cutting MAC addresses short.
    int total = 0;
    for (int column = 0; column < 3; ++column) {
        const int width =
            std::max(widths[column], GetTextExtent(widestTexts[column]).GetWidth() + textMargin);
        InsertColumn(column, headings[column], wxLIST_FORMAT_LEFT, width);
        total += width;
    }
    const int fitted = total + (Width - (widths[0] + widths[1] + widths[2]));
    if (fitted > Width) {
        SetMinSize(wxSize(fitted, -1));
        SetSize(wxSize(fitted, -1));
    }
    highlightAttr.SetTextColour(*wxRED);
    Bind(wxEVT_LIST_ITEM_SELECTED, &DeviceList::updateSelectedItem, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &DeviceList::deselectItem, this);
    Bind(wxEVT_LIST_COL_BEGIN_DRAG, &DeviceList::handleColumnDrag, this);
}

bool DeviceList::setSession(KelmotSettings* session, Device* workingDevice) {
    this->session = session;
    this->workingDevice = workingDevice;
    refreshView();
    return true;
}

bool DeviceList::setLastSearch(const std::vector<MacAddress>& addresses) {
    lastSearch = addresses;
    std::sort(lastSearch.begin(), lastSearch.end());
    return true;
}

void DeviceList::refreshView() {
    if (!session) {
        wxLogError("No KelmotSettings object set!");
        return;
    }
    rowMacs = session->macList();
    rowHighlight.assign(rowMacs.size(), false);
    rows.assign(rowMacs.size(), std::nullopt);
    for (std::size_t n = 0; n < rowMacs.size(); ++n)
        rowHighlight[n] = !std::binary_search(lastSearch.begin(), lastSearch.end(), rowMacs[n]);

    DeleteAllItems();
    SetItemCount(static_cast<long>(rowMacs.size()));
    Refresh();
    selectedIndex = 0;
}

bool DeviceList::insertDevice(long row, const Device& device, bool highlight) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return true;
    rows[row] = DeviceRow::of(device);
    rowHighlight[row] = highlight;
    RefreshItem(row);
    return true;
}

const DeviceRow* DeviceList::rowAt(long row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return nullptr;
    if (!rows[row]) {
        Device device;
        if (!session || !session->findDevice(rowMacs[row], device)) return nullptr;
        rows[row] = DeviceRow::of(device);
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
    default:
        return wxEmptyString;
    }
}

wxItemAttr* DeviceList::OnGetItemAttr(long item) const {
    return isHighlighted(item) ? &highlightAttr : nullptr;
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

} // namespace kelmot
