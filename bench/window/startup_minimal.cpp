// The baseline: the smallest wx program with a frame of the same size, ended once shown.
#include <wx/app.h>
#include <wx/frame.h>

#include "window/ShownProbe.h"

namespace {

class MinimalApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame =
            new wxFrame(nullptr, wxID_ANY, "minimal", wxDefaultPosition, wxSize(600, 450));
        frame->Show(true);
        SetTopWindow(frame);
        kelmot::bench::exitWhenShown(*this, frame);
        return true;
    }
};

} // namespace

wxIMPLEMENT_APP(MinimalApp);
