/*
 * The Modem Accounts page edits one of four accounts at a time. accountChoice picks the account
 * number and refreshView copies that account into the controls. Every checkbox, radio button and
 * text change writes back at once: the handler reads the account from the device, changes one
 * member and stores the whole account collection again. The updating flag keeps refreshView and
 * the constructor from echoing their own control changes into the device. updateActiveWidgets
 * enables the GPRS or the POTS controls, and the advanced ones only with POTS chosen and the
 * advanced box ticked. Apply All sends every stored account to the gateway.
 */
#include "pages/ModAccountPanel.h"

#include <algorithm>
#include <sstream>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gateway/GatewaySections.h"
#include "model/CGModemAccounts.h"
#include "pages/ModemFieldText.h"
#include "pages/PageSupport.h"
#include "platform/Trace.h"
#include "ui/GatewayCommand.h"
#include "ui/TextFit.h"

namespace kelmot {

namespace {

// A 55-character separator line for the account dump that getCurrentAccount writes to the trace.
const std::string Rule(55, '@');

// Drops, as it is typed, what a modem field may not hold; control keys (editing,
// navigation) pass.
void filterModemKey(wxKeyEvent& event) {
    // Calling Skip lets the control take the key, and returning without it drops the key. Keys
    // with no character (WXK_NONE), control characters below 0x20 such as backspace, Delete, and
    // any key with Ctrl held all pass. '|' (0x7C) and 'é' (0xE9) are dropped.
    const int key = static_cast<int>(event.GetUnicodeKey());
    if (key == WXK_NONE || key < 0x20 || key == WXK_DELETE || isModemFieldChar(key) ||
        event.ControlDown())
        event.Skip();
}

} // namespace

// Every text field on the page is built here, so each one gets the key filter.
wxTextCtrl* ModAccountPanel::makeField(wxWindow* parent, wxWindowID id, int width, long style) {
    auto* field =
        new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxSize(width, -1), style);
    field->Bind(wxEVT_CHAR, filterModemKey);
    return field;
}

