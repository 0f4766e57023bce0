// The settings dialog over a scratch configuration store: what its bound controls show,
// when they count as changed, and the questions before unsaved edits are lost.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choicebk.h>
#include <wx/fileconf.h>
#include <wx/filedlg.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "app/KelmotTopFrame.h"
#include "discovery/IPEntry.h"
#include "settings/SettingDescriptor.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsPage.h"
#include "settings/SettingsPanel.h"
#include "settings/SmartAddressCtrl.h"
#include "settings/SmartCheckBox.h"
#include "settings/SmartFileCtrl.h"
#include "settings/SmartPortCombo.h"
#include "settings/SmartSpinCtrl.h"
#include "settings/SmartTextCtrl.h"
#include "support/FakeSerialPorts.h"
#include "support/FrameFixture.h"
#include "support/GuiTest.h"
#include "support/SettingsPages.h"
#include "update/SystemUpdateDialog.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// Title of the unsaved-changes box; every wxTEST_DIALOG expectation below matches it exactly,
// together with one of the two texts that follow.
const char* const Unsaved = "Changes are Unsaved";
// Asked when the user leaves a changed page of the book. Yes saves the page being left and No
// discards its edits. Either way the selection moves on, as the page-change test shows.
const char* const SaveNowText = "Settings changed but not saved. Do you wish to save now? "
                                "(selecting no will discard changes.)";
// Asked on Close with unsaved edits. Here Yes discards the edits and hides the dialog, while No
// keeps it open with the edits intact, which is the reverse sense of the page-change question.
const char* const DiscardText = "Settings changed but not saved. Continue without saving? "
                                "(Clicking YES will discard changes.)";

// Fixture that builds a fresh dialog over a file-backed wxFileConfig in a scratch directory. That
// config is installed as the global one, so the dialog reads and writes only that file.
class SettingsDialogTest : public ::testing::Test {
protected:
    // Order matters. The fake ports are installed before the dialog exists, and the store is made
    // global before the dialog is constructed, so anything it reads while being built comes from
    // the scratch file.
    void SetUp() override {
        // The serial port field lists the ports of this tree, never the machine's own.
        ports.install();
        // wxCONFIG_USE_LOCAL_FILE with an explicit path keeps every read and write inside the
        // scratch directory.
        store = new wxFileConfig("Kelmot", wxEmptyString, directory.path("Kelmot.conf"),
                                 wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        // wxConfigBase::Set returns the config it replaces; it is kept so TearDown can put it
        // back.
        previous = wxConfigBase::Set(store);
        dialog = new SettingsDialog(nullptr, wxID_ANY, "Settings");
    }
    void TearDown() override {
        // Destroy defers deletion to idle time, so the pump that follows lets the window really go
        // before the store it may still use is deleted.
        dialog->Destroy();
        pumpEvents();
        // Set hands back the scratch store while reinstating the previous global, and that
        // returned pointer is the one deleted, so the global slot never holds freed memory.
        delete wxConfigBase::Set(previous);
        // Static call that undoes ports.install() from SetUp.
        FakeSerialPorts::uninstall();
    }

    /// The update dialog's three pages, registered into the dialog under test.
    void registerUpdatePages() { SystemUpdateDialog::registerSettingsPages(*dialog); }

    // Every book page is taken to be a SettingsPanel. static_cast checks nothing, so an index past
    // the page count, or a page of another type, is undefined.
    SettingsPanel* page(int index) {
        return static_cast<SettingsPanel*>(dialog->pages()->GetPage(index));
    }
    // controls().at throws std::out_of_range on a bad index, while dynamic_cast gives nullptr for
    // a control of another kind; the tests guard against that with ASSERT or by comparing with
    // nullptr.
    template <class T> T* control(int pageIndex, int index) {
        return dynamic_cast<T*>(page(pageIndex)->controls().at(index));
    }
    // Sends a button event straight to the dialog's handler, so the handler for that id runs
    // synchronously with no real click and no shown window.
    void click(int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(event);
    }
    // Returns "<missing>" for an absent key, which lets a test tell a key never written apart from
    // one written as the empty string.
    wxString stored(const char* key) { return store->Read(key, "<missing>"); }

    // Members are built in declaration order, so directory exists before ports builds its path
    // from it.
    ScratchDirectory directory;
    FakeSerialPorts ports{directory.path("ports")};
    // The scratch store. It sits in the global config slot from SetUp until TearDown deletes it.
    wxConfigBase* store = nullptr;
    wxConfigBase* previous = nullptr;
    SettingsDialog* dialog = nullptr;
};

} // namespace

