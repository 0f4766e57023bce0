/*
 * Routes every trace through a sink chosen for each call: the calling thread's own sink while a
 * ThreadTraceSink is active on it, else the process-wide one, else the default writer to stdout or
 * stderr. Sinks are held as shared pointers, so a caller keeps its sink alive while it runs after
 * the lock is released. ScopedTraceSink swaps whichever of the two is in effect and puts the old
 * one back. Nested scopes restore correctly only when they end in the reverse order of their
 * creation, since each puts back what it saw.
 */
#include "platform/Trace.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace kelmot {
namespace {

void defaultSink(TraceChannel channel, std::string_view text) {
    std::FILE* out = channel == TraceChannel::Out ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), out);
    // Err is flushed at once so it is not held back behind buffered output; Out stays buffered.
    if (channel == TraceChannel::Err) std::fflush(out);
}

// Workers trace while the GUI thread (or a test) may swap the sink: each call takes its
// own reference to the sink under the lock and runs it outside, so a swap never frees a
// sink that is still running.
std::mutex& sinkLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const TraceSink>& currentSink() {
    static std::shared_ptr<const TraceSink> sink;
    return sink;
}

// A thread's own sink, when it has one; `sink` null stands for the default there.
struct ThreadSink {
    bool active = false;
    std::shared_ptr<const TraceSink> sink;
};

ThreadSink& threadSink() {
    thread_local ThreadSink own;
    return own;
}

std::shared_ptr<const TraceSink> shared(TraceSink sink) {
    // An empty function becomes null, which traceText and currentTraceSink read as the default
    // writer.
    return sink ? std::make_shared<const TraceSink>(std::move(sink)) : nullptr;
}

TraceSink copyOf(const std::shared_ptr<const TraceSink>& sink) {
    return sink ? *sink : TraceSink{};
}

std::shared_ptr<const TraceSink> swapSink(TraceSink sink) {
    auto replacement = shared(std::move(sink));
    std::lock_guard<std::mutex> hold(sinkLock());
    std::shared_ptr<const TraceSink> previous = std::move(currentSink());
    currentSink() = std::move(replacement);
    return previous;
}

std::shared_ptr<const TraceSink> sinkInEffect() {
    // The thread's own sink is thread-local, so it is read without the lock. An active thread sink
    // that is null means the default writer, not the process's sink.
    if (threadSink().active) return threadSink().sink;
    std::lock_guard<std::mutex> hold(sinkLock());
    return currentSink();
}

} // namespace

void setTraceSink(TraceSink sink) {
    swapSink(std::move(sink));
}

TraceSink silentTraceSink() {
    return [](TraceChannel, std::string_view) {};
}

TraceSink stderrTraceSink() {
    return [](TraceChannel, std::string_view text) { defaultSink(TraceChannel::Err, text); };
}

TraceSink currentTraceSink() {
    return copyOf(sinkInEffect());
}

void traceText(TraceChannel channel, std::string_view text) {
    const std::shared_ptr<const TraceSink> sink = sinkInEffect();
    if (sink)
        (*sink)(channel, text);
    else
        defaultSink(channel, text);
}

void traceLine(TraceChannel channel, std::string_view text) {
    std::string line(text);
    line += '\n';
    traceText(channel, line);
}

void traceFormat(TraceChannel channel, const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // The first pass goes into the 512-byte buffer. vsnprintf returns the full length needed, for
    // example 700 for a 700-character result, which then takes the second pass with the copied
    // list.
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(length) < sizeof small) {
        va_end(again);
        traceText(channel, std::string_view(small, static_cast<size_t>(length)));
        return;
    }
    std::string large(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    large.resize(static_cast<size_t>(length));
    traceText(channel, large);
}

ScopedTraceSink::ScopedTraceSink(TraceSink sink) : threadOwn(threadSink().active) {
    if (threadOwn) {
        previous = copyOf(threadSink().sink);
        threadSink().sink = shared(std::move(sink));
        return;
    }
    // With no thread sink, this changes the process's sink, which other threads see too.
    previous = copyOf(swapSink(std::move(sink)));
}

ScopedTraceSink::~ScopedTraceSink() {
    if (threadOwn)
        threadSink().sink = shared(std::move(previous));
    else
        swapSink(std::move(previous));
}

ThreadTraceSink::ThreadTraceSink(TraceSink sink)
    : hadOwn(threadSink().active), previous(copyOf(threadSink().sink)) {
    threadSink().active = true;
    threadSink().sink = shared(std::move(sink));
}

ThreadTraceSink::~ThreadTraceSink() {
    threadSink().active = hadOwn;
    // Without an earlier thread sink, active is cleared and the process's sink applies again.
    threadSink().sink = hadOwn ? shared(std::move(previous)) : nullptr;
}

} // namespace kelmot
