#pragma once
// What every configuration page does the same way: lay out address rows and run the
// address check with its message boxes. (Gateway commands go through GatewayCommand.)

#include <cstdint>

#include <wx/string.h>

#include "model/Device.h"
#include "model/ValueTypes.h"

class wxFlexGridSizer;
class wxScrolledWindow;
class wxSizer;
class wxWindow;

namespace kelmot {

class IPEntry;

namespace PageSupport {

/// Border of every item on the pages.
inline constexpr int Border = 2;

/// Gives `page` its content: a page taller than the window scrolls up and down, never
/// sideways, and keeps room at its right for the vertical scroll bar, so neither bar ever
/// lies over its controls or pushes them out of view.
void setPageSizer(wxScrolledWindow* page, wxSizer* content);

/// Adds `item` to `sizer` with the pages' border on all sides.
void addItem(wxSizer* sizer, wxWindow* item);
void addItem(wxSizer* sizer, wxSizer* item);

/// Adds a "label + address field" row to a two-column grid; the label sits at the bottom
/// of its cell. The field's boxes all carry `id`.
IPEntry* addAddressRow(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label,
                       wxWindowID id);

/// Reads the three address fields (host order); when one has an empty octet, shows the
/// "Bad IP Address" box with `parent` as owner and returns false.
bool readNetworkEntries(wxWindow* parent, IPEntry* ipField, IPEntry* gatewayField,
                        IPEntry* maskField, std::uint32_t& ip, std::uint32_t& gateway,
                        std::uint32_t& mask);

/// Runs the address check on host-order values, showing the failing test's "Error" box
/// (or the zero-netmask question) with `parent` as owner. True when the values may be used.
bool validateNetworkSettings(wxWindow* parent, std::uint32_t ip, std::uint32_t gateway,
                             std::uint32_t mask);

/// Shows "Network settings are valid." under the caption "Settings are Good".
void showSettingsGood(wxWindow* parent);

} // namespace PageSupport
} // namespace kelmot
