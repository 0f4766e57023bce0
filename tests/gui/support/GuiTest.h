#pragma once
// Helpers of the window tests: dialog expectations that report through GoogleTest, a log
// capture, event pumping and a frame fixture that runs in its own scratch directory.

#include <gtest/gtest.h>

#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/string.h>
#include <wx/timer.h>

// Set before wx/testing.h so that wxTEST_DIALOG uses the hook below.
#define wxTEST_DIALOG_HOOK_CLASS KelmotTestHook
#include <wx/testing.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

/// Reports wxTEST_DIALOG failures as test failures and never lets an unexpected dialog be
/// shown for real (that would wait for a user forever).
class KelmotTestHook : public wxTestingModalHook {
public:
    KelmotTestHook(const char* file, int line, const char* func)
        : wxTestingModalHook(file, line, func), file(file), line(line) {}

protected:
    int Enter(wxDialog* dialog) override {
        int result = wxTestingModalHook::Enter(dialog);
        return result == wxID_NONE ? wxID_CANCEL : result;
    }
    void ReportFailure(const wxString& message) override {
        ADD_FAILURE_AT(file, line) << message.utf8_string();
    }

private:
    const char* file;
    int line;
};

namespace kelmot::test {

/// Any dialog of type T, handled by `act` (which returns what ShowModal returns).
template <class T> class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>> {
public:
    explicit ExpectDialog(std::function<int(T*)> act) : act(std::move(act)) {}

protected:
    int OnInvoked(T* dialog) const override { return act(dialog); }

private:
    std::function<int(T*)> act;
};

/// A message box with this caption and text, answered with `answer` (wxID_YES, ...).
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    ExpectMessage(int answer, std::string caption, std::string text)
        : answer(answer), caption(std::move(caption)), text(std::move(text)) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(caption, dialog->GetCaption().utf8_string());
        EXPECT_EQ(text, dialog->GetMessage().utf8_string());
        return answer;
    }

private:
    int answer;
    std::string caption;
    std::string text;
};

// Calls `tick` every 20 ms from the moment it is made: a timer only fires while an event
// loop runs, so its count shows whether the window kept handling events.
class Ticker {
public:
    explicit Ticker(std::function<void(int)> tick) : onTick(std::move(tick)) {
        timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { onTick(++ticks); });
        timer.Start(20);
    }
    ~Ticker() { timer.Stop(); }
    int count() const { return ticks; }

private:
    std::function<void(int)> onTick;
    wxTimer timer;
    int ticks = 0;
};

/// Collects every log line while alive, instead of the targets already installed.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return out.str(); }
    std::vector<std::string> lines() const;
    bool contains(const std::string& piece) const {
        return text().find(piece) != std::string::npos;
    }
    std::size_t count(const std::string& piece) const;

private:
    std::ostringstream out;
    wxLog* previous = nullptr;
    wxLogChain* chain = nullptr;
};

/// Processes events until `condition` holds or `limitMs` passed; returns the condition.
bool pumpUntil(const std::function<bool()>& condition, int limitMs = 5000);
/// Processes what is pending now, idle handlers (deferred deletions) included.
void pumpEvents();

/// A scratch working directory for the test's duration (the window writes kelmot.log
/// into the working directory).
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string path(const std::string& name = "") const;
    std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& content) const;

private:
    std::string root;
    std::string previous;
};

} // namespace kelmot::test
