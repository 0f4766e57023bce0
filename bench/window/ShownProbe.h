#pragma once
// Ends a start-up probe program as soon as its main window is on screen and painted,
// so the time from exec to exit is the time to a shown main window.

#include <cstdlib>

#include <wx/app.h>
#include <wx/toplevel.h>

namespace kelmot::bench {

inline void exitWhenShown(wxApp& app, wxTopLevelWindow* window) {
    app.Bind(wxEVT_IDLE, [&app, window](wxIdleEvent& event) {
        if (!window->IsShownOnScreen()) {
            event.RequestMore();
            return;
        }
        window->Update();
        // Leaving at once: the figure is about getting the window up, not tearing it down.
        std::_Exit(0);
    });
}

} // namespace kelmot::bench
