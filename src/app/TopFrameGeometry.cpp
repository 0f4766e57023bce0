#include "app/KelmotTopFrame.h"

// The frame's size and place: its best size from the pages, and what it remembers of
// where the user left it.

#include <algorithm>

#include <wx/config.h>
#include <wx/display.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/splitter.h>

#include "app/DeviceList.h"
#include "settings/SettingKeys.h"

namespace kelmot {

wxSize KelmotTopFrame::pagesBestSize() const {
    wxSize pages(0, 0);
    int tabs = 0;
    for (std::size_t n = 0; n < notebook->GetPageCount(); ++n) {
        // A scrolling page reports a small best size; what it holds is its virtual size.
        wxWindow* page = notebook->GetPage(n);
        pages.IncTo(page->GetBestSize());
        pages.IncTo(page->GetBestVirtualSize());
        // A tab is its label and the theme's padding; a notebook that is too narrow hides
        // tabs behind arrows.
        tabs += notebook->GetTextExtent(notebook->GetPageText(n)).GetWidth() +
                2 * notebook->GetCharHeight() + TabSpacing;
    }
    wxSize wanted = notebook->CalcSizeFromPage(pages);
    wanted.IncTo(wxSize(tabs, 0));
    return wanted;
}

wxSize KelmotTopFrame::defaultClientSize() const {
    const int sash = statusSplitter->GetSashSize();
    const wxSize pages = pagesBestSize();
    const wxSize list = deviceList->GetBestSize();
    const int width = list.GetWidth() + listSplitter->GetSashSize() + pages.GetWidth();
    const int height = std::max(pages.GetHeight(), MinimumListHeight) + sash +
                       statusPanel->GetBestSize().GetHeight();
    return wxSize(width, height);
}

namespace {

// The client area of the screen that shows most of `rect`, or of the first screen when
// none shows any of it (its screen is gone).
wxRect screenFor(const wxRect& rect) {
    wxRect best = wxDisplay(0u).GetClientArea();
    int bestArea = 0;
    for (unsigned n = 0; n < wxDisplay::GetCount(); ++n) {
        const wxRect area = wxDisplay(n).GetClientArea();
        const wxRect shown = area.Intersect(rect);
        const int size = shown.IsEmpty() ? 0 : shown.width * shown.height;
        if (size > bestArea) {
            best = area;
            bestArea = size;
        }
    }
    return best;
}

// `rect` made to fit `screen` and moved onto it, as little as it takes.
wxRect onScreen(wxRect rect, const wxRect& screen) {
    rect.width = std::min(rect.width, screen.width);
    rect.height = std::min(rect.height, screen.height);
    rect.x = std::clamp(rect.x, screen.x, screen.GetRight() + 1 - rect.width);
    rect.y = std::clamp(rect.y, screen.y, screen.GetBottom() + 1 - rect.height);
    return rect;
}

// The least room the notebook's own widget needs: the tab row (at its narrowest one tab
// between the scroll arrows) over a small page. Given less, GTK complains at every
// allocation and draws the tabs over each other.
wxSize notebookLeastSize(const wxNotebook* notebook) {
    const int line = notebook->GetCharHeight();
    int widest = 0;
    for (std::size_t n = 0; n < notebook->GetPageCount(); ++n)
        widest = std::max(widest, notebook->GetTextExtent(notebook->GetPageText(n)).GetWidth());
    wxSize least = notebook->CalcSizeFromPage(wxSize(line, 2 * line));
    least.IncTo(wxSize(widest + 6 * line, 0));
    return least;
}

} // namespace

void KelmotTopFrame::keepTabsInView() {
    // Never narrower than the list's columns beside the notebook's tab row: squeezed
    // below that, GTK complains at every allocation and draws the tabs over each other.
    // Again once the hidden pages are in, as their tabs widen the row.
    const wxSize least = notebookLeastSize(notebook);
    notebook->SetMinSize(least);
    SetMinClientSize(wxSize(
        deviceList->GetMinSize().GetWidth() + listSplitter->GetSashSize() + least.GetWidth(), -1));
}

void KelmotTopFrame::placeWindow(const wxPoint& pos, const wxSize& size) {
    wxConfigBase* store = wxConfigBase::Get(false);
    const wxString group(GeometryGroup);
    const wxSize rememberedSize =
        store ? wxSize(static_cast<int>(store->ReadLong(group + "/Width", 0)),
                       static_cast<int>(store->ReadLong(group + "/Height", 0)))
              : wxSize(0, 0);
    const bool sizeRemembered =
        rememberedSize.x >= MinimumPaneSize * 3 && rememberedSize.y >= MinimumPaneSize * 3;
    // The default size is the pages' own, so only a window without a remembered size waits
    // for them before it shows. Built while the store's path is still the caller's: the
    // pages read their settings.
    if (size == wxDefaultSize && !sizeRemembered) buildPages();
    keepTabsInView();
    wantedListWidth = listSplitter->GetSashPosition();
    wantedStatusHeight = statusPanel->GetBestSize().GetHeight() + statusSplitter->GetSashSize();
    keepSplits();
    if (size != wxDefaultSize) { // a caller that names a size keeps it
        applySplits();
        return;
    }
    if (!sizeRemembered) SetClientSize(defaultClientSize());
    wxRect placed(pos == wxDefaultPosition ? wxPoint(0, 0) : pos,
                  sizeRemembered ? rememberedSize : GetSize());
    bool maximized = false;
    if (store) {
        const wxString previous = store->GetPath();
        store->SetPath(GeometryGroup);
        placed.x = static_cast<int>(store->ReadLong("X", placed.x));
        placed.y = static_cast<int>(store->ReadLong("Y", placed.y));
        maximized = store->ReadBool("Maximized", false);
        wantedListWidth = store->ReadLong("ListWidth", wantedListWidth);
        wantedStatusHeight = store->ReadLong("StatusHeight", wantedStatusHeight);
        store->SetPath(previous);
    }
    // A window remembered on a screen that is gone, or larger than this one, comes back
    // whole on a screen that is there.
    placed = onScreen(placed, screenFor(placed));
    SetSize(placed);
    Layout();
    applySplits();
    // Maximized only once the window is on the screen: a window manager that maps a
    // window maximized has no other size to give it back when the user restores it.
    if (maximized) maximizeWhenShown = true;
}

void KelmotTopFrame::keepSplits() {
    // A window manager hands the frame its size some time after it is shown, and a
    // maximized one a second time: each new width of the list's split and each new
    // height of the Status split gets the list's width and the Status box's height
    // again, so neither is lost to a size the window had on the way (and was squeezed
    // to, while it was small).
    // The split's own handling of the size comes first; it may still clamp the sash to
    // the size it had before.
    listSplitter->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (event.GetSize().GetWidth() != listSplitWidth)
            CallAfter([this] { splitList(listSplitter->GetSize().GetWidth()); });
        event.Skip();
    });
    statusSplitter->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (event.GetSize().GetHeight() != statusSplitHeight)
            CallAfter([this] { splitStatus(statusSplitter->GetSize().GetHeight()); });
        event.Skip();
    });
    // The size and place to come back to from maximized. A window manager may send the
    // maximized size before it says the window is maximized, so the size is taken only
    // once the events of a change are all handled.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        if (IsShownOnScreen() && !IsMaximized() && !IsIconized()) normalRect = GetRect();
        if (maximizeWhenShown && IsShownOnScreen()) {
            maximizeWhenShown = false;
            Maximize();
        }
        event.Skip();
    });
    // What the user drags is what the window keeps (and remembers) from then on. Only a
    // drag asks first; a split that moves because the window changed size only says
    // afterwards. The list's split asks through the Status split, its parent, too.
    statusSplitter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, [this](wxSplitterEvent& event) {
        wxObject* dragged = event.GetEventObject();
        // Read once the split has moved to where the drag put it.
        CallAfter([this, dragged] {
            if (dragged == listSplitter) wantedListWidth = listSplitter->GetSashPosition();
            if (dragged == statusSplitter)
                wantedStatusHeight =
                    statusSplitter->GetSize().GetHeight() - statusSplitter->GetSashPosition();
        });
        event.Skip();
    });
}

