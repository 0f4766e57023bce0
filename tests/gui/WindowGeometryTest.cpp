// The window's size, place, maximized state and splits: what the user left is what the
// next start shows, on a bare display and under a window manager, and a window
// remembered off the screen comes back onto it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/uiaction.h>

#include "app/KelmotTopFrame.h"
#include "support/FrameFixture.h"
#include "support/GuiTest.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

wxSplitterWindow* splitter(wxWindow* frame, const char* name) {
    return dynamic_cast<wxSplitterWindow*>(wxWindow::FindWindowByName(name, frame));
}

struct Geometry {
    wxRect rect;
    bool maximized = false;
    int listWidth = 0;
    int statusHeight = 0; // the Status box with its sash
};

Geometry geometryOf(wxFrame* frame) {
    wxSplitterWindow* status = splitter(frame, "status_splitter");
    wxSplitterWindow* list = splitter(frame, "list_splitter");
    return {frame->GetRect(), frame->IsMaximized(), list->GetSashPosition(),
            status->GetSize().GetHeight() - status->GetSashPosition()};
}

// Lets the window settle: a window manager answers a new window or a maximize with
// sizes of its own some time later.
void settle(wxFrame* frame) {
    wxRect last;
    int steady = 0;
    pumpUntil(
        [&] {
            const wxRect now = frame->GetRect();
            steady = now == last ? steady + 1 : 0;
            last = now;
            wxMilliSleep(10);
            return steady >= 20;
        },
        5000);
}

// Drags a split's sash with the mouse by `delta` pixels, as a user does.
void dragSash(wxSplitterWindow* split, int delta) {
    const bool across = split->GetSplitMode() == wxSPLIT_VERTICAL;
    const int at = split->GetSashPosition() + split->GetSashSize() / 2;
    const wxSize size = split->GetSize();
    const wxPoint from =
        across ? wxPoint(at, size.GetHeight() / 2) : wxPoint(size.GetWidth() / 2, at);
    const wxPoint to = across ? from + wxPoint(delta, 0) : from + wxPoint(0, delta);
    wxUIActionSimulator mouse;
    mouse.MouseMove(split->ClientToScreen(from));
    pumpEvents();
    mouse.MouseDown();
    pumpEvents();
    for (int step = 1; step <= 4; ++step) {
        const wxPoint part = from + wxPoint((to.x - from.x) * step / 4, (to.y - from.y) * step / 4);
        mouse.MouseMove(split->ClientToScreen(part));
        pumpEvents();
    }
    mouse.MouseUp();
    pumpEvents();
}

// Openbox on the tests' display for as long as it lives.
class WindowManager {
public:
    explicit WindowManager(const std::string& readyFile) {
        pid = fork();
        if (pid == 0) {
            const std::string startup = "touch " + readyFile;
            execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int waited = 0; waited < 10000 && !std::filesystem::exists(readyFile); waited += 20) {
            int status = 0;
            if (pid < 0 || waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        running = std::filesystem::exists(readyFile);
    }
    ~WindowManager() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool isRunning() const { return running; }

private:
    pid_t pid = -1;
    bool running = false;
};

bool haveOpenbox() {
    return std::system("command -v openbox >/dev/null 2>&1") == 0;
}

} // namespace

class WindowGeometryTest : public FrameFixture {
protected:
    void SetUp() override {}
    void TearDown() override {
        closeFrame();
        delete wxConfigBase::Set(nullptr);
    }

