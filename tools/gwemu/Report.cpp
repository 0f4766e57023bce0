#include "Report.h"

#include "platform/Trace.h"

namespace gwemu {

void report(const std::string& line) {
    kelmot::traceLine(kelmot::TraceChannel::Out, line);
}

void complain(const std::string& line) {
    kelmot::traceLine(kelmot::TraceChannel::Err, "kelmot-gwemu: " + line);
}

} // namespace gwemu
