// The address field as a user works it: real clicks, keys and pastes (XTest under Xvfb)
// into the four octets of every window that takes an address, and what reaches the
// device, the page's record, the simulator or the settings store afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/choicebk.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/fileconf.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/DeviceList.h"
#include "diagnostics/PlayGatewayPanel.h"
#include "discovery/DeviceAddDialog.h"
#include "discovery/IPEntry.h"
#include "pages/NetworkSettingPanel.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsPanel.h"
#include "settings/SmartAddressCtrl.h"
#include "support/PageFixture.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

enum class Surface { AddDevice, NetworkPage, Simulator, SitePage };
enum class Do {
    Click,       ///< left click into `field` at `where`
    MiddleClick, ///< middle click into `field` at `where`: pastes the X primary selection
    Type,        ///< `text` typed key by key ('\b' is Backspace)
    CtrlV,
    ShiftInsert,
    MenuPaste, ///< the field's context menu's Paste (the same command the menu sends)
    Clipboard, ///< `text` put on the clipboard
    Primary,   ///< `text` made the X primary selection
};
enum Where { Left, Middle, Right };

struct Step {
    Do what;
    const char* text = "";
    int field = 0;
    Where where = Middle;
};

Step clickOn(int field, Where where = Middle) {
    return {Do::Click, "", field, where};
}
Step middleClickOn(int field, Where where = Middle) {
    return {Do::MiddleClick, "", field, where};
}
Step keys(const char* keys) {
    return {Do::Type, keys};
}
Step onClipboard(const char* text) {
    return {Do::Clipboard, text};
}
Step inPrimary(const char* text) {
    return {Do::Primary, text};
}
Step ctrlV() {
    return {Do::CtrlV};
}
Step shiftInsert() {
    return {Do::ShiftInsert};
}
Step menuPaste(int field) {
    return {Do::MenuPaste, "", field};
}

struct Case {
    const char* name;
    Surface surface;
    const char* start; ///< what the field shows first (the window's own value)
    std::vector<Step> steps;
    const char* shown; ///< the four octets afterwards, "." joined ("10..2.3": one empty)
    const char* used;  ///< the address that arrives; "" for none
    /// Add Device: keys typed after the "Bad IP Address" box brought the dialog back
    /// (nullptr: no box expected), with the octets and the focus checked first.
    const char* retryKeys = nullptr;
    int retryFocus = -1;
};

std::string texts(IPEntry& entry) {
    std::string all;
    for (std::size_t n = 0; n < 4; ++n)
        all += (n ? "." : "") + entry.field(n)->GetValue().utf8_string();
    return all;
}

void settle(int ms = 40) {
    pumpUntil([] { return false; }, ms);
}

void putText(const char* text, bool primarySelection) {
    wxTheClipboard->UsePrimarySelection(primarySelection);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    wxTheClipboard->Close();
    wxTheClipboard->UsePrimarySelection(false);
    settle();
}

void typeKeys(wxUIActionSimulator& input, const std::string& keys) {
    for (char key : keys) {
        if (key == '\b')
            input.Char(WXK_BACK);
        else
            input.Char(key);
        settle(25);
    }
}

/// Waits until `window` has stopped moving: a page just shown is laid out at idle time,
/// and a click aimed before that lands beside its field.
void waitForLayout(wxWindow* window) {
    wxRect before = window->GetScreenRect();
    for (int tries = 0; tries < 20; ++tries) {
        settle(60);
        const wxRect now = window->GetScreenRect();
        if (now == before) return;
        before = now;
    }
}