// With no page registered, showSettings returns wxID_CANCEL and never shows the dialog, yet saving
// and closing still succeed.
TEST_F(SettingsDialogTest, WithoutPagesNothingIsShown) {
    EXPECT_EQ(wxID_CANCEL, dialog->showSettings());
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(nullptr, dialog->currentPanel());
    wxCommandEvent save(wxEVT_BUTTON, SettingsDialog::SaveChangesId);
    dialog->GetEventHandler()->ProcessEvent(save); // no page: nothing to save, no crash
    EXPECT_TRUE(dialog->Close());
}

TEST_F(SettingsDialogTest, TheUpdateRegistersItsThreePagesAndNeverTheFtpPassword) {
    registerUpdatePages();
    wxChoicebook* book = dialog->pages();
    ASSERT_EQ(3u, book->GetPageCount());
    EXPECT_EQ("System Update Settings (common)", book->GetPageText(0));
    EXPECT_EQ("System Update Settings (V2 Devices)", book->GetPageText(1));
    EXPECT_EQ("System Update Settings (V3 Devices)", book->GetPageText(2));
    EXPECT_EQ(0, book->GetSelection()) << "the first page added is the current one";
    EXPECT_EQ(SettingsDialog::PagesId, book->GetId());

    // One row per page: its index, the keys of its controls in order, and whether they are file
    // controls (true) or the serial port combo (false).
    struct Expected {
        int page;
        std::vector<const char*> keys;
        bool fileKind;
    };
    for (const Expected& e : {Expected{0, {"UPDATE_SERIAL_PORT_DEVICE"}, false},
                              Expected{1, {"KERNEL2_PATH", "USER2_PATH"}, true},
                              Expected{2, {"KERNEL3_PATH", "ROOT3_PATH", "USER3_PATH"}, true}}) {
        const auto& controls = page(e.page)->controls();
        ASSERT_EQ(e.keys.size(), controls.size()) << "page " << e.page;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            EXPECT_EQ(e.keys[i], controls[i]->key());
            // Together with the next check, each control must be exactly one of the two kinds.
            EXPECT_EQ(e.fileKind, dynamic_cast<SmartFileCtrl*>(controls[i]) != nullptr);
            EXPECT_EQ(!e.fileKind, dynamic_cast<SmartPortCombo*>(controls[i]) != nullptr);
            // No update page binds the FTP password key; that key lives on the window's site page,
            // as SiteSettingsTest checks.
            EXPECT_NE(setting::UPDATE_FTP_PASSWORD, controls[i]->key());
        }
    }
    auto* serial = control<SmartPortCombo>(0, 0);
    ASSERT_NE(nullptr, serial);
    EXPECT_EQ(300, serial->GetSize().GetWidth());
    EXPECT_FALSE(serial->HasFlag(wxCB_READONLY)) << "a path can be typed";
    auto* kernel = control<SmartFileCtrl>(1, 0);
    // The path cannot be typed, so it changes only through the chooser (see
    // AChosenFileIsOnlyStoredBySaveChanges).
    EXPECT_FALSE(kernel->IsEditable());
    EXPECT_TRUE(kernel->HasFlag(wxTE_RIGHT));
}

