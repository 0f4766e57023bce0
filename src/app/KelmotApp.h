#pragma once

#include <memory>

#include <wx/app.h>

#include "app/LaunchOptions.h"

namespace kelmot {

class KelmotTopFrame;
class SelfCheck;

/// The application object: shows the main window and owns the configuration store.
class KelmotApp : public wxApp {
public:
    /// The command line read by main() before wx starts.
    static void setLaunchOptions(const LaunchOptions& options);
    /// True when start-up was refused because the socket library could not be started: the
    /// user has been told, and the process ends with status 0.
    static bool endedAtStart();

    KelmotApp();
    ~KelmotApp() override;

    bool OnInit() override;
    /// The main loop's status, or the self-check's verdict when one ran.
    int OnRun() override;
    int OnExit() override;

    KelmotTopFrame* getFrame() const { return frame; }

private:
    KelmotTopFrame* frame = nullptr;
    std::unique_ptr<SelfCheck> selfCheck;
};

} // namespace kelmot