void run(IPEntry& entry, const std::vector<Step>& steps) {
    wxUIActionSimulator input;
    // Input goes through the X server and arrives when it arrives: each step waits for
    // its effect (or, for a refused paste, a while) before the next one is sent.
    for (const Step& step : steps) {
        wxTextCtrl* field = entry.field(static_cast<std::size_t>(step.field));
        waitForLayout(field);
        const wxRect box = field->GetScreenRect();
        const int x = step.where == Left    ? box.x + 6
                      : step.where == Right ? box.GetRight() - 8
                                            : box.x + box.width / 2;
        const std::string before = texts(entry);
        auto textsChanged = [&] { return texts(entry) != before; };
        switch (step.what) {
        case Do::Click:
            input.MouseMove(x, box.y + box.height / 2);
            settle();
            input.MouseClick(wxMOUSE_BTN_LEFT);
            EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == field; }, 3000))
                << "the click did not reach octet " << step.field << " at " << x << ","
                << box.y + box.height / 2 << "; there is " <<
                [&] {
                    wxWindow* under = wxFindWindowAtPoint(wxPoint(x, box.y + box.height / 2));
                    return under ? wxString(under->GetClassInfo()->GetClassName()).utf8_string() +
                                       " " + under->GetName().utf8_string()
                                 : std::string("nothing");
                }()
                << ", enabled " << field->IsEnabled();
            settle(80);
            break;
        case Do::MiddleClick:
            input.MouseMove(x, box.y + box.height / 2);
            settle();
            input.MouseClick(wxMOUSE_BTN_MIDDLE);
            pumpUntil(textsChanged, 1000);
            break;
        case Do::Type: {
            typeKeys(input, step.text);
            // Until the last key has arrived: the octets stop changing.
            std::string shown = texts(entry);
            for (int quiet = 0, waited = 0; quiet < 3 && waited < 60; ++waited) {
                settle(50);
                quiet = texts(entry) == shown ? quiet + 1 : 0;
                shown = texts(entry);
            }
            break;
        }
        case Do::CtrlV:
            input.Char('v', wxMOD_CONTROL);
            pumpUntil(textsChanged, 1000);
            break;
        case Do::ShiftInsert:
            input.Char(WXK_INSERT, wxMOD_SHIFT);
            pumpUntil(textsChanged, 1000);
            break;
        case Do::MenuPaste:
            field->Paste();
            pumpUntil(textsChanged, 1000);
            break;
        case Do::Clipboard:
        case Do::Primary:
            putText(step.text, step.what == Do::Primary);
            break;
        }
    }
}

/// Shows a window and waits until it can take the keyboard.
bool showForInput(wxTopLevelWindow* window, wxWindow* focus) {
    window->Show();
    window->Raise();
    focus->SetFocus();
    const bool focused = pumpUntil([&] { return wxWindow::FindFocus() == focus; });
    waitForLayout(focus);
    return focused;
}

std::uint32_t parsed(const char* dotted) {
    Ipv4Address address;
    EXPECT_TRUE(address.fromString(dotted)) << dotted;
    return address.hostOrder();
}

} // namespace

class AddressFieldTest : public PageFixture {
protected:
    static constexpr const char* Mac = "00:90:E8:00:00:01";
    static constexpr const char* Added = "00:90:E8:00:00:07";

    void SetUp() override {
        // Tall enough that the Network page's fields are not clipped under the Status box.
        store = openFrameOverOwnStore(wxSize(1000, 900));
    }
    void TearDown() override {
        for (wxWindow* window : wxTopLevelWindows)
            if (window != frame && window->IsShown()) window->Hide();
        FrameFixture::TearDown();
        delete wxConfigBase::Set(nullptr);
    }

    /// Runs one case; the address that arrived, or "" for none.
    std::string arrived(const Case& c) {
        switch (c.surface) {
        case Surface::AddDevice:
            return throughAddDevice(c);
        case Surface::NetworkPage:
            return throughNetworkPage(c);
        case Surface::Simulator:
            return throughSimulator(c);
        case Surface::SitePage:
            return throughSitePage(c);
        }
        return "";
    }

    /// The Add Device dialog shown for real: the steps, then Return wherever the focus
    /// is, which must press "Done" and add the device.
    std::string throughAddDevice(const Case& c) {
        loadSession({});
        auto fill = [&c](DeviceAddDialog* dialog) -> int {
            dialog->macField()->ChangeValue(Added);
            if (!showForInput(dialog, dialog->ipEntry().field(0))) return wxID_CANCEL;
            EXPECT_EQ(c.start, texts(dialog->ipEntry()));
            run(dialog->ipEntry(), c.steps);
            EXPECT_EQ(c.shown, texts(dialog->ipEntry()));
            return pressReturn(dialog);
        };
        if (!c.retryKeys) {
            wxTEST_DIALOG(command(KelmotTopFrame::AddDeviceId),
                          ExpectDialog<DeviceAddDialog>(fill));
        } else {
            auto retry = [&c](DeviceAddDialog* dialog) -> int {
                // Shown again as ShowModal shows it: the octets as the user left them.
                dialog->Show();
                dialog->Raise();
                EXPECT_TRUE(pumpUntil([&] {
                    return wxWindow::FindFocus() == dialog->ipEntry().field(c.retryFocus);
                })) << "the focus waits in octet "
                    << c.retryFocus;
                EXPECT_EQ(c.shown, texts(dialog->ipEntry()));
                wxUIActionSimulator input;
                typeKeys(input, c.retryKeys);
                return pressReturn(dialog);
            };
            wxTEST_DIALOG(command(KelmotTopFrame::AddDeviceId), ExpectDialog<DeviceAddDialog>(fill),
                          ExpectMessage(wxID_OK, "Bad IP Address",
                                        "The IP Address you entered is not valid. Would you "
                                        "like to try again?"),
                          ExpectDialog<DeviceAddDialog>(retry));
        }
        Device added;
        MacAddress mac;
        mac.fromString(Added);
        if (!frame->getSession().findDevice(mac, added)) return "";
        DeviceList* list = frame->getDeviceList();
        bool listed = false;
        for (long row = 0; row < list->GetItemCount(); ++row)
            listed = listed || (list->GetItemText(row, 1) == Added &&
                                list->GetItemText(row, 2) == contactOf(added));
        EXPECT_TRUE(listed) << "the device list shows " << contactOf(added);
        return contactOf(added);
    }

