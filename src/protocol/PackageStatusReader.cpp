/*
 * Parses the package status answer byte by byte straight from the stream's buffer: each pass reads
 * a package number byte, a flag byte and a name ended by "|", stores the record, and traces the
 * byte offset after each field. Reading stops at the end of the data or at the first record it
 * cuts short.
 */
#include "protocol/PackageStatusReader.h"

#include <cstdint>
#include <string>

#include "platform/Trace.h"

namespace kelmot {
namespace {

constexpr int endOfData = std::char_traits<char>::eof();

// Reads from the stream's buffer, bypassing the stream's formatting and state flags, and counts
// the bytes it consumes.
class RecordReader {
public:
    explicit RecordReader(std::istream& in) : buffer(in.rdbuf()) {}

    // sgetc only peeks, so testing for the end consumes nothing.
    bool atEnd() { return !buffer || buffer->sgetc() == endOfData; }

    bool readByte(std::uint8_t& byte) {
        const int c = next();
        if (c == endOfData) return false;
        byte = static_cast<std::uint8_t>(c);
        return true;
    }

    // Collects the text up to the next "|", keeping at most the first MaxPackageNameLength
    // characters; false when the data ends before the "|".
    bool readName(std::string& name) {
        name.clear();
        for (int c = next(); c != endOfData; c = next()) {
            if (c == '|') return true;
            // Characters past the limit are still consumed, so the next record starts after this
            // one's "|".
            if (name.size() < MaxPackageNameLength) name += static_cast<char>(c);
        }
        return false;
    }

    void traceOffset() const {
        traceFormat(TraceChannel::Err, "Offset %lld\n", static_cast<long long>(offset));
    }

private:
    int next() {
        if (!buffer) return endOfData;
        const int c = buffer->sbumpc();
        // offset counts only bytes actually read.
        if (c != endOfData) ++offset;
        return c;
    }

    std::streambuf* buffer;
    std::int64_t offset = 0;
};

} // namespace

int readPackageStatus(std::istream& in, CGApplications& applications) {
    RecordReader reader(in);
    int stored = 0;
    while (!reader.atEnd()) {
        traceLine(TraceChannel::Err, "Pass");
        std::uint8_t number = 0;
        std::uint8_t flag = 0;
        std::string name;
        const bool gotNumber = reader.readByte(number);
        reader.traceOffset();
        // Each field is read only if the previous one arrived, so a cut record consumes nothing
        // more.
        const bool gotFlag = gotNumber && reader.readByte(flag);
        reader.traceOffset();
        const bool gotName = gotFlag && reader.readName(name);
        reader.traceOffset();
        if (!gotName) break;

        ApplicationEntry entry;
        entry.pkgNum = number;
        entry.active = flag != 0;
        entry.name = name;
        applications.setEntry(entry);
        ++stored;
        traceFormat(TraceChannel::Err, "Package number %u\n", static_cast<unsigned>(number));
        traceLine(TraceChannel::Err, "AP Name " + name);
        traceFormat(TraceChannel::Err, "Start on boot %i\n", entry.active ? 1 : 0);
    }
    return stored;
}

} // namespace kelmot
