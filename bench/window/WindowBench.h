#pragma once
// What every window benchmark program starts with: a wx application that shows nothing by
// itself, traces silenced, and a clear message when there is no display. Include it in
// the program's one source file: it defines the application.

#include <cstdio>

#include <wx/app.h>

#include "platform/Trace.h"

namespace kelmot::bench {

class WindowBenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

/// Starts wx; false (after saying so) when there is no display.
inline bool startWindowBench(int& argc, char** argv, const char* program) {
    setTraceSink(silentTraceSink());
    if (wxEntryStart(argc, argv) && wxTheApp->CallOnInit()) return true;
    std::fprintf(stderr, "%s: no display (run it under xvfb-run)\n", program);
    return false;
}

} // namespace kelmot::bench

wxIMPLEMENT_APP_NO_MAIN(kelmot::bench::WindowBenchApp);
