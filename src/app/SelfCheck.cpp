#include "app/SelfCheck.h"

#include <string>

#include <wx/app.h>
#include <wx/filename.h>

#include "app/KelmotTopFrame.h"
#include "app/LogFilePlace.h"
#include "platform/Trace.h"
#include "settings/ConfigStore.h"

namespace kelmot {
namespace {

// Absolute, so a resource found in the working directory is told apart from the installed one.
std::string shownPath(const wxString& path) {
    wxFileName name(path);
    name.MakeAbsolute();
    return std::string(name.GetFullPath().utf8_str());
}

} // namespace

SelfCheck::SelfCheck(wxApp& app, KelmotTopFrame* frame) : app(app), frame(frame) {
    app.Bind(wxEVT_IDLE, &SelfCheck::handleIdle, this);
    patience.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { finish(false); });
    patience.StartOnce(PatienceMs);
}

SelfCheck::~SelfCheck() {
    patience.Stop();
    app.Unbind(wxEVT_IDLE, &SelfCheck::handleIdle, this);
}

void SelfCheck::handleIdle(wxIdleEvent& event) {
    event.Skip();
    if (done) return;
    if (!frame->IsShownOnScreen()) {
        event.RequestMore();
        return;
    }
    frame->Update();
    finish(true);
}

void SelfCheck::finish(bool shown) {
    if (done) return;
    done = true;
    patience.Stop();
    status = report(*frame, shown);
    // Destroy, not Close: the check never asks about unsaved values.
    frame->Destroy();
    app.ExitMainLoop();
}

int SelfCheck::report(KelmotTopFrame& frame, bool shown) {
    bool ok = shown;
    const wxString& icon = frame.getIconPath();
    if (icon.empty()) {
        traceLine(TraceChannel::Out,
                  std::string("icon: ") + KelmotTopFrame::IconFile + " not found");
        ok = false;
    } else if (frame.GetIcons().IsEmpty() || !frame.GetIcons().GetIconByIndex(0).IsOk()) {
        // Not GetIcon(): that asks for the system's icon size, which a 64x64 icon is not.
        traceLine(TraceChannel::Out, "icon: " + shownPath(icon) + " cannot be read");
        ok = false;
    } else {
        traceLine(TraceChannel::Out, "icon: " + shownPath(icon));
    }
    const wxString& book = frame.getHelpBookPath();
    if (!wxFileName::FileExists(book)) {
        traceLine(TraceChannel::Out,
                  std::string("help book: ") + KelmotTopFrame::HelpBook + " not found");
        ok = false;
    } else if (!frame.ensureHelpBook()) {
        traceLine(TraceChannel::Out, "help book: " + shownPath(book) + " cannot be read");
        ok = false;
    } else {
        traceLine(TraceChannel::Out, "help book: " + shownPath(book));
    }
    const std::string settings(ConfigStore::location().utf8_str());
    if (ConfigStore::acceptsWrites()) {
        traceLine(TraceChannel::Out, "settings: " + settings);
    } else {
        traceLine(TraceChannel::Out, "settings: " + settings + " cannot be written");
        ok = false;
    }
    // The check saves nothing; a store that refused the probe would otherwise try again at
    // exit and stop there with a box no one is there to click.
    ConfigStore::discardUnsaved();
    // Where the lines went is worth knowing, but no log file is no broken installation.
    traceLine(TraceChannel::Out, LogFilePlace::describe(frame.getLogPath()));
    traceLine(TraceChannel::Out, shown ? "window: shown" : "window: not shown");
    traceLine(TraceChannel::Out, ok ? "self-check passed" : "self-check failed");
    return ok ? 0 : 1;
}

} // namespace kelmot
