#pragma once
// Collects what the core traces on each channel while it is alive.

#include <string>

#include "platform/Trace.h"

namespace kelmot::test {

class TraceCapture {
public:
    TraceCapture()
        : scope([this](kelmot::TraceChannel channel, std::string_view text) {
              (channel == kelmot::TraceChannel::Out ? outText : errText).append(text);
          }) {}

    const std::string& out() const { return outText; }
    const std::string& err() const { return errText; }
    void clear() {
        outText.clear();
        errText.clear();
    }

private:
    std::string outText;
    std::string errText;
    kelmot::ScopedTraceSink scope;
};

} // namespace kelmot::test

using kelmot::test::TraceCapture;
