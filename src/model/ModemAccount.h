#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelmot {

/// One dial-up account of a gateway's modem: GPRS (access point name) or a telephone
/// line ("POTS": number, login and the advanced dial options).
struct ModemAccount {
    std::uint32_t accountNum = 0;
    bool accountType = true; ///< set: GPRS; clear: POTS
    bool advanced = false;
    std::string modemAPN;
    std::string modemNumber;
    std::string modemUsername;
    std::string modemPassword;
    bool testDialtone = true;
    bool testBusy = true;
    bool testCarrier = true;
    bool usePulseDial = false;
    std::string custATCmd;
    std::string custATResponse;
    std::string custUnamePrompt;
    std::string custPasswordPrompt;

    /// Every field back to its default.
    void reset();

    /// A text field and the name the session file (and every other account text) gives it.
    struct TextField {
        std::string_view name;
        std::string ModemAccount::*member;
    };
    /// A dial option flag and its name.
    struct FlagField {
        std::string_view name;
        bool ModemAccount::*member;
    };
    /// The text fields, in the session file's order: "modemAPN", "modemNumber",
    /// "modemUsername", "modemPassword", "custATCmd", "custATResponse", "custUnamePrompt",
    /// "custPasswordPrompt".
    static const std::vector<TextField>& textFields();
    /// The advanced dial options, in the session file's order: "testDialtone", "testBusy",
    /// "testCarrier", "usePulseDial" ("advanced" itself is not one of them).
    static const std::vector<FlagField>& dialFlagFields();

    friend bool operator==(const ModemAccount& a, const ModemAccount& b);
    friend bool operator!=(const ModemAccount& a, const ModemAccount& b) { return !(a == b); }
};

} // namespace kelmot