ModAccountPanel::ModAccountPanel(wxWindow* parent, wxWindowID id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL) {
    // updating stays true until construction ends, so no handler stores into a device while the
    // page is being built.
    updating = true;
    auto* top = new wxBoxSizer(wxVERTICAL);

    auto* accountRow = new wxBoxSizer(wxHORIZONTAL);
    accountRow->Add(new wxStaticText(this, wxID_ANY, "Current Account"), 0, wxALIGN_CENTER);
    accountChoice = new wxChoice(this, AccountId);
    // The selection index is used directly as the account number, so "Account 1" is account 0 and
    // "Account 4" is account 3.
    for (int n = 1; n <= 4; ++n)
        accountChoice->Append(wxString::Format("Account %d", n));
    accountChoice->SetSelection(0);
    accountRow->Add(accountChoice);
    PageSupport::addItem(top, accountRow);

    // The fields have the width their longest text needs and take what the window has
    // beyond it; what is typed into them never widens the page.
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->AddGrowableCol(1, 1);
    gprsButton = new wxRadioButton(this, GprsId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxRB_GROUP);
    grid->Add(gprsButton);
    auto* gprsBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "GPRS");
    wxWindow* gprsParent = gprsBox->GetStaticBox();
    gprsBox->Add(new wxStaticText(gprsParent, wxID_ANY, "APN: "));
    apnField = makeField(gprsParent, ApnId, 180);
    apnField->SetMaxLength(FieldLength);
    TextFit::fit(apnField, TextFit::ordinaryText(FieldLength));
    gprsBox->Add(apnField, 1);
    gprsBox->Add(new wxStaticText(gprsParent, wxID_ANY, wxEmptyString));
    grid->Add(gprsBox, 0, wxEXPAND);

    potsButton = new wxRadioButton(this, PotsId, wxEmptyString);
    grid->Add(potsButton);
    auto* potsBox = new wxStaticBoxSizer(wxVERTICAL, this, "POTS");
    wxWindow* potsParent = potsBox->GetStaticBox();
    auto* login = new wxFlexGridSizer(3, 0, 0);
    login->AddGrowableCol(1, 1);
    auto loginRow = [&](const char* label, wxWindowID fieldId, long style) {
        login->Add(new wxStaticText(potsParent, wxID_ANY, label));
        wxTextCtrl* field = makeField(potsParent, fieldId, -1, style);
        field->SetMaxLength(FieldLength);
        // The phone field is sized for 32 digits, and the other login fields for 32 characters of
        // ordinary text.
        TextFit::fit(field, fieldId == PhoneId ? wxString('8', FieldLength)
                                               : TextFit::ordinaryText(FieldLength));
        login->Add(field, 0, wxEXPAND);
        login->Add(new wxStaticText(potsParent, wxID_ANY, wxEmptyString));
        return field;
    };
    usernameField = loginRow("Username: ", UsernameId, 0);
    passwordField = loginRow("Password: ", PasswordId, wxTE_PASSWORD);
    phoneField = loginRow("Phone Number: ", PhoneId, 0);
    // The advanced options stand beside the login rather than below it, so the page fits
    // a laptop screen's height.
    auto* potsRow = new wxBoxSizer(wxHORIZONTAL);
    auto* loginColumn = new wxBoxSizer(wxVERTICAL);
    loginColumn->Add(login, 0, wxEXPAND);
    advancedBox = new wxCheckBox(potsParent, AdvancedId, "Show Advanced Options");
    loginColumn->Add(advancedBox);
    potsRow->Add(loginColumn, 1);

    auto* advancedSizer = new wxStaticBoxSizer(wxVERTICAL, potsParent, "Advanced Options");
    wxWindow* advancedParent = advancedSizer->GetStaticBox();
    auto* options = new wxFlexGridSizer(4, 0, 0);
    options->Add(new wxStaticText(advancedParent, wxID_ANY, "Fail on: "));
    dialtoneBox = new wxCheckBox(advancedParent, NoDialtoneId, "No Dialtone");
    busyBox = new wxCheckBox(advancedParent, BusyId, "Busy");
    carrierBox = new wxCheckBox(advancedParent, NoCarrierId, "No Carrier");
    options->Add(dialtoneBox);
    options->Add(busyBox);
    options->Add(carrierBox);
    options->Add(new wxStaticText(advancedParent, wxID_ANY, "Dial type: "));
    toneButton = new wxRadioButton(advancedParent, ToneId, "tone", wxDefaultPosition, wxDefaultSize,
                                   wxRB_GROUP);
    pulseButton = new wxRadioButton(advancedParent, PulseId, "Pulse");
    options->Add(toneButton);
    options->Add(pulseButton);
    advancedSizer->Add(options);
    auto* custom = new wxFlexGridSizer(3, 0, 0);
    custom->AddGrowableCol(1, 1);
    auto customRow = [&](const char* label, wxWindowID fieldId) {
        custom->Add(new wxStaticText(advancedParent, wxID_ANY, label));
        wxTextCtrl* field = makeField(advancedParent, fieldId, -1);
        // The custom fields get no maximum length: they are sized for CustomChars characters, and
        // longer text scrolls.
        TextFit::fit(field, TextFit::ordinaryText(CustomChars));
        custom->Add(field, 0, wxEXPAND);
        custom->Add(new wxStaticText(advancedParent, wxID_ANY, wxEmptyString));
        return field;
    };
    customAtField = customRow("Custom AT Command: ", CustomAtId);
    responseField = customRow("  Response: ", ResponseId);
    usernamePromptField = customRow("Custom Username Prompt: ", UsernamePromptId);
    passwordPromptField = customRow("Custom Password Prompt: ", PasswordPromptId);
    advancedSizer->Add(custom, 0, wxEXPAND);
    potsRow->Add(advancedSizer, 1, wxLEFT, PageSupport::Border * 2);
    potsBox->Add(potsRow, 0, wxEXPAND);
    grid->Add(potsBox, 0, wxEXPAND);
    top->Add(grid, 0, wxEXPAND | wxALL, PageSupport::Border);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ApplyAllId, "Apply All"));
    PageSupport::addItem(top, buttons);
    PageSupport::setPageSizer(this, top);

    advancedBox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        // The advanced box and the account type pass true because they change which controls are
        // active; the fail-on flags and the dial type pass false.
        handleFlag(&ModemAccount::advanced, advancedBox->GetValue(), true);
    });
    auto typeChanged = [this](wxCommandEvent&) {
        // Both radio buttons share one handler. accountType is true for GPRS and false for POTS,
        // and refreshView maps it back the same way.
        handleFlag(&ModemAccount::accountType, gprsButton->GetValue(), true);
    };
    gprsButton->Bind(wxEVT_RADIOBUTTON, typeChanged);
    potsButton->Bind(wxEVT_RADIOBUTTON, typeChanged);
    dialtoneBox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        handleFlag(&ModemAccount::testDialtone, dialtoneBox->GetValue(), false);
    });
    busyBox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        handleFlag(&ModemAccount::testBusy, busyBox->GetValue(), false);
    });
    carrierBox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        handleFlag(&ModemAccount::testCarrier, carrierBox->GetValue(), false);
    });
    auto dialType = [this](wxCommandEvent&) {
        // usePulseDial is true when Pulse is selected and false for tone.
        handleFlag(&ModemAccount::usePulseDial, pulseButton->GetValue(), false);
    };
    toneButton->Bind(wxEVT_RADIOBUTTON, dialType);
    pulseButton->Bind(wxEVT_RADIOBUTTON, dialType);
    // Each text field is paired with the account string it edits, so one loop binds all eight
    // handlers.
    const std::pair<wxTextCtrl*, std::string ModemAccount::*> texts[] = {
        {usernameField, &ModemAccount::modemUsername},
        {passwordField, &ModemAccount::modemPassword},
        {phoneField, &ModemAccount::modemNumber},
        {apnField, &ModemAccount::modemAPN},
        {customAtField, &ModemAccount::custATCmd},
        {responseField, &ModemAccount::custATResponse},
        {usernamePromptField, &ModemAccount::custUnamePrompt},
        {passwordPromptField, &ModemAccount::custPasswordPrompt},
    };
    for (const auto& text : texts) {
        wxTextCtrl* field = text.first;
        auto member = text.second;
        // field and member are captured by value, so each binding keeps its own pair after the
        // loop ends.
        field->Bind(wxEVT_TEXT,
                    [this, field, member](wxCommandEvent&) { handleText(field, member); });
    }
    // Choosing another account only reloads the controls, because refreshView sets updating and
    // the control events it raises store nothing.
    accountChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { refreshView(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleApplyAll(); }, ApplyAllId);
    updateActiveWidgets();
    updating = false;
}

