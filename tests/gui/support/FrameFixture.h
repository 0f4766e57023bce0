#pragma once
// A main window of its own for each test, in a scratch working directory, with a
// scripted file chooser.

#include <gtest/gtest.h>

#include <wx/config.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/KelmotTopFrame.h"
#include "app/LaunchOptions.h"
#include "support/GuiTest.h"
#include "ui/FileChooser.h"

namespace kelmot::test {

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override { openFrame(LaunchOptions()); }
    void TearDown() override { closeFrame(); }

    /// Opens the window at `size`; wxDefaultSize gives the size a user's first run gets.
    void openFrame(const LaunchOptions& options, const wxSize& size = wxSize(600, 450));
    /// Installs a settings store of the test's own in its scratch folder (the caller deletes
    /// it with `delete wxConfigBase::Set(nullptr)`) and opens the window at feature level 2.
    wxConfigBase* openFrameOverOwnStore(const wxSize& size = wxSize(600, 450));
    /// Destroys the window (without the close handler) and restores the test log target.
    void closeFrame();

    /// The next answers of the file chooser, in order; nothing stands for Cancel.
    void answerChooser(std::optional<std::string> path) { chooserAnswers.push_back(path); }
    /// Sends a menu command (or the search button's click) to the window.
    void command(int id);
    /// Puts devices into the session and redisplays the list, session not modified.
    void loadSession(const std::vector<Device>& devices);
    /// Selects a row of the device list as a click would.
    void selectRow(long row);

    ScratchDirectory directory;
    KelmotTopFrame* frame = nullptr;
    std::deque<std::optional<std::string>> chooserAnswers;
    std::vector<FileRequest> chooserRequests;
};

} // namespace kelmot::test
