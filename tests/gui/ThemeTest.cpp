// The window on the desktop's theme and scaling: text readable on a light and a dark
// theme, the red and orange rows of the device list as well, and the program's icon drawn
// at every size a desktop asks for. Run once as it is, and again by CTest under a dark
// theme and at 150 % and 200 % (KELMOT_EXPECT_THEME, GDK_SCALE, GDK_DPI_SCALE).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/DeviceList.h"
#include "app/KelmotTopFrame.h"
#include "app/ProgramIcon.h"
#include "app/ResourceLocator.h"
#include "settings/SettingsDialog.h"
#include "support/DeviceFixtures.h"
#include "support/FrameFixture.h"
#include "support/GuiTest.h"
#include "ui/ReadableColour.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

std::string colourText(const wxColour& colour) {
    return colour.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
}

// The theme CTest asked for ("light" or "dark"), so a theme that failed to load cannot
// pass for the other one.
std::string expectedTheme() {
    const char* theme = std::getenv("KELMOT_EXPECT_THEME");
    return theme ? theme : "light";
}

bool showsText(wxWindow* window) {
    return dynamic_cast<wxStaticText*>(window) || dynamic_cast<wxTextCtrl*>(window) ||
           dynamic_cast<wxCheckBox*>(window) || dynamic_cast<wxRadioButton*>(window) ||
           dynamic_cast<wxButton*>(window) || dynamic_cast<wxListCtrl*>(window) ||
           dynamic_cast<wxListBox*>(window) || dynamic_cast<wxChoice*>(window) ||
           dynamic_cast<wxComboBox*>(window) || dynamic_cast<wxSpinCtrl*>(window) ||
           dynamic_cast<wxStaticBox*>(window);
}

// Every shown control below `window` whose text colour keeps less than the least contrast
// against its background, with both colours.
void collectUnreadable(wxWindow* window, const std::string& where,
                       std::vector<std::string>& unreadable) {
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel() || !child->IsShown()) continue;
        if (showsText(child)) {
            const wxColour text = child->GetForegroundColour();
            const wxColour background = child->GetBackgroundColour();
            const double ratio = ReadableColour::contrast(text, background);
            if (ratio < ReadableColour::MinimumContrast)
                unreadable.push_back(
                    where + ": " + wxString(child->GetClassInfo()->GetClassName()).utf8_string() +
                    " '" + child->GetLabel().utf8_string() + "' " + colourText(text) + " on " +
                    colourText(background) + " (" + std::to_string(ratio) + ")");
        }
        collectUnreadable(child, where, unreadable);
    }
}

class ThemeTest : public FrameFixture {
protected:
    void SetUp() override {}
    void TearDown() override {
        closeFrame();
        delete wxConfigBase::Set(nullptr);
    }
};

} // namespace

TEST(ReadableColourTest, MeaningfulColoursAreShadedUntilReadableAndKeepTheirHue) {
    struct Case {
        const char* background;
        wxColour wanted;
        bool keptAsItIs;
    } cases[] = {
        {"#FFFFFF", wxColour(255, 0, 0), false},   // pure red on white: 4.0
        {"#FFFFFF", wxColour(255, 128, 0), false}, // orange on white: 2.6
        {"#FFFFFF", wxColour(0, 0, 0), true},
        {"#F6F5F4", wxColour(255, 0, 0), false},  // Adwaita's window background
        {"#2D2D2D", wxColour(255, 0, 0), false},  // Adwaita-dark's list: 3.4
        {"#2D2D2D", wxColour(255, 128, 0), true}, // orange on it: 6.0 already
        {"#000000", wxColour(255, 0, 0), true},
        {"#808080", wxColour(255, 0, 0), false}, // mid grey: only black reaches 4.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.background) + " " + colourText(c.wanted));
        const wxColour background(c.background);
        const wxColour chosen = ReadableColour::on(background, c.wanted);
        EXPECT_GE(ReadableColour::contrast(chosen, background), ReadableColour::MinimumContrast)
            << colourText(chosen);
        EXPECT_EQ(c.keptAsItIs, chosen == c.wanted) << colourText(chosen);
        // Red stays red, orange stays orange: the strongest channel is still red, and the
        // green share of the red channel is kept within rounding.
        if (c.wanted.Red() == 255 && chosen != *wxBLACK) {
            EXPECT_GE(chosen.Red(), chosen.Green());
            EXPECT_GE(chosen.Green(), chosen.Blue());
        }
    }
    EXPECT_DOUBLE_EQ(21.0, ReadableColour::contrast(*wxBLACK, *wxWHITE));
    EXPECT_DOUBLE_EQ(1.0,
                     ReadableColour::contrast(wxColour(0x40, 0x40, 0x40), wxColour("#404040")));
}

