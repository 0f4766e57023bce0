#pragma once
// One funnel for every diagnostic the core writes (protocol traces, message dumps,
// socket errors, model warnings), so a front end can keep, redirect or silence them.

#include <cstdarg>
#include <functional>
#include <string_view>

namespace kelmot {

/// Where a trace would go by default: standard output or standard error.
enum class TraceChannel { Out, Err };

using TraceSink = std::function<void(TraceChannel, std::string_view)>;

/// Replaces the sink; an empty function restores the default (stdout / stderr).
void setTraceSink(TraceSink sink);

/// A sink that drops everything.
TraceSink silentTraceSink();

/// A sink that sends both channels to standard error.
TraceSink stderrTraceSink();

/// Writes the text unchanged.
void traceText(TraceChannel channel, std::string_view text);

/// Writes the text followed by a line end.
void traceLine(TraceChannel channel, std::string_view text);

/// printf-style; the caller supplies any line end.
void traceFormat(TraceChannel channel, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

/// Restores the previous sink when it goes out of scope.
class ScopedTraceSink {
public:
    explicit ScopedTraceSink(TraceSink sink);
    ~ScopedTraceSink();
    ScopedTraceSink(const ScopedTraceSink&) = delete;
    ScopedTraceSink& operator=(const ScopedTraceSink&) = delete;

private:
    TraceSink previous;
};

} // namespace kelmot
