#pragma once
// `kelmot --self-check`: an installed kelmot started from anywhere says where it found
// its icon and help book, so a user (or a package test) can tell a broken installation
// from a broken display.

#include <wx/timer.h>

class wxApp;
class wxIdleEvent;

namespace kelmot {

class KelmotTopFrame;

/// Waits for the shown main window, prints what it found, then ends the program.
class SelfCheck {
public:
    /// How long the window may take to reach the screen before the check gives up.
    static constexpr int PatienceMs = 15000;

    SelfCheck(wxApp& app, KelmotTopFrame* frame);
    ~SelfCheck();
    SelfCheck(const SelfCheck&) = delete;
    SelfCheck& operator=(const SelfCheck&) = delete;

    /// The program's exit status: 0 when the window was shown with its icon set and the
    /// help book opened, 1 otherwise (also while the check has not run).
    int exitStatus() const { return status; }

    /// Prints one line per resource with the path it was found at (or "not found"), the
    /// window's state and the verdict; 0 when everything was there, else 1.
    static int report(KelmotTopFrame& frame, bool shown);

private:
    void handleIdle(wxIdleEvent& event);
    void finish(bool shown);

    wxApp& app;
    KelmotTopFrame* frame;
    wxTimer patience;
    bool done = false;
    int status = 1;
};

} // namespace kelmot
