#pragma once
// Test doubles for stopping an update: a scripted console that asks for a stop when a
// given command has been typed, an uploader that asks for one while it copies, and a log
// that also keeps the progress reports.

#include <functional>
#include <string>
#include <vector>

#include "support/ScriptedConsole.h"
#include "support/UpdateFakes.h"
#include "update/SequenceControl.h"

namespace kelmot::test {

/// Asks `control` to stop right after the line `trigger` was typed (carriage return
/// included), as a user pressing Cancel at that moment would.
class StoppingXVR : public ScriptedXVR {
public:
    StoppingXVR(FakeTime& time, SequenceControl& control) : ScriptedXVR(time), control(control) {}

    int write(const char* buffer, std::size_t count) override {
        const std::size_t before = commands.size();
        const int written = ScriptedXVR::write(buffer, count);
        if (commands.size() > before && !trigger.empty() && commands.back() == trigger)
            whenAsked.push_back(control.requestStop());
        return written;
    }

    std::string trigger;
    std::vector<SequenceControl::Stop> whenAsked; ///< what each stop request was told

private:
    SequenceControl& control;
};

/// Asks for a stop while the image is on its way to the gateway.
class StoppingUploader : public FakeUploader {
public:
    explicit StoppingUploader(SequenceControl& control) : control(control) {}
    bool upload(const std::string& remotePath, std::istream& content) override {
        if (stopDuringUpload) control.requestStop();
        return FakeUploader::upload(remotePath, content);
    }
    bool stopDuringUpload = false;

private:
    SequenceControl& control;
};

/// A RecordingLog that also keeps "step/total name" for each progress report.
class ProgressLog : public RecordingLog {
public:
    void progress(int step, int total, std::string_view name) override {
        steps.push_back(std::to_string(step) + "/" + std::to_string(total) + " " +
                        std::string(name));
    }
    std::vector<std::string> steps;
};

} // namespace kelmot::test