    /// Return pressed in the shown dialog; the dialog's answer once "Done" closed it.
    static int pressReturn(DeviceAddDialog* dialog) {
        wxUIActionSimulator input;
        input.Char(WXK_RETURN);
        const bool closed = pumpUntil([&] { return !dialog->IsShown(); }, 3000);
        EXPECT_TRUE(closed) << "Return did not press Done";
        if (!closed) dialog->Hide();
        return closed ? wxID_OK : wxID_CANCEL;
    }

    /// The Network page's IP Address with Static IP: what the page stores in the device.
    std::string throughNetworkPage(const Case& c) {
        Device device = configuredGateway(Mac, "127.0.6.1");
        CGNetworkSettings settings = device.getNetworkSettings();
        NetworkSetting lan;
        settings.getInterface("eth0", lan);
        lan.networkIP = Ipv4Address::fromHostOrder(parsed(c.start));
        lan.configType = true;
        settings.setInterface(lan);
        device.setNetworkSettings(settings);
        loadSession({device});
        selectRow(0);
        auto* page = showPage<NetworkSettingPanel>();
        if (!page) return "no page";
        frame->Raise();
        if (!showForInput(frame, page->ipEntry()->field(3))) return "no focus";
        EXPECT_EQ(c.start, texts(*page->ipEntry()));
        run(*page->ipEntry(), c.steps);
        EXPECT_EQ(c.shown, texts(*page->ipEntry()));
        NetworkSetting stored;
        frame->getWorkingDevice().getNetworkSettings().getInterface("eth0", stored);
        return stored.networkIP.toString();
    }

    /// The gateway simulator's IP Address: what Connect would dial.
    std::string throughSimulator(const Case& c) {
        PlayGatewayPanel* simulator = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* found = dynamic_cast<PlayGatewayPanel*>(window)) simulator = found;
        if (!simulator) return "no simulator";
        IPEntry& entry = *simulator->getAddress();
        entry.setValue(parsed(c.start));
        if (!showForInput(simulator, entry.field(3))) return "no focus";
        run(entry, c.steps);
        EXPECT_EQ(c.shown, texts(entry));
        simulator->Hide();
        std::uint32_t target = 0;
        return entry.getValue(&target) ? Ipv4Address::fromHostOrder(target).toString() : "";
    }

    /// The settings' site page: what "Save Changes" stores for the data centre.
    std::string throughSitePage(const Case& c) {
        SettingsDialog* dialog = frame->settingsDialog();
        store->Write("DATACENTRE_ADDRESS", wxString(c.start));
        wxChoicebook* book = dialog->pages();
        SettingsPanel* site = nullptr;
        for (std::size_t n = 0; n < book->GetPageCount(); ++n) {
            if (book->GetPageText(n) != KelmotTopFrame::SitePageTitle) continue;
            book->SetSelection(n);
            site = static_cast<SettingsPanel*>(book->GetPage(n));
        }
        if (!site) return "no site page";
        site->loadAll();
        auto* control = dynamic_cast<SmartAddressCtrl*>(site->controls()[0]);
        if (!control) return "no address control";
        if (!showForInput(dialog, control->entry().field(3))) return "no focus";
        run(control->entry(), c.steps);
        EXPECT_EQ(c.shown, texts(control->entry()));
        wxCommandEvent save(wxEVT_BUTTON, SettingsDialog::SaveChangesId);
        if (control->shownText().empty()) {
            wxTEST_DIALOG(dialog->GetEventHandler()->ProcessEvent(save),
                          ExpectMessage(wxID_OK, "Settings",
                                        "Data Centre Address: fill in all four numbers"));
        } else {
            dialog->GetEventHandler()->ProcessEvent(save);
        }
        dialog->Hide();
        const wxString saved = store->Read("DATACENTRE_ADDRESS", "");
        return saved == c.start && control->shownText().empty() ? "" : saved.utf8_string();
    }

    wxConfigBase* store = nullptr;
};

