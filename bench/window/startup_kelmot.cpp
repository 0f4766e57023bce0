// The kelmot program as it starts (its own application class), ended once its main
// window is shown.
#include <wx/app.h>

#include "app/KelmotApp.h"
#include "app/KelmotTopFrame.h"
#include "window/ShownProbe.h"

namespace {

class ProbeApp : public kelmot::KelmotApp {
public:
    bool OnInit() override {
        if (!KelmotApp::OnInit()) return false;
        kelmot::bench::exitWhenShown(*this, getFrame());
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(ProbeApp);