TEST_F(SettingsDialogTest, EachKindLoadsItsDefaultAndTestsForChangeAgainstItsOwnStandIn) {
    // The page is built by hand with one descriptor of each kind, added in this order, so control
    // index n belongs to descriptor n.
    SettingsPage fresh("Fresh");
    fresh.add(SettingDescriptor::yesNo("FLAG", "Flag"));
    fresh.add(SettingDescriptor::text("NAME", "Name"));
    fresh.add(SettingDescriptor::file("IMAGE", "Image", "Image (.bin)|*.bin"));
    fresh.add(SettingDescriptor::number("COUNT", "Count", 0, 100));
    // The range is 5 to 10, so the control cannot hold 0; it starts at its minimum 5, which the
    // check below relies on.
    fresh.add(SettingDescriptor::number("LEVEL", "Level", 5, 10));
    ASSERT_TRUE(dialog->addPage(fresh));
    SettingsPanel* panel = page(0);

    auto* flag = control<SmartCheckBox>(0, 0);
    auto* name = control<SmartTextCtrl>(0, 1);
    auto* image = control<SmartFileCtrl>(0, 2);
    auto* count = control<SmartSpinCtrl>(0, 3);
    auto* level = control<SmartSpinCtrl>(0, 4);
    ASSERT_TRUE(flag && name && image && count && level);
    // Never saved: unchecked against true, empty against the file placeholder, and a
    // spin control whose range starts above 0 against 0 all count as changes.
    EXPECT_FALSE(flag->GetValue());
    EXPECT_TRUE(flag->isChanged());
    EXPECT_EQ("", name->GetValue());
    // Text starts equal to what it is compared with, as does a number whose range includes 0.
    EXPECT_FALSE(name->isChanged());
    EXPECT_EQ("", image->GetValue());
    EXPECT_TRUE(image->isChanged());
    EXPECT_EQ(0, count->GetValue());
    EXPECT_FALSE(count->isChanged());
    EXPECT_EQ(5, level->GetMin());
    EXPECT_EQ(10, level->GetMax());
    EXPECT_TRUE(level->isChanged());
    EXPECT_TRUE(panel->isChanged());

    // Saving writes every control's current value. Afterwards FLAG is stored false, LEVEL as 5
    // (its minimum) and IMAGE as the empty string, which stored() tells apart from "<missing>".
    click(SettingsDialog::SaveChangesId);
    EXPECT_FALSE(panel->isChanged()) << "every kind compares equal once saved";
    EXPECT_FALSE(store->ReadBool("FLAG", true));
    EXPECT_EQ(5, store->ReadLong("LEVEL", 0));
    EXPECT_EQ("", stored("IMAGE"));

    // Stored values are shown by load and compared exactly.
    store->Write("FLAG", true);
    // The trailing blank is kept by the store and shown as is after loading.
    store->Write("NAME", "Name ");
    store->Write("IMAGE", "/images/k.bin");
    store->Write("COUNT", 42L);
    // loadAll rereads every control from the store, after which the panel compares equal again.
    panel->loadAll();
    EXPECT_TRUE(flag->GetValue());
    EXPECT_EQ("Name ", name->GetValue());
    EXPECT_EQ("/images/k.bin", image->GetValue());
    EXPECT_EQ(42, count->GetValue());
    EXPECT_FALSE(panel->isChanged());
    name->ChangeValue("Name");
    EXPECT_TRUE(name->isChanged()) << "a trailing blank is a difference";
    EXPECT_TRUE(panel->isChanged());
}

TEST_F(SettingsDialogTest, ClearChangesRestoresTheStoredValueAndSaveChangesWritesIt) {
    registerUpdatePages();
    store->Write(setting::UPDATE_SERIAL_PORT_DEVICE, "/dev/ttyS0");
    // With at least one page registered, showSettings now gives wxID_OK, unlike the empty dialog
    // above.
    ASSERT_EQ(wxID_OK, dialog->showSettings());
    EXPECT_TRUE(dialog->IsShown());
    auto* serial = control<SmartPortCombo>(0, 0);
    EXPECT_EQ("/dev/ttyS0", serial->GetValue()) << "showing reloads the page";

    serial->ChangeValue("/dev/ttyUSB0");
    // Clear reloads the control from the store and writes nothing.
    click(SettingsDialog::ClearChangesId);
    EXPECT_EQ("/dev/ttyS0", serial->GetValue());
    EXPECT_EQ("/dev/ttyS0", stored(setting::UPDATE_SERIAL_PORT_DEVICE));

    serial->ChangeValue("/dev/ttyUSB0");
    click(SettingsDialog::SaveChangesId);
    EXPECT_EQ("/dev/ttyUSB0", stored(setting::UPDATE_SERIAL_PORT_DEVICE));
    EXPECT_FALSE(page(0)->isChanged());
    dialog->Hide();
}

