#pragma once

#include <array>
#include <cstdint>

#include <wx/sizer.h>

#include "discovery/IPValidator.h"

class wxTextCtrl;
class wxWindow;

namespace kelmot {

/// A four-field dotted-quad address entry (a sizer; its fields are children of the
/// window given). Values are IPv4 addresses in host byte order.
class IPEntry : public wxBoxSizer {
public:
    IPEntry(wxWindow* parent, wxWindowID id);

    /// Shows the four bytes of `value`, octet 0 the most significant. Returns true.
    bool setValue(std::uint32_t value);
    /// Reads every field through its validator and combines the octets; false only
    /// without an output.
    bool getValue(std::uint32_t* value);
    void enable(bool flag);
    void clear() { setValue(0); }

    wxTextCtrl* field(std::size_t n) const { return fields.at(n); }

private:
    wxWindowID windowId;
    std::array<wxTextCtrl*, 4> fields{};
    std::array<std::uint8_t, 4> octets{};
    std::array<IPValidator, 4> validators;
};

} // namespace kelmot
