#pragma once
// One gateway's configuration as plain text meant to be kept in a version control system:
// one "section.field = value" line per field, always in the same order and holding nothing
// that changes by itself (no time stamp, no status), so two snapshots of an unchanged
// gateway are the same bytes and one changed field is one changed line.
//
// Values are printable US-ASCII: every other byte, and the backslash, is written "\xNN"
// (printableText), and so is a blank that starts or ends a value, which editors and diff
// tools would otherwise drop. The text holds every field a session file keeps for the
// device, so reading it back gives the same device.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "model/Device.h"

namespace kelmot {

class HistoryText {
public:
    /// Whether modem passwords are written in clear or masked.
    enum class Secrets { Masked, Kept };

    /// What a masked password reads as: a backslash that starts no "\xNN" escape, so no
    /// password, whatever it holds, is ever written the same way.
    static constexpr const char* MaskedValue = "\\masked";

    /// The device as history text. With Secrets::Masked a non-empty modem password is
    /// written as MaskedValue; an empty one stays empty.
    static std::string write(const Device& device, Secrets secrets);

    /// Reads history text of any bytes into `device` (freshly constructed). The numbers of
    /// the accounts whose password was masked go to `masked`; their password is left empty
    /// for the caller to fill in. False with `error` naming the line ("line 7: ...") when
    /// the text is not history text: a line of another form, an unknown section or field, a
    /// value the field cannot hold, a field given twice, a field the account's type does not
    /// keep, or no "device.mac" line.
    static bool read(std::string_view text, Device& device, std::set<std::uint32_t>& masked,
                     std::string& error);

    /// A value as it stands after " = ": printableText with blanks at either end escaped.
    static std::string escapeValue(std::string_view value);
};

} // namespace kelmot