TEST_F(SettingsDialogTest, LeavingANeverSavedFilePageAsksUntilItWasSavedOnce) {
    registerUpdatePages();
    wxChoicebook* book = dialog->pages();
    // Leaving page 0 here is not wrapped in wxTEST_DIALOG, so no question is expected from the
    // serial port page.
    book->SetSelection(1);
    auto* kernel = control<SmartFileCtrl>(1, 0);

    // Nothing typed, but the file settings were never saved: No discards, the page changes.
    wxTEST_DIALOG(book->SetSelection(2), ExpectMessage(wxID_NO, Unsaved, SaveNowText));
    // No discarded the edits, yet the selection still moved to page 2 and the kernel key is still
    // absent.
    EXPECT_EQ(2, book->GetSelection());
    EXPECT_EQ("<missing>", stored(setting::KERNEL2_PATH));

    // Written directly into the store, so only a reload of the page can show it.
    store->Write(setting::KERNEL2_PATH, "/images/old.bin");
    // The V3 page was never saved either.
    wxTEST_DIALOG(book->SetSelection(1), ExpectMessage(wxID_NO, Unsaved, SaveNowText));
    // Selecting page 1 reloads its controls from the store, which is how the value written
    // directly appears.
    EXPECT_EQ("/images/old.bin", kernel->GetValue()) << "the page shown is reloaded";
    kernel->ChangeValue("/images/new.bin");
    // Yes writes every control of page 1, including the untouched user path, which is stored as
    // "".
    wxTEST_DIALOG(book->SetSelection(0), ExpectMessage(wxID_YES, Unsaved, SaveNowText));
    EXPECT_EQ("/images/new.bin", stored(setting::KERNEL2_PATH));
    EXPECT_EQ("", stored(setting::USER2_PATH)) << "Yes saves the whole page left";

    // Page 1 now matches the store, so neither this move nor the next one asks anything.
    book->SetSelection(1);
    book->SetSelection(0); // saved once: no question now
    EXPECT_EQ(0, book->GetSelection());
}

TEST_F(SettingsDialogTest, ClosingWithUnsavedEditsAsksAndNoKeepsTheEdits) {
    registerUpdatePages();
    store->Write(setting::UPDATE_SERIAL_PORT_DEVICE, "/dev/ttyS0");
    dialog->showSettings();
    auto* serial = control<SmartPortCombo>(0, 0);
    serial->ChangeValue("/dev/ttyS1");

    // No keeps the dialog open and the typed value in place.
    wxTEST_DIALOG(dialog->Close(), ExpectMessage(wxID_NO, Unsaved, DiscardText));
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ("/dev/ttyS1", serial->GetValue());

    // Yes discards: the dialog hides and the store still holds the earlier device.
    wxTEST_DIALOG(dialog->Close(), ExpectMessage(wxID_YES, Unsaved, DiscardText));
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ("/dev/ttyS0", stored(setting::UPDATE_SERIAL_PORT_DEVICE));

    // Showing again reloads the page, so the discarded edit is gone.
    dialog->showSettings();
    EXPECT_EQ("/dev/ttyS0", serial->GetValue());
    EXPECT_TRUE(dialog->Close()) << "nothing changed: closes without a question";
    EXPECT_FALSE(dialog->IsShown());
}

// The serial port field lists the adapters present with their names and USB ids, and
// stores a device name only: the one chosen, or whatever path was typed.
class SerialPortFieldTest : public SettingsDialogTest {
protected:
    // Each line reads "device - manufacturer product (vendor:product)". The line for ttyUSB2 has
    // an empty manufacturer, so it shows only the product before the id pair.
    static constexpr const char* FtdiLine = "/dev/ttyUSB10 - FTDI FT232R USB UART (0403:6001)";
    static constexpr const char* Ch340Line = "/dev/ttyUSB2 - USB Serial (1a86:7523)";

    // Both adapters are plugged before the pages are registered, and the field is then taken from
    // page 0.
    void SetUp() override {
        SettingsDialogTest::SetUp();
        ports.plug({"ttyUSB10", "1-2", "0403", "6001", "FTDI", "FT232R USB UART",
                    "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"});
        ports.plug({"ttyUSB2", "1-1.4", "1a86", "7523", "", "USB Serial",
                    "usb-1a86_USB_Serial-if00-port0"});
        registerUpdatePages();
        field = control<SmartPortCombo>(0, 0);
        ASSERT_NE(nullptr, field);
    }

