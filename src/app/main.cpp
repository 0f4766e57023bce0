// kelmot: the window of the Kelmot gateway tool.
#include <string>
#include <vector>

#include <wx/app.h>

#include "app/KelmotApp.h"
#include "app/LaunchOptions.h"
#include "platform/Desktop.h"
#include "platform/TempFileRegistry.h"
#include "platform/Trace.h"
#include "platform/UserEnvironment.h"

wxIMPLEMENT_APP_NO_MAIN(kelmot::KelmotApp);

int main(int argc, char** argv) {
    using kelmot::TraceChannel;
    std::vector<std::string> args = kelmot::programArguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    kelmot::LaunchOptions options;
    std::string error;
    if (!kelmot::LaunchOptions::parse(args, options, error)) {
        kelmot::traceLine(TraceChannel::Err, "kelmot: " + error);
        kelmot::traceText(TraceChannel::Err, kelmot::LaunchOptions::usage());
        return 64;
    }
    if (options.helpWanted) {
        kelmot::traceText(TraceChannel::Out, kelmot::LaunchOptions::usage());
        return 0;
    }
    if (options.versionWanted) {
        kelmot::traceLine(TraceChannel::Out, "kelmot " KELMOT_VERSION);
        return 0;
    }
    if (!kelmot::Desktop::available()) {
        kelmot::traceLine(TraceChannel::Err, "kelmot: " + kelmot::Desktop::advice());
        return 1;
    }
    kelmot::KelmotApp::setLaunchOptions(options);
    // A logout's SIGTERM (or Ctrl-C in the terminal it was started from) must not leave
    // the payload file of a running exchange behind where it could not be made unnamed.
    kelmot::TempFileRegistry::removeOnFatalSignals();
    // Only the program name reaches wx: the options are read, and GTK must not see them.
    int wxArgc = 1;
    const int status = wxEntry(wxArgc, argv);
    return kelmot::KelmotApp::endedAtStart() ? 0 : status;
}
