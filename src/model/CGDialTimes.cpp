#include "model/CGDialTimes.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "model/Trim.h"
#include "platform/Clock.h"
#include "platform/Trace.h"

namespace kelmot {
namespace {

// Strings rather than literals: every element of a schedule is compared with them, and a
// comparison of two strings looks at the lengths first.
const std::string kRootElement = "modemDialTime";
const std::string kIntervalElement = "dialInterval";
const std::string kStartElement = "dialStart";
const std::string kDurationElement = "dialDuration";

const char* boolText(bool value) {
    return value ? "true" : "false";
}

// Leading decimal digits after blanks, from `from` on, none giving 0; saturates instead of
// wrapping.
std::uint32_t readUnsigned(const std::string& text, std::size_t from = 0) {
    std::size_t i = text.find_first_not_of(" \t\n\v\f\r", from);
    if (i == std::string::npos) return 0;
    if (text[i] == '+') ++i;
    std::uint64_t value = 0;
    const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(limit, value * 10 + static_cast<std::uint64_t>(text[i] - '0'));
    return static_cast<std::uint32_t>(value);
}

// Like readUnsigned, but "-" before the digits gives the negative number (saturated at
// the 32-bit range): the field is signed and written with its sign, so it has to come back.
std::int32_t readSigned(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
    const bool negative = i != std::string::npos && text[i] == '-';
    if (!negative)
        return static_cast<std::int32_t>(
            std::min<std::uint32_t>(readUnsigned(text), std::numeric_limits<std::int32_t>::max()));
    std::int64_t value = 0;
    const std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::max(lowest, value * 10 - (text[i] - '0'));
    return static_cast<std::int32_t>(value);
}

// One "%hu" conversion: an optionally signed decimal number after blanks, of which an
// unsigned short keeps the low 16 bits. Advances `p` past it.
bool scanUnsignedShort(const char*& p, unsigned short& out) {
    char* end = nullptr;
    unsigned long value = std::strtoul(p, &end, 10);
    if (end == p) return false;
    out = static_cast<unsigned short>(value);
    p = end;
    return true;
}

// The "%hu, %hu" scan of an INTERVAL value: time of day as hhmm, ",", duration.
bool scanInterval(const std::string& value, unsigned short& time, unsigned short& duration) {
    const char* p = value.c_str();
    if (!scanUnsignedShort(p, time) || *p != ',') return false;
    ++p;
    return scanUnsignedShort(p, duration);
}

// The scan of one dialer line, "%25[^#:\n\r]: %25[^#:\n\r]...": an option of up to 25
// characters other than "#", ":" and line ends, then ":", optional blanks and a value of
// up to 25 such characters, whose inner and trailing blanks belong to it. False when no
// option was read (a comment or an empty line). Like the C scan, a NUL ends the line.
bool scanDialerLine(const std::string& line, std::string& option, std::string& value) {
    const std::size_t kFieldWidth = 25;
    auto fieldChar = [](char c) { return c != '#' && c != ':' && c != '\n' && c != '\r'; };
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    const std::size_t end = std::min(line.find('\0'), line.size());
    std::size_t i = 0;
    while (i < end && i < kFieldWidth && fieldChar(line[i]))
        ++i;
    if (i == 0) return false;
    option = line.substr(0, i);
    value.clear();
    if (i == end || line[i] != ':') return true;
    ++i;
    while (i < end && blank(line[i]))
        ++i;
    const std::size_t first = i;
    while (i < end && i - first < kFieldWidth && fieldChar(line[i]))
        ++i;
    value = line.substr(first, i - first);
    return true;
}

} // namespace

CGDialTimes::CGDialTimes() {
    reset();
}

CGDialTimes::CGDialTimes(const CGDialTimes& other) : DocParserChild(other) {
    reset();
    dialType = other.dialType;
    onBootDial = other.onBootDial;
    displayInUTC = other.displayInUTC;
    intervals = other.intervals;
    // The offset was read afresh, and the other's order may not be this one's.
    normalized = intervals.empty();
}

void CGDialTimes::reset() {
    resetFramework();
    dialType = true;
    onBootDial = kMaxOnBootDial;
    displayInUTC = false;
    complete = false;
    tzOffset = currentClock().localOffsetMinutes();
    intervals.clear();
    normalized = true;
    text.clear();
    stack.clear();
    readStart = 0;
    readDuration = 0;
}

bool operator==(const CGDialTimes& a, const CGDialTimes& b) {
    return a.dialType == b.dialType && a.onBootDial == b.onBootDial &&
           a.displayInUTC == b.displayInUTC && a.intervals == b.intervals;
}

bool CGDialTimes::addInterval(const DialInterval& interval) {
    if (intervals.size() >= kMaxIntervals) return false;
    DialInterval added = interval;
    added.normalize();
    // A list read from a file arrives in order, one window at a time: such a window keeps
    // the list normalised as it is, and a walk over the whole list per window would cost a
    // schedule of 24 windows 24 walks.
    const bool appendsInOrder =
        normalized && added.duration != 0 &&
        (intervals.empty() || (!DialIntervalOrder(displayOffset())(added, intervals.back()) &&
                               !DialInterval::overlaps(intervals.back(), added)));
    intervals.push_back(added);
    if (!appendsInOrder) normalizeIntervals();
    return true;
}

bool CGDialTimes::intervalAt(int index, DialInterval& interval) const {
    if (index < 0 || static_cast<std::size_t>(index) >= intervals.size()) return false;
    interval = intervals[static_cast<std::size_t>(index)];
    return true;
}

bool CGDialTimes::replaceInterval(int index, const DialInterval& interval) {
    if (index < 0 || static_cast<std::size_t>(index) >= intervals.size()) return false;
    DialInterval& replaced = intervals[static_cast<std::size_t>(index)];
    replaced = interval;
    replaced.normalize();
    normalizeIntervals();
    return true;
}

bool CGDialTimes::deleteInterval(int index) {
    // An empty window is what normalisation removes.
    return replaceInterval(index, DialInterval());
}

void CGDialTimes::setDisplayInUTC(bool value) {
    displayInUTC = value;
    normalizeIntervals();
}

void CGDialTimes::normalizeIntervals() {
    // One walk over the sorted list can leave a merged window out of order (a union that
    // became the whole day starts at 0) or overlapping the window before it, so the sort
    // and the walk run again until a walk merges nothing.
    // A list that arrives in order needs no sort.
    const DialIntervalOrder order(displayOffset());
    bool merged = true;
    while (merged) {
        merged = false;
        if (!std::is_sorted(intervals.begin(), intervals.end(), order))
            std::sort(intervals.begin(), intervals.end(), order);
        std::size_t i = 0;
        while (i < intervals.size()) {
            if (intervals[i].duration == 0) {
                intervals.erase(intervals.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (i + 1 < intervals.size() &&
                       DialInterval::overlaps(intervals[i], intervals[i + 1])) {
                intervals[i] = DialInterval::merge(intervals[i], intervals[i + 1]);
                intervals.erase(intervals.begin() + static_cast<std::ptrdiff_t>(i + 1));
                merged = true;
            } else {
                ++i;
            }
        }
    }
    normalized = true;
}

bool CGDialTimes::writeDialerFile(std::ostream& out) const {
    std::vector<DialInterval> utcOrder = intervals;
    std::sort(utcOrder.begin(), utcOrder.end());
    std::string text = "#This file was generated by Kelmot\n";
    text += std::string("CONNECT_TYPE: ") + (dialType ? "INTERVAL" : "ALWAYS") + "\n";
    text += "CONNECT_ON_START: " + std::to_string(onBootDial) + "\n";
    for (const DialInterval& interval : utcOrder)
        text += "INTERVAL: " + interval.toDialerText() + "\n";
    out << text;
    return static_cast<bool>(out);
}

bool CGDialTimes::readDialerFile(std::istream& in) {
    std::string line;
    std::string option;
    std::string value;
    while (std::getline(in, line))
        if (scanDialerLine(line, option, value)) parseParam(option, value);
    return !in.bad();
}

bool CGDialTimes::parseParam(const std::string& option, const std::string& value) {
    traceFormat(TraceChannel::Err, "parseParam option=%s param=%s\n", option.c_str(),
                value.c_str());
    if (option == "CONNECT_TYPE") {
        if (value == "INTERVAL")
            dialType = true;
        else if (value == "ALWAYS")
            dialType = false;
        return true;
    }
    if (option == "CONNECT_ON_START") {
        // "%i": decimal, or octal and hexadecimal with their C prefixes.
        const char* digits = value.c_str();
        char* end = nullptr;
        long long number = std::strtoll(digits, &end, 0);
        if (end != digits)
            onBootDial = static_cast<std::int32_t>(
                std::clamp<long long>(number, 0, static_cast<long long>(kMaxOnBootDial)));
        return true;
    }
    if (option == "INTERVAL") {
        unsigned short time = 0;
        unsigned short duration = 0;
        if (scanInterval(value, time, duration)) {
            std::int32_t start = (time / 100) * 60 + time % 100;
            addInterval(DialInterval(start, duration)); // a 25th window is dropped
        }
        return true;
    }
    return false;
}

std::ostream& CGDialTimes::writeStream(std::ostream& out) const {
    out << '<' << kRootElement << " dialType=\"" << (dialType ? "interval" : "always")
        << "\" displayInUTC=\"" << boolText(displayInUTC) << "\" onBootDial=\"" << onBootDial
        << "\" >\n";
    for (const DialInterval& interval : intervals) {
        out << '<' << kIntervalElement << ">\n";
        out << '<' << kStartElement << ">\n"
            << interval.startAt(0) << "\n</" << kStartElement << ">\n";
        out << '<' << kDurationElement << ">\n"
            << interval.duration << "\n</" << kDurationElement << ">\n";
        out << "</" << kIntervalElement << ">\n";
    }
    return out << "</" << kRootElement << ">\n";
}

XmlWriter& CGDialTimes::writeXml(XmlWriter& writer) const {
    AttributeList attributes;
    attributes.add("dialType", dialType ? "interval" : "always");
    attributes.add("displayInUTC", boolText(displayInUTC));
    attributes.addLong("onBootDial", onBootDial);
    writer.openElement(kRootElement, attributes);
    for (const DialInterval& interval : intervals) {
        writer.openElement(kIntervalElement);
        writer.openElement(kStartElement);
        writer.writeText(static_cast<unsigned int>(interval.startAt(0)));
        writer.closeElement();
        writer.openElement(kDurationElement);
        writer.writeText(static_cast<unsigned int>(interval.duration));
        writer.closeElement();
        writer.closeElement();
    }
    writer.closeElement();
    return writer;
}

int CGDialTimes::handleStartElement(const std::string& name, AttributeList& attributes) {
    if (complete) return notClaimed();
    if (!isActive()) {
        if (name != kRootElement) return notClaimed();
        stack.push_back(name);
        readModemDialTimeAttributes(attributes);
        return accept(name);
    }
    static const std::string none;
    const std::string& top = stack.empty() ? none : stack.back();
    if (top == kRootElement && name == kIntervalElement) {
        readStart = 0;
        readDuration = 0;
    } else if (!(top == kIntervalElement && (name == kStartElement || name == kDurationElement))) {
        return notClaimed();
    }
    stack.push_back(name);
    text.clear();
    return accept(name);
}

void CGDialTimes::readModemDialTimeAttributes(AttributeList& attributes) {
    for (const AttributeList::Pair& p : attributes) {
        if (p.first == "dialType") {
            dialType = p.second != "always";
        } else if (p.first == "onBootDial") {
            onBootDial = readSigned(p.second);
        } else if (p.first == "displayInUTC") {
            displayInUTC = p.second == "true";
        }
    }
}

int CGDialTimes::handleCharacters(const std::string& chunk) {
    if (stack.empty()) return notClaimed();
    text += chunk;
    return accept(stack.back());
}

int CGDialTimes::handleEndElement(const std::string& name) {
    if (stack.empty() || stack.back() != name) return notClaimed();
    stack.pop_back();
    if (name == kRootElement) {
        complete = true;
        return DocParserChild::complete();
    }
    if (name == kIntervalElement)
        addInterval(DialInterval(
            static_cast<std::int32_t>(readStart % DialInterval::kMinutesPerDay), readDuration));
    else
        storeChildText(name);
    return accept(name);
}

void CGDialTimes::storeChildText(const std::string& name) {
    // The number is read from where trim() would start the text: the blanks after it stop
    // the digits as the end of a trimmed copy would, so no copy is made.
    std::uint32_t value = readUnsigned(text, trimmedStart(text));
    if (name == kStartElement)
        readStart = value;
    else
        readDuration = value;
}

} // namespace kelmot