void KelmotTopFrame::applySplits() {
    splitList(listSplitter->GetSize().GetWidth());
    splitStatus(statusSplitter->GetSize().GetHeight());
}

void KelmotTopFrame::splitList(int width) {
    if (wantedListWidth < 0 || width <= 0) return;
    // The list keeps the width its columns need (a least size of its own), the pages
    // what is left.
    listSplitter->SetSashPosition(std::clamp(wantedListWidth, MinimumPaneSize,
                                             std::max(MinimumPaneSize, width - MinimumPaneSize)));
    listSplitWidth = width;
}

void KelmotTopFrame::splitStatus(int height) {
    if (wantedStatusHeight < 0 || height <= 0) return;
    // The pages keep room for their tabs; the Status box gives way first.
    const int pages = std::max(MinimumPaneSize, notebookLeastSize(notebook).GetHeight());
    statusSplitter->SetSashPosition(height - std::clamp(wantedStatusHeight, MinimumPaneSize,
                                                        std::max(MinimumPaneSize, height - pages)));
    statusSplitHeight = height;
}

void KelmotTopFrame::saveGeometry() const {
    wxConfigBase* store = wxConfigBase::Get(false);
    if (!store) return;
    const wxString previous = store->GetPath();
    store->SetPath(GeometryGroup);
    store->Write("Maximized", IsMaximized());
    // A maximized window keeps the size it had before, to come back to.
    const wxRect rect = IsMaximized() || IsIconized() ? normalRect : GetRect();
    if (!rect.IsEmpty()) {
        store->Write("X", static_cast<long>(rect.x));
        store->Write("Y", static_cast<long>(rect.y));
        store->Write("Width", static_cast<long>(rect.width));
        store->Write("Height", static_cast<long>(rect.height));
    }
    // The splits as they are, or what the user gave them where a small window squeezes
    // them now.
    const int width = listSplitter->GetSize().GetWidth();
    const int listWidth = wantedListWidth > width - MinimumPaneSize
                              ? wantedListWidth
                              : listSplitter->GetSashPosition();
    const int height = statusSplitter->GetSize().GetHeight();
    const int statusHeight = wantedStatusHeight > height - MinimumPaneSize
                                 ? wantedStatusHeight
                                 : height - statusSplitter->GetSashPosition();
    store->Write("ListWidth", static_cast<long>(listWidth));
    store->Write("StatusHeight", static_cast<long>(statusHeight));
    store->SetPath(previous);
    store->Flush();
}

} // namespace kelmot