    // Copies the combo's entries in order, so a whole list can be compared at once.
    std::vector<wxString> lines() const {
        std::vector<wxString> shown;
        for (unsigned int n = 0; n < field->GetCount(); ++n)
            shown.push_back(field->GetString(n));
        return shown;
    }
    // Finds the page's Refresh button by scanning its children. The last wxButton child wins, and
    // the label check confirms it is the right one.
    void refresh() {
        wxButton* button = nullptr;
        for (wxWindow* child : page(0)->GetChildren())
            if (auto* found = dynamic_cast<wxButton*>(child)) button = found;
        ASSERT_NE(nullptr, button);
        ASSERT_EQ("Refresh", button->GetLabel());
        wxCommandEvent pressed(wxEVT_BUTTON, button->GetId());
        pressed.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(pressed);
    }
    // Picks a line of the list as a click in the drop-down does.
    void choose(int line) {
        // SetSelection alone sends no event, so the wxEVT_COMBOBOX event a real pick would produce
        // is sent by hand, carrying the line index.
        field->SetSelection(line);
        wxCommandEvent chosen(wxEVT_COMBOBOX, field->GetId());
        chosen.SetEventObject(field);
        chosen.SetInt(line);
        field->GetEventHandler()->ProcessEvent(chosen);
    }

    SmartPortCombo* field = nullptr;
};

TEST_F(SerialPortFieldTest, ListsTheAdaptersByNameAndStoresTheChosenDeviceOnly) {
    store->Write(setting::UPDATE_SERIAL_PORT_DEVICE, "/dev/ttyUSB10");
    ASSERT_EQ(wxID_OK, dialog->showSettings());
    // ttyUSB2 comes first although plugged second; plain text order of the lines would have put
    // ttyUSB10 first.
    EXPECT_EQ((std::vector<wxString>{Ch340Line, FtdiLine}), lines());
    // The field shows the full line, yet the page is unchanged against the stored "/dev/ttyUSB10",
    // so the comparison goes by the device name that portName returns.
    EXPECT_EQ(FtdiLine, field->GetValue()) << "the stored port shows selected";
    EXPECT_EQ(1, field->GetSelection());
    EXPECT_EQ("/dev/ttyUSB10", field->portName());
    EXPECT_FALSE(page(0)->isChanged());

    // Picks the ttyUSB2 line, which differs from the stored device.
    choose(0);
    EXPECT_EQ(Ch340Line, field->GetValue());
    EXPECT_TRUE(page(0)->isChanged());
    click(SettingsDialog::SaveChangesId);
    EXPECT_EQ("/dev/ttyUSB2", stored(setting::UPDATE_SERIAL_PORT_DEVICE))
        << "the device name, never the line that describes it";
    EXPECT_FALSE(page(0)->isChanged());
    dialog->Hide();
}

TEST_F(SerialPortFieldTest, RefreshListsAnAdapterPluggedInMeanwhileAndKeepsTheChoice) {
    store->Write(setting::UPDATE_SERIAL_PORT_DEVICE, "/dev/ttyUSB2");
    dialog->showSettings();
    // Plugged after the dialog was shown; the list is not updated until Refresh.
    ports.plug({"ttyUSB0", "1-3", "067b", "2303", "Prolific Technology Inc.",
                "USB-Serial Controller", ""});
    EXPECT_EQ(2u, field->GetCount()) << "listed when shown, not behind the user's back";

    // Refresh rereads the ports. The new adapter is listed first, and the chosen line stays
    // selected.
    refresh();
    EXPECT_EQ((std::vector<wxString>{
                  "/dev/ttyUSB0 - Prolific Technology Inc. USB-Serial Controller (067b:2303)",
                  Ch340Line, FtdiLine}),
              lines());
    EXPECT_EQ(Ch340Line, field->GetValue());
    EXPECT_EQ("/dev/ttyUSB2", field->portName());
    EXPECT_FALSE(page(0)->isChanged());

    // The chosen adapter pulled out: it leaves the list, its name stays in the field.
    ports.removeNode("ttyUSB2");
    refresh();
    // Two lines remain (ttyUSB0 and ttyUSB10). The field falls back to the bare device name, which
    // still equals the stored value.
    EXPECT_EQ(2u, field->GetCount());
    EXPECT_EQ("/dev/ttyUSB2", field->GetValue());
    EXPECT_FALSE(page(0)->isChanged());
    dialog->Hide();
}

