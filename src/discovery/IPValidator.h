#pragma once

#include <cstdint>
#include <functional>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/validate.h>

class wxTextCtrl;

namespace kelmot {

/// Validator of one octet field of an IPEntry: lets only keystrokes through that keep the
/// field a number from 0 to 255 without leading zeroes, and moves the value between the
/// field and its byte.
class IPValidator : public wxValidator {
public:
    /// Called with each key before the filter looks at it; true when it took the key
    /// (moving between the fields of an address, say).
    using KeyHook = std::function<bool(int keyCode)>;

    /// `octet` (not owned) holds the field's value; copies share it.
    explicit IPValidator(std::uint8_t* octet);
    IPValidator(const IPValidator& other);
    IPValidator& operator=(const IPValidator&) = delete;

    wxObject* Clone() const override { return new IPValidator(*this); }
    /// True and the value stored when the whole text is a number below 256; true and
    /// nothing stored for an empty field (the entry refuses it); otherwise the field shows
    /// the byte again. Silent.
    bool Validate(wxWindow* parent) override;
    /// Shows the byte in decimal.
    bool TransferToWindow() override;
    /// Stores the lowest 8 bits of the number the text starts with (0 for no number).
    bool TransferFromWindow() override;

    /// The key filter: whether `keyCode` typed into `text`, whose selection runs from
    /// `from` to `to`, may go in.
    static bool acceptsKey(const wxString& text, long from, long to, int keyCode);
    /// Whether the whole text is an unsigned decimal number below 256 (into `value`).
    static bool parseOctet(const wxString& text, std::uint8_t& value);
    /// Whether the text may stand in a field while the user edits it: empty, or what
    /// the key filter could have typed (at most three digits, below 256).
    static bool isEditableOctet(const wxString& text);

    /// Copies made after this (the field's own) call `hook` first on every key.
    void setKeyHook(KeyHook hook) { keyHook = std::move(hook); }

private:
    void handleChar(wxKeyEvent& event);
    wxTextCtrl* field() const;

    std::uint8_t* octet;
    KeyHook keyHook;
};

} // namespace kelmot
