/*
 * Edits the device's dialing schedule: always on, or a list of start/duration intervals shown in
 * local time or GMT. Each change reads the device's CGDialTimes, edits that copy, writes it back
 * through store and rebuilds the list with refreshView, so list rows map one to one onto the
 * stored intervals in order. The state kept in selectedRow, editedRow and editing decides, through
 * updateControls, which buttons are enabled and shown. Changes reach the gateway only through
 * Apply. Retrieve, once confirmed, replaces the device's dial times with the gateway's.
 */
#include "pages/DialTimes.h"

#include <algorithm>
#include <string>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "gateway/GatewaySections.h"
#include "pages/PageSupport.h"
#include "platform/Trace.h"
#include "ui/GatewayCommand.h"

namespace kelmot {

namespace {

// Columns are at least this wide, and leave this much beside their text.
constexpr int ColumnWidth = 60;
constexpr int ColumnMargin = 16;
// A heading and four rows; more scroll.
constexpr int ListHeight = 110;

// Minutes become "H:MM"; for example, 125 gives "2:05" and 1439 gives "23:59".
wxString clockText(std::int64_t minutes) {
    return wxString::Format("%u:%02u", static_cast<unsigned>(minutes / 60),
                            static_cast<unsigned>(minutes % 60));
}

} // namespace

DialTimes::DialTimes(wxWindow* parent, wxWindowID id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // wxRB_GROUP starts a new radio group, so Always On and At specified times form one group and
    // the two time-zone buttons form another.
    alwaysOn = new wxRadioButton(this, AlwaysOnId, "Always On", wxDefaultPosition, wxDefaultSize,
                                 wxRB_GROUP);
    atTimes = new wxRadioButton(this, AtTimesId, "At specified times");
    PageSupport::addItem(top, alwaysOn);
    PageSupport::addItem(top, atTimes);

    auto* display = new wxBoxSizer(wxHORIZONTAL);
    display->AddSpacer(10);
    localTime = new wxRadioButton(this, LocalId, "Times are in local time zone", wxDefaultPosition,
                                  wxDefaultSize, wxRB_GROUP);
    gmtTime = new wxRadioButton(this, GmtId, "Times are in GMT");
    display->Add(localTime, 0, wxALIGN_CENTER | wxALL, PageSupport::Border);
    display->Add(gmtTime, 0, wxALIGN_CENTER | wxALL, PageSupport::Border);
    PageSupport::addItem(top, display);

    auto* indent = new wxBoxSizer(wxHORIZONTAL);
    indent->AddSpacer(20);
    // The editor stands beside the list rather than below it, so the page fits a laptop
    // screen's height.
    auto* area = new wxBoxSizer(wxHORIZONTAL);
    auto* listColumn = new wxBoxSizer(wxVERTICAL);
    list = new wxListCtrl(this, ListId, wxDefaultPosition, wxSize(201, ListHeight),
                          wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    // A column holds its heading and its longest time ("23:59") on the running font.
    int listWidth = 0;
    for (const char* heading : {"Start", "End", "Duration"}) {
        // Each column takes the largest of 60, its heading's width plus 16 and the width of
        // "23:59" plus 16, measured on the list's own font.
        const int width =
            std::max({ColumnWidth, list->GetTextExtent(heading).GetWidth() + ColumnMargin,
                      list->GetTextExtent("23:59").GetWidth() + ColumnMargin});
        list->AppendColumn(heading, wxLIST_FORMAT_LEFT, width);
        listWidth += width;
    }
    // The list is never narrower than its columns plus a margin, nor narrower than 201.
    list->SetMinSize(wxSize(std::max(201, listWidth + ColumnMargin), ListHeight));
    PageSupport::addItem(listColumn, list);
    auto* rowButtons = new wxBoxSizer(wxHORIZONTAL);
    editButton = new wxButton(this, EditId, "Edit");
    deleteButton = new wxButton(this, DeleteId, "Delete");
    PageSupport::addItem(rowButtons, editButton);
    PageSupport::addItem(rowButtons, deleteButton);
    PageSupport::addItem(listColumn, rowButtons);
    area->Add(listColumn);
    auto* editorColumn = new wxBoxSizer(wxVERTICAL);

    auto* editor = new wxFlexGridSizer(4, 0, 0);
    const char* labels[2] = {"Start Time: ", " Duration: "};
    for (int row = 0; row < 2; ++row) {
        PageSupport::addItem(editor, new wxStaticText(this, wxID_ANY, labels[row]));
        for (int part = 0; part < 2; ++part) {
            // Spinner index is row * 2 + part: 0 is start hours, 1 start minutes, 2 duration hours
            // and 3 duration minutes. Hours run 0 to 23 and minutes 0 to 59, and wxSP_WRAP wraps
            // past either end.
            wxSpinCtrl*& spinner = spins[row * 2 + part];
            spinner = new wxSpinCtrl(this, wxID_ANY, "0", wxDefaultPosition, wxSize(50, -1),
                                     wxSP_ARROW_KEYS | wxSP_WRAP, 0, part == 0 ? 23 : 59, 0);
            PageSupport::addItem(editor, spinner);
            if (part == 0) PageSupport::addItem(editor, new wxStaticText(this, wxID_ANY, ":"));
        }
    }
    PageSupport::addItem(editorColumn, editor);
    auto* editButtons = new wxBoxSizer(wxHORIZONTAL);
    addButton = new wxButton(this, AddId, "Add");
    updateButton = new wxButton(this, UpdateId, "Update");
    cancelButton = new wxButton(this, CancelId, "Cancel");
    PageSupport::addItem(editButtons, addButton);
    PageSupport::addItem(editButtons, updateButton);
    PageSupport::addItem(editButtons, cancelButton);
    PageSupport::addItem(editorColumn, editButtons);
    area->Add(editorColumn, 0, wxLEFT, PageSupport::Border * 4);
    indent->Add(area);
    PageSupport::addItem(top, indent);

    auto* actions = new wxBoxSizer(wxHORIZONTAL);
    PageSupport::addItem(actions, new wxButton(this, ApplyId, "Apply"));
    PageSupport::addItem(actions, new wxButton(this, RetrieveId, "Retrieve"));
    top->Add(actions, 0, wxALIGN_CENTER | wxALL, PageSupport::Border);
    PageSupport::setPageSizer(this, top);

    auto typeSelection = [this](wxCommandEvent&) { doHandleTypeSelection(); };
    alwaysOn->Bind(wxEVT_RADIOBUTTON, typeSelection);
    atTimes->Bind(wxEVT_RADIOBUTTON, typeSelection);
    auto displayChange = [this](wxCommandEvent&) { doHandleDisplayChange(); };
    localTime->Bind(wxEVT_RADIOBUTTON, displayChange);
    gmtTime->Bind(wxEVT_RADIOBUTTON, displayChange);
    list->Bind(wxEVT_LIST_ITEM_SELECTED, &DialTimes::handleRowSelected, this);
    list->Bind(wxEVT_LIST_ITEM_DESELECTED, &DialTimes::handleRowDeselected, this);
    // Vetoing the drag keeps the computed column widths fixed.
    list->Bind(wxEVT_LIST_COL_BEGIN_DRAG, [](wxListEvent& event) { event.Veto(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleEditInterval(); }, EditId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { doAddInterval(); }, AddId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { doDeleteInterval(); }, DeleteId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleCancelEdit(); }, CancelId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { applyIntervalChanges(); }, UpdateId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleApply(); }, ApplyId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleRetrieve(); }, RetrieveId);
    // Before any device is set the page opens in Always On, with every interval control disabled.
    EnableIntervals(false);
}