TEST_F(SerialPortFieldTest, ATypedPathIsStoredAsTypedAndShownAgainWhenAbsent) {
    dialog->showSettings();
    EXPECT_EQ("", field->GetValue()) << "nothing stored: nothing chosen";
    EXPECT_FALSE(page(0)->isChanged());

    // A pseudo-terminal (the emulator's console) is no adapter and is typed by hand: with
    // the keyboard, nothing completes it into a listed port.
    field->SetFocus();
    // Key events go to the focused window, so typing waits until focus really is on the field.
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == field; }));
    wxUIActionSimulator keyboard;
    const std::string pty = "/dev/pts/9";
    // Types one character at a time. Each pumpUntil with a never-true predicate just pumps events
    // until its limit runs out, so each key is handled before the next.
    for (const char key : pty) {
        keyboard.Char(key);
        pumpUntil([] { return false; }, 25);
    }
    // Fails unless the field ends up with exactly the typed text; the streamed value shows what it
    // got instead.
    ASSERT_TRUE(pumpUntil([&] { return field->GetValue() == pty; }, 3000)) << field->GetValue();
    click(SettingsDialog::SaveChangesId);
    EXPECT_EQ(pty, stored(setting::UPDATE_SERIAL_PORT_DEVICE));

    // Each value is stored exactly as typed: an unlisted path, a listed device with a trailing
    // blank, a name in another platform's form, and a listed device typed bare.
    for (const char* typed : {"/dev/pts/7", "/dev/ttyUSB2 ", "COM9", "/dev/ttyUSB10"}) {
        SCOPED_TRACE(typed);
        field->ChangeValue(typed);
        EXPECT_TRUE(page(0)->isChanged());
        click(SettingsDialog::SaveChangesId);
        EXPECT_EQ(typed, stored(setting::UPDATE_SERIAL_PORT_DEVICE));
        EXPECT_FALSE(page(0)->isChanged());
    }

    // Shown again after another page: the list is read afresh, the stored path kept.
    field->ChangeValue("/dev/pts/7");
    click(SettingsDialog::SaveChangesId);
    // While page 1 is current, a third adapter is plugged in; returning to page 0 must show it.
    dialog->pages()->SetSelection(1);
    ports.plug({"ttyACM0", "2-1", "2341", "0043", "Arduino", "Arduino Uno", ""});
    // The question comes from leaving page 1, whose file settings were never saved; No moves on.
    wxTEST_DIALOG(dialog->pages()->SetSelection(0),
                  ExpectMessage(wxID_NO, Unsaved, SaveNowText)); // the image page was never saved
    EXPECT_EQ(3u, field->GetCount());
    EXPECT_EQ("/dev/pts/7", field->GetValue());
    // "/dev/pts/7" matches no listed line, so nothing is selected, yet it still equals the stored
    // value.
    EXPECT_EQ(wxNOT_FOUND, field->GetSelection());
    EXPECT_FALSE(page(0)->isChanged());
    dialog->Hide();
}