TEST_F(AddressFieldTest, WhatIsClickedTypedAndPastedIsTheAddressUsed) {
    const Surface add = Surface::AddDevice;
    const Surface page = Surface::NetworkPage;
    const Case cases[] = {
        // Clicking into an octet selects it: typing replaces it, and a typed dotted
        // address runs through all four octets.
        {"click mid-octet, type",
         page,
         "0.0.0.0",
         {clickOn(0), keys("192.168.1.20")},
         "192.168.1.20",
         "192.168.1.20"},
        {"click at the octet's end, type",
         add,
         "0.0.0.0",
         {clickOn(0, Right), keys("10.0.0.1")},
         "10.0.0.1",
         "10.0.0.1"},
        {"click before the 0, type",
         add,
         "0.0.0.0",
         {clickOn(0, Left), keys("127.0.0.2")},
         "127.0.0.2",
         "127.0.0.2"},
        {"simulator, click mid-octet",
         Surface::Simulator,
         "0.0.0.0",
         {clickOn(0), keys("127.0.0.2")},
         "127.0.0.2",
         "127.0.0.2"},
        {"click into a later octet",
         add,
         "0.0.0.0",
         {clickOn(0), keys("10.9.8.7"), clickOn(2), keys("6")},
         "10.9.6.7",
         "10.9.6.7"},
        // Leading zeros never stand: the 0 gives way to the digit typed behind it.
        {"leading zeros typed",
         add,
         "0.0.0.0",
         {clickOn(0), keys("0.09.025.6")},
         "0.9.25.6",
         "0.9.25.6"},
        {"a digit past 255 is refused",
         page,
         "10.0.0.0",
         {clickOn(3), keys("256")},
         "10.0.0.25",
         "10.0.0.25"},
        // Backspace empties an octet and then steps back into the one before.
        {"backspace steps back",
         add,
         "0.0.0.0",
         {clickOn(0), keys("10.0.0.1\b\b9.7")},
         "10.0.9.7",
         "10.0.9.7"},
        // Every paste route: a dotted address fills all four octets, wherever the caret.
        {"middle click into octet 2",
         add,
         "0.0.0.0",
         {inPrimary("10.1.2.3"), middleClickOn(1, Left)},
         "10.1.2.3",
         "10.1.2.3"},
        {"middle click with blanks and a line break",
         page,
         "192.168.1.20",
         {inPrimary(" 10.1.2.3\n"), middleClickOn(3, Right)},
         "10.1.2.3",
         "10.1.2.3"},
        {"Ctrl+V, caret mid-octet",
         add,
         "0.0.0.0",
         {clickOn(0), keys("19"), onClipboard("172.16.5.4"), ctrlV()},
         "172.16.5.4",
         "172.16.5.4"},
        {"Shift+Insert with a line break",
         page,
         "0.0.0.0",
         {onClipboard("\t192.168.7.9\r\n"), clickOn(2), shiftInsert()},
         "192.168.7.9",
         "192.168.7.9"},
        {"context menu Paste",
         Surface::SitePage,
         "192.0.2.1",
         {onClipboard("198.51.100.7 "), menuPaste(3)},
         "198.51.100.7",
         "198.51.100.7"},
        {"simulator, Ctrl+V",
         Surface::Simulator,
         "0.0.0.0",
         {onClipboard("127.0.0.9"), clickOn(1), ctrlV()},
         "127.0.0.9",
         "127.0.0.9"},
        // A plain number goes in as typed; anything else is refused and changes nothing.
        {"Ctrl+V of a number",
         add,
         "0.0.0.0",
         {clickOn(0), keys("10.0.0.1"), onClipboard("254"), clickOn(2), clickOn(3), ctrlV()},
         "10.0.0.254",
         "10.0.0.254"},
        {"refused pastes",
         add,
         "0.0.0.0",
         {clickOn(0), keys("10.0.0.1"), onClipboard("10.0.0.256"), clickOn(1), ctrlV(),
          onClipboard("gateway"), shiftInsert(), inPrimary("10.1.2"), middleClickOn(2),
          onClipboard("-5"), menuPaste(3)},
         "10.0.0.1",
         "10.0.0.1"},
        {"refused paste on the site page",
         Surface::SitePage,
         "192.0.2.1",
         {onClipboard("10.0.0.1 10.0.0.2"), menuPaste(0), clickOn(2), keys("\b")},
         "192.0..1",
         ""},
        // After "Bad IP Address" the octets come back as left, empty ones empty, the focus
        // in the first gap, and Return still presses "Done".
        {"retry after an empty octet",
         add,
         "0.0.0.0",
         {clickOn(0), keys("10.1.\b")},
         "10.1..0",
         "10.1.5.0",
         "5",
         2},
        {"retry after two empty octets",
         add,
         "0.0.0.0",
         {clickOn(0), keys("10"), clickOn(1), keys("\b"), clickOn(3), keys("\b")},
         "10..0.",
         "10.4.0.9",
         "4\t\t9",
         1},
    };
    wxValidator::SuppressBellOnError(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.used, arrived(c));
    }
    wxValidator::SuppressBellOnError(false);
}
