// "modMgr.cfg" as received from a gateway: any bytes go through the dialer file reader,
// and what the schedule then writes must read back into a schedule with the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "model/CGDialTimes.h"
#include "platform/Clock.h"
#include "platform/Trace.h"

namespace {

// Local display at three time zones, so ordering and merging run in local order too.
const kelmot::FixedClock kClocks[] = {{0, 0}, {0, 60}, {0, -570}};

void check(bool condition) {
    if (!condition) std::abort();
}

bool normalised(const kelmot::CGDialTimes& times) {
    if (times.intervalCount() > kelmot::CGDialTimes::kMaxIntervals) return false;
    for (const kelmot::DialInterval& w : times.getIntervals())
        if (w.start < 0 || w.start >= 1440 || w.duration == 0 || w.duration > 1440 ||
            (w.duration == 1440 && w.start != 0))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = (kelmot::setTraceSink(kelmot::silentTraceSink()), true);
    (void)silenced;
    kelmot::setClock(&kClocks[size % 3]);

    kelmot::CGDialTimes times;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    check(times.readDialerFile(in));
    check(normalised(times));

    std::ostringstream out;
    check(times.writeDialerFile(out));
    kelmot::CGDialTimes reread;
    std::istringstream back(out.str());
    check(reread.readDialerFile(back));
    check(normalised(reread));
    check(reread.getDialType() == times.getDialType());
    check(reread.getOnBootDial() == times.getOnBootDial());
    check(reread.intervalCount() <= times.intervalCount());

    kelmot::setClock(nullptr);
    return 0;
}