// The whole account collection is copied and dumped to the Err trace on every call, so every edit
// traces it. When the device lacks the chosen account, the defaults come back with accountNum set,
// so a later updateCurrentAccount creates that account.
bool ModAccountPanel::getCurrentAccount(ModemAccount& account) {
    if (!device) return false;
    const CGModemAccounts accounts = device->getModemAccounts();
    std::ostringstream dump;
    accounts.writeStream(dump);
    traceLine(TraceChannel::Err, "");
    traceLine(TraceChannel::Err, Rule);
    traceLine(TraceChannel::Err, "Current accounts");
    traceLine(TraceChannel::Err, Rule);
    traceText(TraceChannel::Err, dump.str());
    traceLine(TraceChannel::Err, Rule);
    // With no selection GetSelection returns -1, which is clamped to account 0.
    const auto number = static_cast<std::uint32_t>(std::max(0, accountChoice->GetSelection()));
    if (accounts.getAccount(number, account)) return true;
    account.reset();
    account.accountNum = number;
    return false;
}

// The account is put into a copy of the collection, and the device gets the whole collection back
// in one set.
bool ModAccountPanel::updateCurrentAccount(const ModemAccount& account) {
    if (!device) return false;
    CGModemAccounts accounts = device->getModemAccounts();
    accounts.setAccount(account);
    device->setModemAccounts(accounts);
    return true;
}

// The result of getCurrentAccount is ignored. Ticking Busy on "Account 3" while the device has no
// account 2 stores a new account 2 with the defaults and testBusy true.
void ModAccountPanel::handleFlag(bool ModemAccount::*member, bool value, bool reenable) {
    if (updating) return;
    ModemAccount account;
    getCurrentAccount(account);
    account.*member = value;
    updateCurrentAccount(account);
    if (reenable) updateActiveWidgets();
}