    // A window of a user's run: the size it picks itself, the store of the test.
    void start() {
        openFrame(LaunchOptions(), wxDefaultSize);
        settle(frame);
    }
    // Exit from the menu, as a user ends a run.
    void exitWindow() {
        ASSERT_TRUE(frame->Close());
        frame = nullptr;
        pumpEvents();
    }
};

TEST_F(WindowGeometryTest, WhatTheUserLeftComesBackAtTheNextStart) {
    struct Case {
        const char* name;
        bool windowManager;
        bool maximize;
        bool offScreen; // the remembered place lies on a screen that is gone
    } cases[] = {
        {"bare display", false, false, false},
        {"bare display, remembered off the screen", false, false, true},
        {"window manager", true, false, false},
        {"window manager, maximized", true, true, false},
        {"window manager, remembered off the screen", true, false, true},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.windowManager && !haveOpenbox()) {
            ADD_FAILURE() << "openbox is missing (scripts/deps installs it)";
            continue;
        }
        ++run;
        const std::string store = directory.path("Kelmot-" + std::to_string(run) + ".conf");
        delete wxConfigBase::Set(new wxFileConfig("Kelmot", wxEmptyString, store, wxEmptyString,
                                                  wxCONFIG_USE_LOCAL_FILE));
        std::unique_ptr<WindowManager> manager;
        if (c.windowManager) {
            manager = std::make_unique<WindowManager>(directory.path("wm-" + std::to_string(run)));
            ASSERT_TRUE(manager->isRunning()) << "openbox did not start";
        }

        // The first start: the Status box at its best height, not a line or two.
        start();
        wxSplitterWindow* statusSplit = splitter(frame, "status_splitter");
        const int bestStatus =
            statusSplit->GetWindow2()->GetBestSize().GetHeight() + statusSplit->GetSashSize();
        EXPECT_EQ(bestStatus, geometryOf(frame).statusHeight)
            << statusSplit->GetSize().GetHeight() << " " << statusSplit->GetSashPosition();

        // The user moves and sizes the window and drags both splits.
        const wxRect normal(150, 110, 1000, 760);
        frame->SetSize(normal);
        settle(frame);
        const wxRect placed = frame->GetRect();
        EXPECT_EQ(normal.GetSize(), placed.GetSize());
        dragSash(splitter(frame, "list_splitter"), 450 - geometryOf(frame).listWidth);
        dragSash(splitter(frame, "status_splitter"), geometryOf(frame).statusHeight - 285);
        settle(frame);
        const Geometry left = geometryOf(frame);
        EXPECT_NEAR(450, left.listWidth, 2);
        EXPECT_NEAR(285, left.statusHeight, 2);
        if (c.maximize) {
            frame->Maximize();
            pumpUntil([this] { return frame->IsMaximized(); });
            settle(frame);
            ASSERT_TRUE(frame->IsMaximized());
        }
        exitWindow();

        wxRect expected = placed;
        if (c.offScreen) {
            // As if the window had been left on a second screen that is no longer there.
            wxConfigBase* config = wxConfigBase::Get();
            config->Write("/Window/X", 3000L);
            config->Write("/Window/Y", 2500L);
            config->Flush();
            const wxRect screen = wxDisplay(0u).GetClientArea();
            expected.x = screen.GetRight() + 1 - placed.width;
            expected.y = screen.GetBottom() + 1 - placed.height;
        }

        // The next start shows what the user left.
        start();
        const Geometry back = geometryOf(frame);
        EXPECT_EQ(c.maximize, back.maximized);
        EXPECT_EQ(left.listWidth, back.listWidth);
        EXPECT_EQ(left.statusHeight, back.statusHeight);
        if (c.maximize) {
            // Un-maximized, it takes the size and place it had before.
            frame->Maximize(false);
            pumpUntil([this] { return !frame->IsMaximized(); });
            settle(frame);
        }
        EXPECT_EQ(expected, frame->GetRect());
        EXPECT_TRUE(wxDisplay(0u).GetGeometry().Contains(frame->GetRect()));
        EXPECT_EQ(left.statusHeight, geometryOf(frame).statusHeight);
        exitWindow();
        manager.reset();
    }
}

namespace {

// Everything the process writes to its standard error while alive (GTK writes its
// complaints there, past wx's log).
class StderrCapture {
public:
    explicit StderrCapture(const std::string& path) : path(path) {
        std::fflush(stderr);
        saved = dup(2);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 2);
        close(file);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() {
        restore();
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    void restore() {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        saved = -1;
    }
    std::string path;
    int saved = -1;
};

} // namespace

TEST_F(WindowGeometryTest, NoGtkComplaintsAtStartOrOnAnyPage) {
    // The default size, and the size a window gets on a screen of 1024 x 768, on a bare
    // display and under a window manager.
    struct Case {
        wxSize size;
        bool windowManager;
    } cases[] = {{wxDefaultSize, false},
                 {wxSize(1024, 700), false},
                 {wxDefaultSize, true},
                 {wxSize(1024, 700), true}};
    int run = 0;
    for (const Case& c : cases) {
        const wxSize size = c.size;
        SCOPED_TRACE(std::to_string(size.GetWidth()) + (c.windowManager ? " managed" : " bare"));
        std::unique_ptr<WindowManager> manager;
        if (c.windowManager) {
            if (!haveOpenbox()) {
                ADD_FAILURE() << "openbox is missing (scripts/deps installs it)";
                continue;
            }
            manager =
                std::make_unique<WindowManager>(directory.path("wm-" + std::to_string(++run)));
            ASSERT_TRUE(manager->isRunning()) << "openbox did not start";
        }
        std::string complaints;
        {
            StderrCapture capture(directory.path("stderr.txt"));
            openFrame(LaunchOptions(), size);
            settle(frame);
            wxNotebook* notebook = frame->getNotebook();
            for (std::size_t page = 0; page < notebook->GetPageCount(); ++page) {
                notebook->SetSelection(page);
                pumpEvents();
            }
            settle(frame);
            closeFrame();
            complaints = capture.text();
        }
        EXPECT_EQ(std::string::npos, complaints.find("Gtk-CRITICAL")) << complaints;
    }
}