bool DialTimes::refreshView() {
    if (!device) return false;
    const CGDialTimes times = device->getDialTimes();
    const std::int32_t offset = times.displayOffset();
    list->Hide();
    list->DeleteAllItems();
    for (const DialInterval& interval : times.getIntervals()) {
        const long row =
            list->InsertItem(list->GetItemCount(), clockText(interval.startAt(offset)));
        list->SetItem(row, 1, clockText(interval.endAt(offset)));
        list->SetItem(row, 2, clockText(interval.duration));
    }
    list->Show();
    // Rebuilding the rows drops any selection, and any edit in progress is abandoned.
    selectedRow = -1;
    editedRow = -1;
    editing = false;
    if (times.getDisplayInUTC())
        gmtTime->SetValue(true);
    else
        localTime->SetValue(true);
    // A true dial type means timed dialing; EnableIntervals sets the matching radio button and the
    // controls with it.
    EnableIntervals(times.getDialType());
    Enable(!device->getMac().isZero());
    return true;
}

void DialTimes::EnableIntervals(bool type) {
    if (type)
        atTimes->SetValue(true);
    else
        alwaysOn->SetValue(true);
    updateControls();
}

void DialTimes::updateControls() {
    // With Always On chosen, every interval control is disabled, the spinners included, whatever
    // the editing state.
    if (alwaysOn->GetValue()) {
        for (wxWindow* w :
             {static_cast<wxWindow*>(localTime), static_cast<wxWindow*>(gmtTime),
              static_cast<wxWindow*>(list), static_cast<wxWindow*>(editButton),
              static_cast<wxWindow*>(deleteButton), static_cast<wxWindow*>(addButton),
              static_cast<wxWindow*>(updateButton), static_cast<wxWindow*>(cancelButton)})
            w->Disable();
        for (wxSpinCtrl* s : spins)
            s->Disable();
    } else {
        localTime->Enable();
        gmtTime->Enable();
        for (wxSpinCtrl* s : spins)
            s->Enable();
        list->Enable(!editing);
        // Edit and Delete need both a selected row and no edit in progress. The list itself is
        // locked while editing, so the row being edited cannot change underneath.
        editButton->Enable(!editing && selectedRow >= 0);
        deleteButton->Enable(!editing && selectedRow >= 0);
        addButton->Enable(!editing);
        updateButton->Enable(editing);
        cancelButton->Enable(editing);
    }
    // In either mode Add swaps with Update and Cancel while editing, and Layout re-fits the row
    // after the show/hide.
    addButton->Show(!editing);
    updateButton->Show(editing);
    cancelButton->Show(editing);
    Layout();
}