void ModAccountPanel::handleText(wxTextCtrl* field, std::string ModemAccount::*member) {
    if (updating) return;
    // Pasted or set text bypasses the key filter; what the field cannot hold is dropped
    // here so the device never stores it.
    const std::string typed = field->GetValue().utf8_string();
    // Text that arrives by paste or by a set call is filtered here: "ab|c" becomes "abc" and that
    // is what gets stored.
    const std::string kept = modemFieldText(typed);
    if (kept != typed) {
        // ChangeValue raises no text event, so rewriting the field does not run this handler
        // again; the caret is then moved to the end.
        field->ChangeValue(wxString::FromUTF8(kept));
        field->SetInsertionPointEnd();
    }
    ModemAccount account;
    getCurrentAccount(account);
    account.*member = kept;
    updateCurrentAccount(account);
}

// The radio buttons and the advanced box are read from the controls, not from the device.
void ModAccountPanel::updateActiveWidgets() {
    const bool gprs = gprsButton->GetValue();
    const bool pots = potsButton->GetValue();
    // With GPRS chosen the advanced options stay disabled even if the box is ticked.
    const bool advanced = pots && advancedBox->GetValue();
    apnField->Enable(gprs);
    for (wxWindow* w :
         {static_cast<wxWindow*>(usernameField), static_cast<wxWindow*>(passwordField),
          static_cast<wxWindow*>(phoneField), static_cast<wxWindow*>(advancedBox)})
        w->Enable(pots);
    for (wxWindow* w :
         {static_cast<wxWindow*>(dialtoneBox), static_cast<wxWindow*>(busyBox),
          static_cast<wxWindow*>(carrierBox), static_cast<wxWindow*>(toneButton),
          static_cast<wxWindow*>(pulseButton), static_cast<wxWindow*>(customAtField),
          static_cast<wxWindow*>(responseField), static_cast<wxWindow*>(usernamePromptField),
          static_cast<wxWindow*>(passwordPromptField)})
        w->Enable(advanced);
}

// SetValue on a text control raises a text event, and updating makes handleText ignore these. Both
// radio buttons of each pair are set explicitly.
bool ModAccountPanel::refreshView() {
    if (!device) return false;
    updating = true;
    ModemAccount account;
    getCurrentAccount(account);
    gprsButton->SetValue(account.accountType);
    potsButton->SetValue(!account.accountType);
    advancedBox->SetValue(account.advanced);
    apnField->SetValue(wxString::FromUTF8(account.modemAPN));
    phoneField->SetValue(wxString::FromUTF8(account.modemNumber));
    usernameField->SetValue(wxString::FromUTF8(account.modemUsername));
    passwordField->SetValue(wxString::FromUTF8(account.modemPassword));
    dialtoneBox->SetValue(account.testDialtone);
    busyBox->SetValue(account.testBusy);
    carrierBox->SetValue(account.testCarrier);
    pulseButton->SetValue(account.usePulseDial);
    toneButton->SetValue(!account.usePulseDial);
    customAtField->SetValue(wxString::FromUTF8(account.custATCmd));
    responseField->SetValue(wxString::FromUTF8(account.custATResponse));
    usernamePromptField->SetValue(wxString::FromUTF8(account.custUnamePrompt));
    passwordPromptField->SetValue(wxString::FromUTF8(account.custPasswordPrompt));
    updateActiveWidgets();
    // The page is disabled while the device's MAC is zero, but the controls are still filled in.
    Enable(!device->getMac().isZero());
    updating = false;
    return true;
}

void ModAccountPanel::handleApplyAll() {
    if (!device) {
        wxLogError("Current device is NULL");
        return;
    }
    const CGModemAccounts accounts = device->getModemAccounts();
    // Apply All refuses only when the device holds no account at all; otherwise every stored
    // account is sent by sendModemAccounts.
    if (accounts.accounts().empty()) {
        wxMessageBox("Can't find any accounts for this gateway. To continue, please enter an "
                     "account",
                     "Modem Accounts", wxOK, this);
        return;
    }
    GatewayCommand command(this, *link);
    command.exchange = GatewaySections::sendModemAccounts;
    command.failure = GatewayCommand::failedWithError("Modem account update failed",
                                                      "Modem Account", "Modem config failed");
    command.succeeded = [this](const Ipv4Address&) {
        wxLogMessage("Updated network config");
        wxMessageBox("Modem accounts updated. Reboot the gateway for changes to take effect.",
                     "Modem Account", wxOK, this);
    };
    command.run(*device);
}

} // namespace kelmot