TEST_F(SettingsDialogTest, AChosenFileIsOnlyStoredBySaveChanges) {
    registerUpdatePages();
    store->Write(setting::KERNEL3_PATH, "/images/stored.bin");
    store->Write(setting::ROOT3_PATH, "/images/root.dsk");
    store->Write(setting::USER3_PATH, "/images/user.tar");
    // The keys are written before showing, so showing loads them into the V3 page.
    dialog->pages()->SetSelection(2);
    dialog->showSettings();
    auto* kernel = control<SmartFileCtrl>(2, 0);

    std::vector<FileRequest> asked;
    // Replaces the file dialog with a lambda that records each request and answers a fixed path,
    // so no real dialog opens.
    dialog->setFileChooser([&](wxWindow*, const FileRequest& request) {
        asked.push_back(request);
        return std::optional<wxString>("/images/chosen.bin");
    });
    // A left-button release on the non-editable field is what opens the chooser.
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetEventObject(kernel);
    kernel->GetEventHandler()->ProcessEvent(release);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("Choose a File", asked[0].message);
    EXPECT_EQ("Kernel Image (.bin)|*.bin|All files (*)|*", asked[0].wildcard);
    // Directory and file name are split from the path the field showed: "/images" and
    // "stored.bin".
    EXPECT_EQ("/images", asked[0].directory) << "starts at the path shown";
    EXPECT_EQ("stored.bin", asked[0].fileName);
    EXPECT_EQ(wxFD_OPEN | wxFD_FILE_MUST_EXIST, asked[0].style);
    EXPECT_EQ("/images/chosen.bin", kernel->GetValue());

    // An empty optional is how the chooser reports Cancel.
    dialog->setFileChooser([](wxWindow*, const FileRequest&) {
        return std::optional<wxString>(); // Cancel keeps the field
    });
    // Called directly, the same action the mouse release triggers.
    kernel->chooseFile();
    EXPECT_EQ("/images/chosen.bin", kernel->GetValue());

    // The chosen file was never saved, so discarding on Close leaves the old path stored, and
    // showing again reloads it.
    wxTEST_DIALOG(dialog->Close(), ExpectMessage(wxID_YES, Unsaved, DiscardText));
    EXPECT_EQ("/images/stored.bin", stored(setting::KERNEL3_PATH));
    dialog->showSettings();
    EXPECT_EQ("/images/stored.bin", kernel->GetValue());
    dialog->Hide();
}

// The window's own page: the site's addresses and the gateways' FTP login, each value
// checked before it is stored, the password never shown.
class SiteSettingsTest : public FrameFixture {
protected:
    // The frame under test holds its own settings dialog; the helper returns the store it
    // installed.
    void SetUp() override { store = openFrameOverOwnStore(); }
    // The fixture's teardown runs first; only then is the store taken out of the global slot and
    // deleted.
    void TearDown() override {
        FrameFixture::TearDown();
        delete wxConfigBase::Set(nullptr);
    }
    SettingsPanel* showPage(const wxString& title) { return showSettingsPage(*frame, title); }
    void save() { saveSettingsPage(*frame); }
    wxConfigBase* store = nullptr;
};