// The theme CTest chose really is in use, and the red "not found" and orange "outside
// network" rows keep 4.5:1 against the list's background, distinct from each other and
// from plain rows.
TEST_F(ThemeTest, TheDeviceListsRedAndOrangeRowsStayReadable) {
    openFrame(LaunchOptions());
    DeviceList* list = frame->getDeviceList();
    const wxColour background = list->GetBackgroundColour();
    const bool dark = ReadableColour::luminance(background) < 0.2;
    EXPECT_EQ(expectedTheme() == "dark", dark) << colourText(background);

    loadSession(
        {gateway("00:90:E8:00:00:01"), gateway("00:90:E8:00:00:02"), gateway("00:90:E8:00:00:03")});
    list->setLastSearch({{macOf("00:90:E8:00:00:02"), FoundOn{"eth1", false}},
                         {macOf("00:90:E8:00:00:03"), FoundOn{"wlan0", true}}});
    list->refreshView();
    const wxColour red = list->GetItemTextColour(0);
    const wxColour orange = list->GetItemTextColour(2);
    EXPECT_EQ(list->notFoundColour(), red);
    EXPECT_EQ(list->outsideNetworkColour(), orange);
    struct Meaning {
        wxColour colour;
        double fromHue, toHue; // in degrees, red wrapping round 0
    } meanings[] = {{red, -10, 10}, {orange, 20, 45}};
    for (const Meaning& m : meanings) {
        SCOPED_TRACE(colourText(m.colour) + " on " + colourText(background));
        EXPECT_GE(ReadableColour::contrast(m.colour, background), ReadableColour::MinimumContrast);
        const wxImage::HSVValue hsv =
            wxImage::RGBtoHSV(wxImage::RGBValue(m.colour.Red(), m.colour.Green(), m.colour.Blue()));
        double hue = hsv.hue * 360;
        if (hue > 180) hue -= 360;
        EXPECT_GE(hue, m.fromHue);
        EXPECT_LE(hue, m.toHue);
        EXPECT_GE(hsv.saturation, 0.35) << "still a colour, not a grey";
    }
    EXPECT_GE(ReadableColour::contrast(list->GetTextColour().IsOk() ? list->GetTextColour()
                                                                    : list->GetForegroundColour(),
                                       background),
              ReadableColour::MinimumContrast);
}

// Every page, dialog and tool window: each control's text against its own background.
TEST_F(ThemeTest, EveryPageDialogAndToolWindowIsReadable) {
    LaunchOptions options;
    options.featureLevel = 3;
    openFrameOverOwnStore(wxDefaultSize);
    loadSession({configuredGateway("00:90:E8:00:00:01", "127.0.0.11")});
    selectRow(0);
    std::vector<std::string> unreadable;
    collectUnreadable(frame, "main window", unreadable);
    wxNotebook* book = frame->getNotebook();
    for (std::size_t n = 0; n < book->GetPageCount(); ++n) {
        book->SetSelection(n);
        pumpEvents();
        collectUnreadable(book->GetPage(n), book->GetPageText(n).utf8_string(), unreadable);
    }
    for (int id : {KelmotTopFrame::DebugMessagesId, KelmotTopFrame::TestCommunicationId,
                   KelmotTopFrame::TestNetworkInfoId, KelmotTopFrame::PlayGatewayId,
                   KelmotTopFrame::UpdateSystemId})
        command(id);
    SettingsDialog* settings = frame->settingsDialog();
    settings->Show();
    pumpEvents();
    for (wxWindow* child : frame->GetChildren())
        if (child->IsTopLevel() && child->IsShown())
            collectUnreadable(child, child->GetLabel().utf8_string(), unreadable);
    collectUnreadable(settings, "Settings", unreadable);
    EXPECT_EQ(std::vector<std::string>{}, unreadable);
}

// The frame's icon holds a picture drawn for each size a desktop asks for at the running
// scale, never one stretched from another size; and the SVG source is what drew them.
TEST_F(ThemeTest, TheIconIsDrawnAtEverySizeADesktopAsksFor) {
    openFrame(LaunchOptions(), wxDefaultSize);
    const wxIconBundle& icons = frame->GetIcons();
    const double scale = frame->GetContentScaleFactor();
    for (int size : ProgramIcon::sizes()) {
        SCOPED_TRACE(size);
        const wxIcon icon = icons.GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE);
        ASSERT_TRUE(icon.IsOk());
        EXPECT_EQ(size, icon.GetWidth());
    }
    for (int logical : {16, 24, 32, 48})
        EXPECT_TRUE(
            icons.GetIcon(wxSize(logical * scale, logical * scale), wxIconBundle::FALLBACK_NONE)
                .IsOk())
            << logical << " at scale " << scale;
#ifdef wxHAS_SVG
    const ProgramIcon program(frame->getIconPath());
    EXPECT_TRUE(program.source().EndsWith(ProgramIcon::SvgName)) << program.source();
    // The window's own pictures of it come from the same drawing, at any size asked.
    EXPECT_EQ(wxSize(256, 256), program.bundle().GetBitmap(wxSize(256, 256)).GetSize());
#endif

    // A picture of the main window at this scale and theme, for a person to look at (the
    // checks of what it shows are the layout tests', which CTest runs the same way).
    if (const char* picture = std::getenv("KELMOT_SCREENSHOT")) {
        loadSession({configuredGateway("00:90:E8:00:00:01", "127.0.0.11")});
        frame->Raise();
        pumpEvents();
        const wxRect area = frame->GetScreenRect();
        const std::string crop =
            "import -window root -crop " + std::to_string(int(area.width * scale)) + "x" +
            std::to_string(int(area.height * scale)) + "+" + std::to_string(int(area.x * scale)) +
            "+" + std::to_string(int(area.y * scale)) + " +repage '" + picture + "'";
        EXPECT_EQ(0, std::system(crop.c_str())) << crop;
    }
}

// Without the SVG (or a wx that cannot draw one) the icon file gives the same sizes, its
// largest picture included, which icon files keep PNG-compressed.
TEST_F(ThemeTest, TheIconFileAloneHoldsEverySizeToo) {
    const wxString staged = ResourceLocator::locate(KelmotTopFrame::IconFile);
    const std::string alone = directory.path("bkt_logo64.ico");
    ASSERT_TRUE(wxCopyFile(staged, wxString::FromUTF8(alone)));
    const ProgramIcon icon(wxString::FromUTF8(alone));
    ASSERT_TRUE(icon.isOk());
    EXPECT_EQ(wxString::FromUTF8(alone), icon.source());
    for (int size : ProgramIcon::sizes())
        EXPECT_EQ(
            size,
            icon.iconBundle().GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE).GetWidth())
            << size;
}
