// kelmot_screenshots: opens the Kelmot window on the current (virtual) display, searches
// the gateway emulator, selects a gateway and saves pictures of the window for the
// README. scripts/screenshots starts the display and the emulator around it.
//   kelmot_screenshots --search-port P --gateway-port G OUTPUT_DIRECTORY
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/utils.h>

#include "app/DeviceList.h"
#include "app/KelmotTopFrame.h"
#include "app/LaunchOptions.h"
#include "diagnostics/SystemStatusDialog.h"
#include "discovery/GwSearchDialog.h"

using namespace kelmot;

namespace {

std::string outputDirectory;

void pumpFor(
    int milliseconds, const std::function<bool()>& done = [] { return false; }) {
    for (int waited = 0; waited < milliseconds && !done(); waited += 10) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

bool capture(wxWindow* window, const std::string& name) {
    window->Raise();
    window->Update();
    pumpFor(300);
    wxTheApp->Yield(true);
    // The X server's own picture of the screen, cut to the window: what a user would see.
    const wxRect area = window->GetScreenRect();
    const std::string path = outputDirectory + "/" + name;
    const std::string command =
        wxString::Format("import -window root -crop %dx%d+%d+%d +repage '%s'", area.width,
                         area.height, area.x, area.y, path)
            .ToStdString();
    const bool saved = std::system(command.c_str()) == 0;
    std::printf("%s %s\n", saved ? "saved" : "FAILED", path.c_str());
    return saved;
}

/// Shows the search dialog for real (a hook cannot leave a modal loop to a script), lets
/// it find the gateways and answers "Done" for it; other boxes get OK.
class ScriptedDialogs : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        auto* search = dynamic_cast<GwSearchDialog*>(dialog);
        if (!search) return wxID_OK;
        search->Show();
        pumpFor(15000, [search] { return search->getList()->GetCount() >= 3; });
        pumpFor(500);
        capture(search, "search.png");
        search->Hide();
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

class ShotsApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(ShotsApp);

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::fprintf(stderr, "usage: kelmot_screenshots [kelmot options] OUTPUT_DIRECTORY\n");
        return 64;
    }
    outputDirectory = std::filesystem::absolute(args.back()).string();
    args.pop_back();
    LaunchOptions options;
    std::string error;
    if (!LaunchOptions::parse(args, options, error)) {
        std::fprintf(stderr, "kelmot_screenshots: %s\n", error.c_str());
        return 64;
    }
    if (!options.searchAddress) options.searchAddress = "127.0.0.1";
    std::filesystem::create_directories(outputDirectory);

    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "kelmot_screenshots: no display\n");
        return 1;
    }
    wxInitAllImageHandlers();
    ScriptedDialogs dialogs;
    dialogs.Register();

    auto* frame = new KelmotTopFrame(nullptr, wxID_ANY, "kelmot - Brackwell Technologies Inc.",
                                     wxPoint(0, 0), wxSize(600, 450), options);
    frame->Show();
    wxTheApp->SetTopWindow(frame);
    pumpFor(500);
    bool ok = capture(frame, "start.png");

    frame->doSearch();
    frame->getDeviceList()->Select(0);
    pumpFor(300);
    frame->doNetworkDetails();
    ok &= capture(frame, "main-window.png");

    frame->doSystemDetails();
    SystemStatusDialog* status = frame->getSystemStatusDialog();
    if (status->IsShown()) {
        status->Move(frame->GetScreenRect().GetRight() + 10, 0);
        ok &= capture(status, "system-status.png");
    } else {
        ok = false;
    }

    dialogs.Unregister();
    frame->getSession().clearModified();
    frame->Destroy();
    wxTheApp->ProcessIdle();
    wxEntryCleanup();
    return ok ? 0 : 1;
}
