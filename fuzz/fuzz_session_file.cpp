// A session file of any bytes: reading never fails badly, and whatever was read writes
// back as a file that reads to the same session.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "model/XmlReader.h"
#include "platform/Trace.h"

namespace {

bool readBytes(const char* data, std::size_t size, kelmot::KelmotSettings& session) {
    kelmot::XmlParserHandle handle = nullptr;
    kelmot::XmlReader::create(handle);
    bool ok = kelmot::XmlReader::parseBytes(handle, data, size, &session);
    kelmot::XmlReader::release(handle);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = [] {
        kelmot::setTraceSink(kelmot::silentTraceSink());
        return true;
    }();
    (void)silenced;

    kelmot::KelmotSettings session;
    readBytes(reinterpret_cast<const char*>(data), size, session);

    const std::string written = kelmot::SessionFile::render(session);
    kelmot::KelmotSettings reread;
    if (!readBytes(written.data(), written.size(), reread))
        std::abort();                    // a save that cannot be reopened
    if (reread != session) std::abort(); // a save that loses data
    return 0;
}