void DialTimes::store(const CGDialTimes& times) {
    if (device) device->setDialTimes(times);
}

DialInterval DialTimes::spunInterval(const CGDialTimes& times, const char* tracePrefix) const {
    // The spinners hold display time. For example, 7:30 gives start 450, and a 1:15 duration gives
    // 75. The offset goes into DialInterval with them, the same offset refreshView uses to show
    // start times.
    const std::int32_t start = spins[0]->GetValue() * 60 + spins[1]->GetValue();
    const std::uint32_t duration =
        static_cast<std::uint32_t>(spins[2]->GetValue() * 60 + spins[3]->GetValue());
    const std::int32_t offset = times.displayOffset();
    traceLine(TraceChannel::Err,
              std::string(tracePrefix) + ". tzOffset was " + std::to_string(offset) + " min");
    return DialInterval(start, duration, offset);
}

void DialTimes::doHandleTypeSelection() {
    if (device) {
        CGDialTimes times = device->getDialTimes();
        // The choice is written to the device at once, but it reaches the gateway only on Apply.
        times.setDialType(atTimes->GetValue());
        store(times);
    }
    updateControls();
}

void DialTimes::doHandleDisplayChange() {
    if (!device) return;
    CGDialTimes times = device->getDialTimes();
    // The list is rebuilt because the start and end columns depend on the offset that this setting
    // changes.
    times.setDisplayInUTC(gmtTime->GetValue());
    store(times);
    refreshView();
}

void DialTimes::doAddInterval() {
    if (!device) return;
    CGDialTimes times = device->getDialTimes();
    // The new interval comes from whatever the spinners show, even values left over from an
    // earlier edit.
    times.addInterval(spunInterval(times, "doAddInterval"));
    store(times);
    refreshView();
}

