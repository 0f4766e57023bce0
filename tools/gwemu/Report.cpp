#include "Report.h"

#include "platform/PrintableText.h"
#include "platform/Trace.h"

namespace gwemu {

// Lines carry what clients sent (names, console input, lines for the line server): escaped
// here, in the one place every line passes, so none can drive a terminal or forge a line.
void report(const std::string& line) {
    kelmot::traceLine(kelmot::TraceChannel::Out, kelmot::printableText(line));
}

void complain(const std::string& line) {
    kelmot::traceLine(kelmot::TraceChannel::Err, "kelmot-gwemu: " + kelmot::printableText(line));
}

} // namespace gwemu
