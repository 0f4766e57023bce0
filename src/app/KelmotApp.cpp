#include "app/KelmotApp.h"

#include <wx/image.h>
#include <wx/log.h>

#include "app/KelmotTopFrame.h"
#include "app/SelfCheck.h"
#include "platform/Socket.h"
#include "settings/ConfigStore.h"

namespace kelmot {
namespace {
LaunchOptions launchOptions;
bool refusedAtStart = false;
} // namespace

void KelmotApp::setLaunchOptions(const LaunchOptions& options) {
    launchOptions = options;
}

bool KelmotApp::endedAtStart() {
    return refusedAtStart;
}

KelmotApp::KelmotApp() = default;
KelmotApp::~KelmotApp() = default;

bool KelmotApp::OnInit() {
    // wx's own command-line parsing is left out because main() has read the options already.
    if (!Socket::libraryReady()) {
        wxSafeShowMessage("Unrecoverable Network Error",
                          "Server: could not initialize Windows socket library.\n");
        refusedAtStart = true;
        return false;
    }
    wxInitAllImageHandlers();
#ifdef NDEBUG
    // The class-and-method traces of the pages are for debug builds only.
    wxLog::SetLogLevel(wxLOG_Info);
#endif
    // The window reads its recent files, size and splits from the store as it is built.
    ConfigStore::install();
    frame = new KelmotTopFrame(nullptr, wxID_ANY, "kelmot - Brackwell Technologies Inc.",
                               wxDefaultPosition, wxDefaultSize, launchOptions);
    frame->Show(true);
    SetTopWindow(frame);
    if (launchOptions.selfCheck) selfCheck = std::make_unique<SelfCheck>(*this, frame);
    return true;
}

int KelmotApp::OnRun() {
    const int status = wxApp::OnRun();
    return selfCheck ? selfCheck->exitStatus() : status;
}

int KelmotApp::OnExit() {
    // Its timer must go before wx does.
    selfCheck.reset();
    ConfigStore::uninstall();
    return wxApp::OnExit();
}

} // namespace kelmot
