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

/// The sink in effect for the calling thread: its own (ThreadTraceSink) or the process's;
/// empty for the default.
TraceSink currentTraceSink();

/// Replaces the sink in effect for the calling thread, restoring it when it goes out of
/// scope: the thread's own sink on a thread that has one (ThreadTraceSink), else the
/// process's.
class ScopedTraceSink {
public:
    explicit ScopedTraceSink(TraceSink sink);
    ~ScopedTraceSink();
    ScopedTraceSink(const ScopedTraceSink&) = delete;
    ScopedTraceSink& operator=(const ScopedTraceSink&) = delete;

private:
    TraceSink previous;
    bool threadOwn = false;
};

/// Gives the calling thread a sink of its own while it lives (an empty one: the default),
/// for the workers of a pool: they keep tracing where their starter did while one of them
/// (say, reporting progress) swaps its sink for a moment, which then changes no other
/// thread's.
class ThreadTraceSink {
public:
    explicit ThreadTraceSink(TraceSink sink);
    ~ThreadTraceSink();
    ThreadTraceSink(const ThreadTraceSink&) = delete;
    ThreadTraceSink& operator=(const ThreadTraceSink&) = delete;

private:
    bool hadOwn = false;
    TraceSink previous;
};

} // namespace kelmot
