// The GoogleTest main of the window tests: wx is started without a main loop (the tests
// pump events themselves), wx assertions become test failures, and any modal dialog that
// no test expected is refused instead of waiting for a user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/modalhook.h>

#include "platform/Trace.h"

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override {
        ADD_FAILURE_AT(wxString(file).utf8_str(), line)
            << wxString(func) << ": " << wxString(cond) << " " << wxString(msg);
    }
};

/// Consulted after every test's own expectations: a dialog nobody expected fails the test.
class UnexpectedDialogHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        ADD_FAILURE() << "unexpected modal dialog \"" << dialog->GetTitle() << "\"";
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

} // namespace

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS(); // discovery needs no display

    // The store and the log file stay inside the test's own directories.
    const std::string config =
        (std::filesystem::temp_directory_path() / "kelmot-gui-config").string();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Where the log goes when a test's working directory cannot take it.
    const std::string state =
        (std::filesystem::temp_directory_path() / "kelmot-gui-state").string();
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(state, ignored); // a log kept there by an earlier run
    setenv("NO_AT_BRIDGE", "1", 1);
    // The user's own keyring stays out of the tests: without a session bus the FTP password
    // stays in the test's settings file. The keyring tests bring a private bus and keyring.
    if (!std::getenv("KELMOT_TEST_KEYRING")) unsetenv("DBUS_SESSION_BUS_ADDRESS");

    if (!wxEntryStart(argc, argv)) return 2;
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxLog::DisableTimestamp();
    wxInitAllImageHandlers();
    if (!wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return 3;
    }
    kelmot::setTraceSink(kelmot::stderrTraceSink());
    UnexpectedDialogHook catchAll;
    catchAll.Register();
    int rc = RUN_ALL_TESTS();
    catchAll.Unregister();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
