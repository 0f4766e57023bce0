#pragma once

#include <string>

#include <wx/scrolwin.h>

#include "gateway/GatewayLink.h"
#include "model/Device.h"
#include "model/ModemAccount.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxTextCtrl;

namespace kelmot {

/// The Modem Accounts page: the four dial-up accounts.
/// Edits the frame's working device in place: every edit is stored at once.
class ModAccountPanel : public wxScrolledWindow {
public:
    enum {
        AdvancedId = 5999,
        GprsId = 6000,
        PotsId = 6001,
        NoDialtoneId = 6002,
        BusyId = 6003,
        NoCarrierId = 6004,
        PulseId = 6005,
        ToneId = 6006,
        UsernameId = 6007,
        PasswordId = 6008,
        PhoneId = 6009,
        ApnId = 6010,
        CustomAtId = 6011,
        ResponseId = 6012,
        UsernamePromptId = 6013,
        PasswordPromptId = 6014,
        AccountId = 6015,
        ApplyAllId = 6017,
    };
    /// Longest text of the APN, user name, password and phone number fields.
    static constexpr int FieldLength = 32;
    /// Characters the custom dialogue fields show at once; longer text scrolls in them.
    static constexpr int CustomChars = 24;

    ModAccountPanel(wxWindow* parent, wxWindowID id);

    /// The device the page edits (not owned); nothing is shown until refreshView.
    void setDevice(Device* device) { this->device = device; }
    /// How the page reaches the gateway (not owned; the frame's link).
    void setGatewayLink(const GatewayLink* link) { this->link = link; }
    /// Redisplays the chosen account from the device; false when no device is set.
    bool refreshView();

    /// The chosen account; false (and the defaults, nothing stored) when the device lacks it.
    bool getCurrentAccount(ModemAccount& account);
    /// Stores the account into the device; false without a device.
    bool updateCurrentAccount(const ModemAccount& account);

private:
    void updateActiveWidgets();
    void handleFlag(bool ModemAccount::*member, bool value, bool reenable);
    void handleText(wxTextCtrl* field, std::string ModemAccount::*member);
    void handleApplyAll();
    wxTextCtrl* makeField(wxWindow* parent, wxWindowID id, int width, long style = 0);

    Device* device = nullptr;
    const GatewayLink* link = nullptr;
    bool updating = false;
    wxChoice* accountChoice = nullptr;
    wxRadioButton* gprsButton = nullptr;
    wxRadioButton* potsButton = nullptr;
    wxTextCtrl* apnField = nullptr;
    wxTextCtrl* usernameField = nullptr;
    wxTextCtrl* passwordField = nullptr;
    wxTextCtrl* phoneField = nullptr;
    wxCheckBox* advancedBox = nullptr;
    wxCheckBox* dialtoneBox = nullptr;
    wxCheckBox* busyBox = nullptr;
    wxCheckBox* carrierBox = nullptr;
    wxRadioButton* toneButton = nullptr;
    wxRadioButton* pulseButton = nullptr;
    wxTextCtrl* customAtField = nullptr;
    wxTextCtrl* responseField = nullptr;
    wxTextCtrl* usernamePromptField = nullptr;
    wxTextCtrl* passwordPromptField = nullptr;
};

} // namespace kelmot
