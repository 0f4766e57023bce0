#include "platform/Trace.h"

#include <cstdio>
#include <string>
#include <utility>

namespace kelmot {
namespace {

void defaultSink(TraceChannel channel, std::string_view text) {
    std::FILE* out = channel == TraceChannel::Out ? stdout : stderr;
    std::fwrite(text.data(), 1, text.size(), out);
    if (channel == TraceChannel::Err) std::fflush(out);
}

TraceSink& currentSink() {
    static TraceSink sink;
    return sink;
}

} // namespace

void setTraceSink(TraceSink sink) { currentSink() = std::move(sink); }

TraceSink silentTraceSink() {
    return [](TraceChannel, std::string_view) {};
}

TraceSink stderrTraceSink() {
    return [](TraceChannel, std::string_view text) { defaultSink(TraceChannel::Err, text); };
}

void traceText(TraceChannel channel, std::string_view text) {
    const TraceSink& sink = currentSink();
    if (sink)
        sink(channel, text);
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

ScopedTraceSink::ScopedTraceSink(TraceSink sink) : previous(currentSink()) {
    currentSink() = std::move(sink);
}

ScopedTraceSink::~ScopedTraceSink() { currentSink() = std::move(previous); }

} // namespace kelmot