TEST_F(SiteSettingsTest, TheSitePageChecksItsValuesAndNeverShowsThePassword) {
    SettingsPanel* site = showPage(KelmotTopFrame::SitePageTitle);
    ASSERT_NE(nullptr, site);
    const auto& controls = site->controls();
    ASSERT_EQ(4u, controls.size());
    const std::vector<std::string> keys = {"DATACENTRE_ADDRESS", "SEARCH_ADDRESS",
                                           "UPDATE_FTP_PORT", "UPDATE_FTP_PASSWORD"};
    for (std::size_t n = 0; n < keys.size(); ++n)
        EXPECT_EQ(keys[n], controls[n]->key());
    auto* dataCentre = dynamic_cast<SmartAddressCtrl*>(controls[0]);
    auto* search = dynamic_cast<SmartTextCtrl*>(controls[1]);
    auto* port = dynamic_cast<SmartSpinCtrl*>(controls[2]);
    auto* password = dynamic_cast<SmartTextCtrl*>(controls[3]);
    ASSERT_TRUE(dataCentre && search && port && password);
    // Missing keys show what the program uses without them; nothing counts as changed.
    EXPECT_EQ("192.0.2.1", dataCentre->shownText());
    EXPECT_EQ("", search->GetValue());
    EXPECT_EQ(21, port->GetValue());
    EXPECT_TRUE(password->HasFlag(wxTE_PASSWORD));
    EXPECT_FALSE(site->isChanged());

    // Each row sets both addresses and the password, then saves. A problem text means a box titled
    // "Settings" must appear with exactly that text, and nothing is stored.
    struct Case {
        const char* dataCentre;
        const char* search;
        const char* problem; // the box's text; nullptr when the values are stored
    } cases[] = {
        {"10.0.0.", "", "Data Centre Address: fill in all four numbers"},
        {"10.0.0.1", "10.0.0.0/8",
         "Search Addresses: '10.0.0.0/8' names more than 65,536 addresses: search a block of "
         "/16 or narrower, or several blocks"},
        {"10.0.0.1", "127.0.0.1, 10.1.0.0/24", nullptr},
        {"10.0.0.2", "", nullptr}, // empty: every interface
    };
    // Rows run in order on one page, so `before` holds whatever the last successful row stored, or
    // "<missing>" until the third row saves.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dataCentre) + " / " + c.search);
        const wxString before = store->Read("DATACENTRE_ADDRESS", "<missing>");
        // wxSplit of "10.0.0." gives "10", "0", "0" and "", so the fourth field is left empty,
        // which raises the first row's problem.
        const wxArrayString octets = wxSplit(c.dataCentre, '.');
        for (std::size_t n = 0; n < 4; ++n)
            dataCentre->entry().field(n)->SetValue(octets[n]);
        search->ChangeValue(c.search);
        // The password is set on every row, so each successful save also writes it.
        password->ChangeValue("site-secret");
        if (c.problem) {
            // OK closes the box; the edits stay, so the page remains changed.
            wxTEST_DIALOG(save(), ExpectMessage(wxID_OK, "Settings", c.problem));
            EXPECT_EQ(before, store->Read("DATACENTRE_ADDRESS", "<missing>"));
            EXPECT_TRUE(site->isChanged());
        } else {
            save();
            EXPECT_EQ(c.dataCentre, store->Read("DATACENTRE_ADDRESS", "<missing>"));
            EXPECT_EQ(c.search, store->Read("SEARCH_ADDRESS", "<missing>"));
            EXPECT_EQ("site-secret", store->Read("UPDATE_FTP_PASSWORD", "<missing>"));
            EXPECT_FALSE(site->isChanged());
        }
    }
}

TEST_F(SiteSettingsTest, TheSitePageSaysWhereThePasswordIsKept) {
    // No keyring answers in the window tests (no session bus): the settings file keeps it.
    SettingsPanel* site = showPage(KelmotTopFrame::SitePageTitle);
    ASSERT_NE(nullptr, site);
    std::vector<wxString> notes;
    // Collects every static text on the site page that begins with the note's fixed opening;
    // exactly one is expected.
    for (wxWindow* child : site->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            if (text->GetLabel().StartsWith("The FTP password")) notes.push_back(text->GetLabel());
    EXPECT_EQ(
        std::vector<wxString>{
            "The FTP password is kept in the settings file: no system keyring answered."},
        notes);
    // The image page must carry no such note, so the note appears on the site page only.
    SettingsPanel* images = showPage("System Update Settings (V2 Devices)");
    ASSERT_NE(nullptr, images);
    for (wxWindow* child : images->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) {
            EXPECT_FALSE(text->GetLabel().StartsWith("The FTP password")) << "one page says it";
        }
    }
}

TEST_F(SiteSettingsTest, FileSettingsHaveABrowseButtonThatOffersAllFilesToo) {
    SettingsPanel* images = showPage("System Update Settings (V2 Devices)");
    ASSERT_NE(nullptr, images);
    // The window's one chooser answers the file settings too.
    answerChooser("/images/kernel.bin.new");
    wxButton* browse = nullptr;
    for (wxWindow* child : images->GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(child); button && !browse) browse = button;
    ASSERT_NE(nullptr, browse);
    EXPECT_EQ("Browse...", browse->GetLabel());
    wxCommandEvent pressed(wxEVT_BUTTON, browse->GetId());
    pressed.SetEventObject(browse);
    browse->GetEventHandler()->ProcessEvent(pressed);
    // One request was made, and its answer became the kernel field's value.
    ASSERT_EQ(1u, chooserRequests.size());
    EXPECT_EQ("Choose a File", chooserRequests[0].message);
    EXPECT_EQ("Kernel Image (.bin)|*.bin|All files (*)|*", chooserRequests[0].wildcard);
    EXPECT_EQ("/images/kernel.bin.new",
              dynamic_cast<SmartFileCtrl*>(images->controls()[0])->GetValue());
}
