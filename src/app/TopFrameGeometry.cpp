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

void KelmotTopFrame::placeWindow(const wxPoint& pos, const wxSize& size) {
    if (size != wxDefaultSize) return; // a caller that names a size keeps it
    const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(this) == wxNOT_FOUND
                                        ? 0u
                                        : static_cast<unsigned>(wxDisplay::GetFromWindow(this)))
                              .GetClientArea();
    const wxPoint origin = pos == wxDefaultPosition ? wxPoint(screen.x, screen.y) : pos;
    // The default size is the pages' own, so only a window without a remembered size waits
    // for them before it shows.
    auto defaultPlace = [&] {
        buildPages();
        SetClientSize(defaultClientSize());
        wxRect place(origin, GetSize());
        place.width = std::min(place.width, screen.width);
        place.height = std::min(place.height, screen.height);
        return place;
    };
    wxConfigBase* store = wxConfigBase::Get(false);
    const wxString group(GeometryGroup);
    const bool sizeRemembered =
        store && store->HasEntry(group + "/Width") && store->HasEntry(group + "/Height");
    // Built while the store's path is still the caller's: the pages read their settings.
    wxRect placed = sizeRemembered ? wxRect(origin, wxSize(0, 0)) : defaultPlace();
    bool maximized = false;
    bool rememberedFits = false;
    int listWidth = listSplitter->GetSashPosition();
    int statusHeight = statusPanel->GetBestSize().GetHeight() + statusSplitter->GetSashSize();
    if (store) {
        const wxString previous = store->GetPath();
        store->SetPath(GeometryGroup);
        wxRect remembered(store->ReadLong("X", placed.x), store->ReadLong("Y", placed.y),
                          store->ReadLong("Width", placed.width),
                          store->ReadLong("Height", placed.height));
        // A window remembered on a screen that is gone, or larger than this one, comes
        // back where it can be seen.
        rememberedFits = remembered.width >= MinimumPaneSize * 3 &&
                         remembered.height >= MinimumPaneSize * 3 && screen.Contains(remembered);
        if (rememberedFits) placed = remembered;
        maximized = store->ReadBool("Maximized", false);
        listWidth = store->ReadLong("ListWidth", listWidth);
        statusHeight = store->ReadLong("StatusHeight", statusHeight);
        store->SetPath(previous);
    }
    if (sizeRemembered && !rememberedFits) placed = defaultPlace();
    SetSize(placed);
    Layout();
    listSplitter->SetSashPosition(std::clamp(
        listWidth, MinimumPaneSize, std::max(MinimumPaneSize, placed.width - MinimumPaneSize)));
    const int splitHeight = statusSplitter->GetSize().GetHeight();
    statusSplitter->SetSashPosition(
        splitHeight - std::clamp(statusHeight, MinimumPaneSize,
                                 std::max(MinimumPaneSize, splitHeight - MinimumPaneSize)));
    if (maximized) Maximize();
}

void KelmotTopFrame::saveGeometry() const {
    wxConfigBase* store = wxConfigBase::Get(false);
    if (!store) return;
    const wxString previous = store->GetPath();
    store->SetPath(GeometryGroup);
    store->Write("Maximized", IsMaximized());
    // A maximized window keeps the size it had before, to come back to.
    if (!IsMaximized() && !IsIconized()) {
        const wxRect rect = GetRect();
        store->Write("X", static_cast<long>(rect.x));
        store->Write("Y", static_cast<long>(rect.y));
        store->Write("Width", static_cast<long>(rect.width));
        store->Write("Height", static_cast<long>(rect.height));
    }
    store->Write("ListWidth", static_cast<long>(listSplitter->GetSashPosition()));
    store->Write("StatusHeight", static_cast<long>(statusSplitter->GetSize().GetHeight() -
                                                   statusSplitter->GetSashPosition()));
    store->SetPath(previous);
    store->Flush();
}

} // namespace kelmot
