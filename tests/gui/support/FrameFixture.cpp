/*
 * Builds and tears down the window each test works on, and drives it the way a user's actions
 * would. openFrame makes the window, gives it a file chooser that answers from the chooserAnswers
 * queue in order and records every request, then shows it and pumps events. closeFrame destroys it
 * and fails the test if any scripted answer was never asked for. The remaining helpers send events
 * or fill the session through the window's own accessors, so each needs openFrame to have run
 * first.
 */
#include "support/FrameFixture.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/log.h>

#include "app/DeviceList.h"

namespace kelmot::test {

// The returned store stays installed as the global settings after the call, and deleting it
// remains the caller's job.
wxConfigBase* FrameFixture::openFrameOverOwnStore(const wxSize& size) {
    wxConfigBase* store = new wxFileConfig("Kelmot", wxEmptyString, directory.path("Kelmot.conf"),
                                           wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    delete wxConfigBase::Set(store);
    LaunchOptions options;
    options.featureLevel = 2;
    openFrame(options, size);
    return store;
}

void FrameFixture::openFrame(const LaunchOptions& given, const wxSize& size) {
    // The address is pinned only while no settings store is installed, since Get(false) does not
    // create one; a test that installed its own store keeps the options it passed.
    LaunchOptions options = given;
    // A test window never searches the whole network, whatever it was given.
    if (!options.searchAddress && !wxConfigBase::Get(false)) options.searchAddress = "127.0.0.1";
    frame = new KelmotTopFrame(nullptr, wxID_ANY, "kelmot - Brackwell Technologies Inc.",
                               wxDefaultPosition, size, options);
    // Each request is recorded first, so a test can check requests even after a failure; an empty
    // queue fails the test and acts as Cancel, and so does a queued nullopt.
    frame->setFileChooser([this](wxWindow*, const FileRequest& request) -> std::optional<wxString> {
        chooserRequests.push_back(request);
        if (chooserAnswers.empty()) {
            ADD_FAILURE() << "file chooser \"" << request.message << "\" not expected";
            return std::nullopt;
        }
        auto answer = chooserAnswers.front();
        chooserAnswers.pop_front();
        if (!answer) return std::nullopt;
        return wxString(*answer);
    });
    frame->Show();
    wxTheApp->SetTopWindow(frame);
    pumpEvents();
}

void FrameFixture::closeFrame() {
    // Destroy only schedules the deletion, and the idle handling in the pump below carries it out;
    // the check keeps a window that is already closing from being destroyed a second time.
    if (frame && !frame->IsBeingDeleted()) frame->Destroy();
    frame = nullptr;
    pumpEvents();
    // The window may have installed log targets of its own; Set hands back the one it replaces,
    // which is deleted here.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    EXPECT_TRUE(chooserAnswers.empty()) << "file chooser answers left over";
}

void FrameFixture::command(int id) {
    wxCommandEvent event(id == KelmotTopFrame::SearchButtonId ? wxEVT_BUTTON : wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(event);
}

void FrameFixture::loadSession(const std::vector<Device>& devices) {
    for (const Device& d : devices)
        EXPECT_TRUE(frame->getSession().storeDevice(d));
    // Storing devices marks the session modified, so the flag is cleared to make the loaded state
    // look freshly opened.
    frame->getSession().clearModified();
    frame->getDeviceList()->refreshView();
}

void FrameFixture::selectRow(long row) {
    frame->getDeviceList()->Select(row);
    pumpEvents();
}

} // namespace kelmot::test
