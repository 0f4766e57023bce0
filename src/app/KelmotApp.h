#pragma once

#include <wx/app.h>

#include "app/LaunchOptions.h"

namespace kelmot {

class KelmotTopFrame;

/// The application object: shows the main window and owns the configuration store.
class KelmotApp : public wxApp {
public:
    /// The command line read by main() before wx starts.
    static void setLaunchOptions(const LaunchOptions& options);

    bool OnInit() override;
    int OnExit() override;

    KelmotTopFrame* getFrame() const { return frame; }

private:
    KelmotTopFrame* frame = nullptr;
};

} // namespace kelmot