void DialTimes::handleRowSelected(wxListEvent& event) {
    selectedRow = event.GetIndex();
    updateControls();
}

void DialTimes::handleRowDeselected(wxListEvent& event) {
    // Deselecting some other row leaves the current selection in place.
    if (event.GetIndex() == selectedRow) selectedRow = -1;
    updateControls();
}

void DialTimes::handleEditInterval() {
    if (!device) return;
    const CGDialTimes times = device->getDialTimes();
    DialInterval interval;
    // A row that no longer exists in the stored intervals makes Edit do nothing.
    if (selectedRow < 0 || !times.intervalAt(static_cast<int>(selectedRow), interval)) return;
    editing = true;
    const std::int32_t start = interval.startAt(times.displayOffset());
    // The start is split back into spinner parts in display time; for example, 450 gives 7 and 30.
    spins[0]->SetValue(start / 60);
    spins[1]->SetValue(start % 60);
    spins[2]->SetValue(static_cast<int>(interval.duration / 60));
    spins[3]->SetValue(static_cast<int>(interval.duration % 60));
    // The row is kept apart from selectedRow, so Update replaces the row that was opened for
    // editing.
    editedRow = selectedRow;
    updateControls();
}

void DialTimes::applyIntervalChanges() {
    // With no row being edited nothing is stored, but the edit state is still cleared below.
    if (device && editedRow >= 0) {
        CGDialTimes times = device->getDialTimes();
        times.replaceInterval(static_cast<int>(editedRow),
                              spunInterval(times, "applyIntervalChanges"));
        store(times);
    }
    handleCancelEdit();
}

void DialTimes::handleCancelEdit() {
    editing = false;
    editedRow = -1;
    selectedRow = -1;
    // The fields above are cleared here as well as in refreshView, because refreshView returns
    // early when no device is set.
    refreshView();
}

void DialTimes::doDeleteInterval() {
    if (!device || selectedRow < 0) return;
    CGDialTimes times = device->getDialTimes();
    // The deletion is applied to the device's copy, and the rows are then rebuilt from it.
    times.deleteInterval(static_cast<int>(selectedRow));
    store(times);
    selectedRow = -1;
    refreshView();
}

void DialTimes::handleApply() {
    if (!device) {
        wxLogError("Current device is NULL");
        return;
    }
    // `link` is dereferenced without a check, so the gateway link must be set before Apply is
    // pressed.
    GatewayCommand command(this, *link);
    command.exchange = GatewaySections::sendDialTimes;
    command.failure = GatewayCommand::failedWithError("Dial times update update failed",
                                                      "Dial times", "Update of dial times failed.");
    command.succeeded = [this](const Ipv4Address&) {
        wxLogMessage("Updated dial times");
        wxMessageBox("Dial times updated. Gateway will reboot.", "Dial times", wxOK, this);
    };
    command.run(*device);
}

void DialTimes::handleRetrieve() {
    if (!device) {
        wxLogError("Current device is NULL");
        return;
    }
    // Anything other than Yes leaves the device's dial times untouched.
    if (wxMessageBox("If you have entered settings for this device they will be overwritten. "
                     "Continue?",
                     "Confirm", wxYES_NO, this) != wxYES)
        return;
    GatewayCommand command(this, *link);
    command.exchange = GatewaySections::fetchDialTimes;
    command.failure = {
        [](const Ipv4Address& address, int status) {
            wxLogError("Failed to retrieve dial times for device at %s", address.toString());
            wxLogError("%s", GatewayCommand::failedWithError("Dial times retrieve", status));
        },
        "Dial times", "Could not retrieve dial times"};
    command.store = [this](const Ipv4Address& address, const Device& answer) {
        // The answer's dial times replace the device's whole set of dial times, and the list is
        // rebuilt from it.
        store(answer.getDialTimes());
        refreshView();
        wxLogMessage("Retrieved dial times for device at %s", address.toString());
    };
    command.run(*device);
}

} // namespace kelmot
