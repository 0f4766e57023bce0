#include "discovery/IPValidator.h"

#include <algorithm>

#include <wx/textctrl.h>
#include <wx/utils.h>

#include "platform/Trace.h"

namespace kelmot {
namespace {

bool isDigit(wxUniChar c) {
    return c >= '0' && c <= '9';
}

bool acceptsDigit(const wxString& text, long from, long to, wxUniChar digit) {
    const wxString before = text.Left(from);
    const wxString after = text.Mid(to);
    const int combined = static_cast<int>(before.length() + after.length());
    if (digit == '0') {
        if (from == 0 && combined != 0) {
            traceFormat(TraceChannel::Err, "No leading zeroes %i\n", combined);
            traceFormat(TraceChannel::Err,
                        "insPt %li, endSelPt %li, strLen %i, start.Length() = %i "
                        "end.Length() = %i\n",
                        from, to, combined, static_cast<int>(before.length()),
                        static_cast<int>(after.length()));
            return false;
        }
        if (combined == 1 && (before == "0" || after == "0")) return false;
    }
    std::uint8_t ignored = 0;
    return IPValidator::parseOctet(before + digit + after, ignored);
}

} // namespace

IPValidator::IPValidator(std::uint8_t* octet) : octet(octet) {
    Bind(wxEVT_CHAR, &IPValidator::handleChar, this);
}

IPValidator::IPValidator(const IPValidator& other)
    : wxValidator(other), octet(other.octet), keyHook(other.keyHook) {
    Bind(wxEVT_CHAR, &IPValidator::handleChar, this);
}

wxTextCtrl* IPValidator::field() const {
    return dynamic_cast<wxTextCtrl*>(GetWindow());
}

bool IPValidator::parseOctet(const wxString& text, std::uint8_t& value) {
    if (text.empty()) return false;
    unsigned number = 0;
    for (wxUniChar c : text) {
        if (!isDigit(c)) return false;
        number = number * 10 + static_cast<unsigned>(c.GetValue() - '0');
        if (number > 255) return false;
    }
    value = static_cast<std::uint8_t>(number);
    return true;
}

bool IPValidator::isEditableOctet(const wxString& text) {
    std::uint8_t ignored = 0;
    return text.empty() || (text.length() <= 3 && parseOctet(text, ignored));
}

bool IPValidator::acceptsKey(const wxString& text, long from, long to, int keyCode) {
    if (keyCode >= '0' && keyCode <= '9') {
        const long length = static_cast<long>(text.length());
        from = std::clamp(from, 0L, length);
        to = std::clamp(to, from, length);
        return acceptsDigit(text, from, to, static_cast<wxUniChar>(keyCode));
    }
    switch (keyCode) {
    case WXK_BACK:
    case WXK_TAB:
    case WXK_SPACE:
    case WXK_DELETE:
    case WXK_END:
    case WXK_HOME:
    case WXK_LEFT:
    case WXK_RIGHT:
        return true;
    default:
        return false;
    }
}

void IPValidator::handleChar(wxKeyEvent& event) {
    wxTextCtrl* text = field();
    if (!text) {
        event.Skip();
        return;
    }
    if (keyHook && keyHook(event.GetKeyCode())) return;
    long from = 0;
    long to = 0;
    text->GetSelection(&from, &to);
    if (acceptsKey(text->GetValue(), from, to, event.GetKeyCode())) {
        event.Skip();
        return;
    }
    if (!wxValidator::IsSilent()) wxBell();
}

bool IPValidator::Validate(wxWindow* /*parent*/) {
    wxTextCtrl* text = field();
    if (!text || !octet) return false;
    std::uint8_t value = 0;
    if (parseOctet(text->GetValue(), value)) {
        *octet = value;
        return true;
    }
    // An emptied field stays empty for the entry to refuse as a whole: showing the old
    // byte again would let a second click send an address the user never typed.
    if (text->GetValue().empty()) return true;
    TransferToWindow();
    return false;
}

bool IPValidator::TransferToWindow() {
    if (wxTextCtrl* text = field(); text && octet) text->SetValue(wxString::Format("%u", *octet));
    return true;
}

bool IPValidator::TransferFromWindow() {
    wxTextCtrl* text = field();
    if (!text || !octet) return true;
    // Only the lowest 8 bits are kept, so the running value never needs more than that.
    unsigned value = 0;
    for (wxUniChar c : text->GetValue()) {
        if (!isDigit(c)) break;
        value = (value * 10 + static_cast<unsigned>(c.GetValue() - '0')) & 0xFFu;
    }
    *octet = static_cast<std::uint8_t>(value);
    return true;
}

} // namespace kelmot
