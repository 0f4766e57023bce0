#pragma once

#include <cstdint>
#include <string>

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

    friend bool operator==(const ModemAccount& a, const ModemAccount& b);
    friend bool operator!=(const ModemAccount& a, const ModemAccount& b) { return !(a == b); }
};

} // namespace kelmot
