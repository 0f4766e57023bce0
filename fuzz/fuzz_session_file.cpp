// A session file of any bytes: reading never fails badly, and whatever was read saves as
// a file that reopens and saves again byte for byte (what a save keeps, it keeps for good;
// fields a section does not save, such as a GPRS account's login, may drop at the first
// save by design). The same bytes as a gateway's text, in an attribute value (the shared
// interface) and in element text (a package name), come back from a save exactly, and
// what comes back saves as the same file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "model/XmlReader.h"
#include "platform/Clock.h"
#include "platform/Trace.h"

namespace {

bool readBytes(const char* data, std::size_t size, kelmot::KelmotSettings& session) {
    kelmot::XmlParserHandle handle = nullptr;
    kelmot::XmlReader::create(handle);
    bool ok = kelmot::XmlReader::parseBytes(handle, data, size, &session);
    kelmot::XmlReader::release(handle);
    return ok;
}

kelmot::Device deviceHolding(const std::string& value) {
    kelmot::Device device;
    device.setMac(kelmot::MacAddress({0x00, 0x90, 0xE8, 0x00, 0x00, 0x01}));
    kelmot::DeviceType type;
    type.setCode(kelmot::DeviceType::DA7110);
    device.setType(type);
    kelmot::CGApplications applications;
    applications.setEntry(kelmot::ApplicationEntry{7, true, value});
    device.setApplications(applications);
    kelmot::CGFirewallSettings sharing;
    sharing.setNatEnabled(true);
    sharing.setSharedIF(value);
    device.setFirewallSettings(sharing);
    return device;
}

void checkValue(const std::string& value) {
    kelmot::KelmotSettings session;
    session.storeDevice(deviceHolding(value));
    const std::string written = kelmot::SessionFile::render(session);
    kelmot::KelmotSettings reread;
    if (!readBytes(written.data(), written.size(), reread)) std::abort();
    kelmot::Device device;
    if (!reread.findDevice(kelmot::MacAddress({0x00, 0x90, 0xE8, 0x00, 0x00, 0x01}), device))
        std::abort();
    if (device.getApplications().entryFor(7).name != value) std::abort();  // text changed
    if (device.getFirewallSettings().getSharedIF() != value) std::abort(); // attribute changed
    if (kelmot::SessionFile::render(reread) != written) std::abort();      // written otherwise
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = [] {
        kelmot::setTraceSink(kelmot::silentTraceSink());
        return true;
    }();
    (void)silenced;

    static const kelmot::FixedClock clock(1700000000, 60);
    kelmot::ScopedClock fixed(clock);

    kelmot::KelmotSettings session;
    readBytes(reinterpret_cast<const char*>(data), size, session);

    const std::string written = kelmot::SessionFile::render(session);
    kelmot::KelmotSettings reread;
    if (!readBytes(written.data(), written.size(), reread)) std::abort(); // cannot be reopened
    if (reread.deviceCount() != session.deviceCount()) std::abort();      // lost a device
    if (kelmot::SessionFile::render(reread) != written) std::abort();     // lost a value

    checkValue(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
