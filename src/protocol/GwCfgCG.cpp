/*
 * Client side of the gateway configuration protocol: each public call builds a Direct request for
 * one class, field and function, and exchange sends it to the gateway through the endpoint. The
 * constructor registers this object for five classes, and answers arriving during an exchange
 * reach processMsg, which checks them, dispatches to a handler and stores the decoded item in a
 * member while setting received. After the exchange, fetch compares received with the kind it
 * expected, and the getter copies the member out to the caller. Put calls send a payload and
 * return the gateway's status.
 */
#include "protocol/GwCfgCG.h"

#include <algorithm>
#include <istream>
#include <mutex>
#include <sstream>

#include "platform/FileReadBuffer.h"
#include "platform/FileSystem.h"
#include "platform/RegularFile.h"
#include "platform/Trace.h"
#include "protocol/PackageStatusReader.h"

namespace kelmot {
namespace {

// Package slots ride in the low byte of Field, so 0 to 255.
constexpr int largestSlot = 0xFF;

std::uint8_t highByte(std::uint16_t field) {
    return static_cast<std::uint8_t>(field >> 8);
}

std::uint8_t lowByte(std::uint16_t field) {
    return static_cast<std::uint8_t>(field & 0xFF);
}

// Every request this client sends is Direct; setFileName keeps only the last backslash piece of
// fileName, so names such as "getSysInfo" travel as they are.
GatewayMessage makeRequest(std::uint16_t classNumber, std::uint16_t field, std::uint16_t function,
                           std::string_view fileName) {
    GatewayMessage request;
    request.Class = classNumber;
    request.Field = field;
    request.Function = function;
    request.Source = GwSource::Direct;
    setFileName(request, fileName);
    return request;
}

// "eth0" is interface 0 and "eth1" interface 1; no other key names a gateway interface.
bool interfaceIndex(const NetworkSetting& setting, std::uint16_t& index) {
    const std::string key = setting.interfaceKey();
    if (key == "eth0")
        index = 0;
    else if (key == "eth1")
        index = 1;
    else
        return false;
    return true;
}

// Reads four bytes most significant first; putWord is its inverse, so a word written by putWord
// reads back unchanged.
std::uint32_t wordAt(const std::uint8_t* bytes) {
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
           (std::uint32_t(bytes[2]) << 8) | bytes[3];
}

void putWord(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 24);
    bytes[1] = static_cast<std::uint8_t>(value >> 16);
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    bytes[3] = static_cast<std::uint8_t>(value);
}

void err(std::string_view text) {
    traceLine(TraceChannel::Err, text);
}

// Clients on several threads (a fleet run) answer package status at once: one copy is
// written and checked before the next replaces it, or a check would read another
// gateway's copy and report a mismatch that never happened.
void savePackageStatusCopy(TransferStream& stream) {
    // A function-local static, so one mutex is shared by every GwCfgCG in the process.
    static std::mutex oneWriter;
    std::lock_guard<std::mutex> hold(oneWriter);
    stream.saveTo(GwCfgCG::PackageStatusCopy);
}

} // namespace

// Only these five classes are routed here; Initialization, RcStartup, Web and File are not
// registered.
GwCfgCG::GwCfgCG() {
    for (int classNumber :
         {GwClass::Package, GwClass::System, GwClass::Network, GwClass::Modem, GwClass::FireWall})
        endpoint.registerHandler(this, classNumber);
}

void GwCfgCG::setTempDirectory(const std::string& directory) {
    // The endpoint gets the same directory, so its streams and the ones built here keep temporary
    // files in one place.
    tempDirectory = directory;
    endpoint.setTempDirectory(directory);
}

int GwCfgCG::exchange(std::uint32_t address, GatewayMessage& request, TransferStream& payload,
                      Received wanted) {
    // Cleared before sending so a value left from an earlier exchange can never satisfy fetch's
    // check.
    received = Received::Nothing;
    // asked lets handlePkgStatus tell an answer that was requested from one that was not.
    asked = wanted;
    const int status = endpoint.gwSendRequest(true, address, gatewayPort, request, payload);
    // The payload is reset whether the exchange succeeded or not.
    payload.reset();
    return status;
}

int GwCfgCG::fetch(std::uint32_t address, GatewayMessage& request, Received expected) {
    // A Get Data carries no payload, so an empty stream goes out.
    TransferStream none(tempDirectory);
    const int status = exchange(address, request, none, expected);
    // A gateway that ends a Get Data with a bare status sent no data: taking the empty work
    // copy as its answer would wipe the caller's settings.
    if (status == GwStatus::NoError && received != expected) return GwStatus::LessData;
    return status;
}

int GwCfgCG::putText(std::uint32_t address, GatewayMessage& request, bool written,
                     const std::string& text, std::string_view shown) {
    // A write failure or an empty text sends nothing and reports LessData.
    if (!written || text.empty()) return GwStatus::LessData;
    TransferStream payload(tempDirectory);
    // Only a file for a text beyond 1024 bytes can fail here: the tool has no room for it.
    if (!payload.setData(text.data(), static_cast<std::int64_t>(text.size())))
        return GwStatus::NoRoom;
    std::string line = "Sending ";
    line += shown;
    // The trace line always ends in a newline, whether or not the shown text had one.
    if (line.back() != '\n') line += '\n';
    traceText(TraceChannel::Err, line);
    return exchange(address, request, payload);
}

int GwCfgCG::reboot(std::uint32_t address) {
    // A reboot has no payload and field 0; its answer is only a status.
    GatewayMessage request = makeRequest(GwClass::System, 0, GwFunction::Reboot, "REBOOT");
    TransferStream none(tempDirectory);
    return exchange(address, request, none);
}

int GwCfgCG::getSysInfo(std::uint32_t address, std::string& text) {
    GatewayMessage request = makeRequest(GwClass::System, 0, GwFunction::GetData, "getSysInfo");
    // Succeeds only when handleSystemStatus ran during this exchange; text is untouched on
    // failure.
    const int status = fetch(address, request, Received::SystemStatus);
    if (status != GwStatus::NoError) {
        err("Failed sending request");
        return status;
    }
    text = systemText;
    return status;
}

int GwCfgCG::getNetStatus(std::uint32_t address, NetStatusRecord* records, int& count) {
    // count is the capacity on entry and the number of records stored on return.
    if (!records || count <= 0) return GwStatus::HeaderOutOfRange;
    std::fill(records, records + count, NetStatusRecord{});
    // The handler writes straight into the caller's array through these members.
    statusRecords = records;
    statusCapacity = count;
    statusCount = 0;
    err("GwCfgCG::getNetStatus");
    GatewayMessage request = makeRequest(GwClass::Network, 0, GwFunction::GetData, "getNetStatus");
    const int status = fetch(address, request, Received::NetStatus);
    // Detached before returning so no later answer writes into the caller's array after this call.
    statusRecords = nullptr;
    statusCapacity = 0;
    if (status != GwStatus::NoError) {
        err("failed sending request");
        return status;
    }
    // Fewer than the capacity when the gateway sent fewer; count is left unchanged on failure.
    count = statusCount;
    return status;
}

int GwCfgCG::fetchNetworkSetting(std::uint32_t address, NetworkSetting& setting) {
    std::uint16_t index = 0;
    // Only eth0 and eth1 map to a field, 0x8200 plus the index, so eth1 asks for 0x8201.
    if (!interfaceIndex(setting, index)) return GwStatus::HeaderOutOfRange;
    // Zeroed so no bytes from an earlier answer survive into this one.
    interfaceRecord.fill(0);
    GatewayMessage request = makeRequest(GwClass::Network, GwField::InterfaceRecord + index,
                                         GwFunction::GetData, setting.interfaceKey());
    const int status = fetch(address, request, Received::NetData);
    if (status != GwStatus::NoError) {
        err("failed sending request");
        return status;
    }
    const std::uint8_t* record = interfaceRecord.data();
    // The record's first word is the mode: 0 means fixed addresses (configType true), and
    // putNetworkSetting writes 1 for DHCP; the next three words are address, mask and gateway,
    // most significant byte first.
    setting.configType = wordAt(record) == 0;
    setting.networkIP = Ipv4Address::fromHostOrder(wordAt(record + 4));
    setting.networkMask = Ipv4Address::fromHostOrder(wordAt(record + 8));
    setting.networkGateway = Ipv4Address::fromHostOrder(wordAt(record + 12));
    return status;
}

int GwCfgCG::putNetworkSetting(std::uint32_t address, const NetworkSetting& setting) {
    std::uint16_t index = 0;
    if (!interfaceIndex(setting, index)) return GwStatus::HeaderOutOfRange;
    interfaceRecord.fill(0);
    std::uint8_t* record = interfaceRecord.data();
    // With fixed addresses the first word stays 0 from the fill; with DHCP the three address words
    // stay 0.
    if (setting.configType) {
        putWord(record + 4, setting.networkIP.hostOrder());
        putWord(record + 8, setting.networkMask.hostOrder());
        putWord(record + 12, setting.networkGateway.hostOrder());
    } else {
        putWord(record, 1); // DHCP: the gateway chooses its own addresses
    }
    TransferStream payload(tempDirectory);
    payload.setData(record, static_cast<std::int64_t>(interfaceRecord.size()));
    GatewayMessage request = makeRequest(GwClass::Network, GwField::InterfaceRecord + index,
                                         GwFunction::Update, setting.interfaceKey());
    return exchange(address, request, payload);
}

int GwCfgCG::fetchFirewallSettings(std::uint32_t address, CGFirewallSettings& settings) {
    GatewayMessage request =
        makeRequest(GwClass::FireWall, GwField::Firewall, GwFunction::GetData, "firewall.cfg");
    const int status = fetch(address, request, Received::Firewall);
    if (status != GwStatus::NoError) {
        err("Failed sending request");
        return status;
    }
    // sharing was filled by handleFirewallCpy during the exchange.
    settings = sharing;
    return status;
}

int GwCfgCG::putFirewallSettings(std::uint32_t address, const CGFirewallSettings& settings) {
    std::ostringstream text;
    const bool written = settings.writeFirewallFile(text);
    GatewayMessage request =
        makeRequest(GwClass::FireWall, GwField::Firewall, GwFunction::Update, "firewall.cfg");
    // The whole firewall text is shown in the trace.
    return putText(address, request, written, text.str(), text.str());
}

int GwCfgCG::putModemAccounts(std::uint32_t address, const CGModemAccounts& accounts) {
    std::ostringstream text;
    const bool written = accounts.writeDialFile(text);
    // Field 1 is GwField::ChatDial.
    GatewayMessage request = makeRequest(GwClass::Modem, 1, GwFunction::Update, "chat.dial");
    // The accounts hold the modem passwords: the trace names the file, never its text.
    return putText(address, request, written, text.str(), "chat.dial");
}

int GwCfgCG::fetchDialTimes(std::uint32_t address, CGDialTimes& times) {
    // The work copy starts from the caller's times with its intervals cleared before the answer is
    // read into it; on failure times is left as it was.
    dialTimes = times;
    dialTimes.clearIntervals();
    GatewayMessage request =
        makeRequest(GwClass::Package, GwField::DialTimes, GwFunction::GetData, "modMgr.cfg");
    const int status = fetch(address, request, Received::DialTimes);
    if (status != GwStatus::NoError) {
        err("Failed sending request");
        return status;
    }
    times = dialTimes;
    return status;
}

int GwCfgCG::putDialTimes(std::uint32_t address, const CGDialTimes& times) {
    std::ostringstream text;
    const bool written = times.writeDialerFile(text);
    GatewayMessage request =
        makeRequest(GwClass::Package, GwField::DialTimes, GwFunction::Update, "modMgr.cfg");
    return putText(address, request, written, text.str(), text.str());
}

int GwCfgCG::fetchPackageStatus(std::uint32_t address, CGApplications& result) {
    GatewayMessage request = makeRequest(GwClass::Package, 0, GwFunction::GetData, "Get Status");
    // The package status arrives as text that handlePkgStatus parses into applications.
    const int status = fetch(address, request, Received::PackageStatus);
    if (status != GwStatus::NoError) {
        err("Failed sending request");
        return status;
    }
    result = applications;
    return status;
}

int GwCfgCG::putPackageFile(std::uint32_t address, int slot, const std::string& path) {
    // An empty path counts as a source that cannot be read, the same status as a file that will
    // not open.
    if (path.empty()) return GwStatus::SourceAccessFailed;
    if (slot < 0 || slot > largestSlot) return GwStatus::HeaderOutOfRange;
    TransferStream payload(tempDirectory);
    if (!payload.openFile(path)) return GwStatus::SourceAccessFailed;
    // Only the file's own name travels: the PC's directories mean nothing to the gateway.
    return putPackage(address, slot, fileNameOf(path), payload);
}

int GwCfgCG::putPackageBytes(std::uint32_t address, int slot, const std::string& name,
                             const void* bytes, std::int64_t count) {
    // Negative counts, counts above the stream's largest size and a missing buffer for a nonzero
    // count are all refused before anything is sent.
    if (name.empty() || count < 0 || count > TransferStream::LargestSize || (count > 0 && !bytes))
        return GwStatus::SourceAccessFailed;
    if (slot < 0 || slot > largestSlot) return GwStatus::HeaderOutOfRange;
    TransferStream payload(tempDirectory);
    // A null pointer with a count of 0 is replaced by an empty literal, giving setData a valid
    // address.
    if (!payload.setData(bytes ? bytes : "", count)) return GwStatus::NoRoom;
    return putPackage(address, slot, name, payload);
}

int GwCfgCG::putPackage(std::uint32_t address, int slot, const std::string& name,
                        TransferStream& payload) {
    // The slot rides in the low byte of the field; a larger number would name another item.
    if (slot < 0 || slot > largestSlot) return GwStatus::HeaderOutOfRange;
    // Slot 5 gives field 0x8005.
    GatewayMessage request =
        makeRequest(GwClass::Package, static_cast<std::uint16_t>(GwField::PackageFile + slot),
                    GwFunction::Update, name);
    return exchange(address, request, payload);
}

// Screens an incoming header before any data is touched: a class of 10 or more is out of range,
// and a class other than the five registered ones or a function other than Put Data, Update or
// Reboot is NotImplemented. Field must have a high byte of 0x80, 0x81 or 0x82 or equal 0 or 3, so
// Network 0x8201 passes while field 0x0005 gets NotAvailable; a Source of 4 or more is out of
// range.
int GwCfgCG::testProcessMsg(const GatewayMessage& message) {
    const std::uint16_t c = message.Class;
    const std::uint16_t f = message.Function;
    if (c >= 10) return GwStatus::HeaderOutOfRange;
    const bool servedClass = c == GwClass::Package || c == GwClass::System ||
                             c == GwClass::Network || c == GwClass::Modem || c == GwClass::FireWall;
    const bool servedFunction =
        f == GwFunction::PutData || f == GwFunction::Update || f == GwFunction::Reboot;
    if (!servedClass || !servedFunction) return GwStatus::NotImplemented;
    if (f >= 7) return GwStatus::HeaderOutOfRange;
    const std::uint8_t high = highByte(message.Field);
    if (high != 0x80 && high != 0x81 && high != 0x82 && message.Field != 0 &&
        message.Field != GwField::Firewall)
        return GwStatus::NotAvailable;
    if (message.Source >= 4) return GwStatus::HeaderOutOfRange;
    return GwStatus::NoError;
}

// Names the stored item that a message's class and field refer to, with the same tests as
// processMsg's dispatch: Network 0x82xx is the interface record, Package 0x8101 the dial times,
// and Package 0x8102 nothing.
GwCfgCG::Received GwCfgCG::itemOf(const GatewayMessage& message) {
    const std::uint8_t high = highByte(message.Field);
    switch (message.Class) {
    case GwClass::Network:
        if (high == 0x82) return Received::NetData;
        return message.Field == 0 ? Received::NetStatus : Received::Nothing;
    case GwClass::FireWall:
        return message.Field == GwField::Firewall ? Received::Firewall : Received::Nothing;
    case GwClass::System:
        return Received::SystemStatus;
    case GwClass::Package:
        if (high == 0x81)
            return lowByte(message.Field) == 1 ? Received::DialTimes : Received::Nothing;
        return message.Field == 0 ? Received::PackageStatus : Received::Nothing;
    default:
        return Received::Nothing;
    }
}

// A per-item size limit, 0 for anything itemOf does not recognise.
std::int64_t GwCfgCG::answerLimit(const GatewayMessage& request) const {
    switch (itemOf(request)) {
    case Received::NetData:
        return InterfaceRecordLimit;
    case Received::NetStatus:
        return NetStatusLimit;
    case Received::SystemStatus:
        return SystemStatusLimit;
    case Received::Firewall:
        return FirewallFileLimit;
    case Received::DialTimes:
        return DialTimesFileLimit;
    case Received::PackageStatus:
        return PackageStatusLimit;
    case Received::Nothing:
        break;
    }
    return 0;
}

// Data is the answer to a Get Data of the same item, on the hop that asked for it. An
// update or a reboot is answered with a status; a redirected one turns into a Get Data on
// the next hop, whose data is then the legitimate answer there.
bool GwCfgCG::answersItsHop(const GatewayMessage& answer) const {
    // The endpoint's record of the request this hop is waiting on.
    const GatewayMessage& asked = endpoint.awaitedRequest();
    return asked.Function == GwFunction::GetData && answer.Class == asked.Class &&
           answer.Field == asked.Field;
}

int GwCfgCG::processMsg(GatewayMessage& message, GatewayMessage& response, TransferStream& stream) {
    // Cleared first so an early refusal returns an empty response rather than stale fields.
    response.clear();
    const int check = testProcessMsg(message);
    if (check != GwStatus::NoError) {
        err(std::string("GwCfgCG::testProcessMsg returned ") +
            statusName(static_cast<unsigned int>(check)));
        return check;
    }
    err("testProcessMsg gave us a good result");
    // From here the response carries the message's header, so the refusals below still echo it.
    response = message;
    // Reboot passes testProcessMsg but ends here: only Put Data and Update are handled.
    if (message.Function != GwFunction::PutData && message.Function != GwFunction::Update) {
        err(std::string("Got an unexpected function value of ") + functionName(message.Function));
        return GwStatus::NotImplemented;
    }
    // Items this client cannot read at all keep the refusals of the dispatch below.
    if (itemOf(message) != Received::Nothing && !answersItsHop(message)) {
        err(std::string("Refusing ") + className(message.Class) +
            " data that answers no Get Data of it");
        return GwStatus::BadFormat;
    }

    // Stays NotImplemented for fields no branch takes, such as Network 0x8001.
    int status = GwStatus::NotImplemented;
    const std::uint8_t high = highByte(message.Field);
    switch (message.Class) {
    case GwClass::Network:
        if (high == 0x82)
            status = handleNetDataCpy(stream);
        else if (message.Field == 0)
            status = handleNetStatus(stream);
        break;
    case GwClass::FireWall:
        status = handleFirewallCpy(message, stream);
        break;
    case GwClass::System:
        status = handleSystemStatus(stream);
        break;
    case GwClass::Package:
        if (high == 0x81) {
            err("HandlePlgCfgCpy");
            status = HandlePlgCfgCpy(message, stream);
        } else if (message.Field == 0) {
            status = handlePkgStatus(stream);
        }
        break;
    default:
        err(std::string("Unhandled class ") + className(message.Class));
        break;
    }
    // A status response makes the endpoint end the exchange and send the result back.
    if (status == GwStatus::NoError) response.Source = GwSource::Status;
    return status;
}

// Any shortfall returns LessData without setting received.
int GwCfgCG::handleNetDataCpy(TransferStream& stream) {
    err("GwCfgCG::handleNetDataCpy");
    stream.rewind();
    if (stream.size() < static_cast<std::int32_t>(InterfaceRecordLength)) return GwStatus::LessData;
    if (stream.readSome(interfaceRecord.data(), InterfaceRecordLength) !=
        static_cast<std::int32_t>(InterfaceRecordLength))
        return GwStatus::LessData;
    received = Received::NetData;
    return GwStatus::NoError;
}

int GwCfgCG::handleNetStatus(TransferStream& stream) {
    err("GwCfgCG::handleNetStatus()");
    stream.rewind();
    const std::int32_t wholeRecords =
        stream.size() / static_cast<std::int32_t>(NetStatusRecord::WireLength);
    // Stores the smaller of the whole records sent and the caller's capacity, and none when no
    // array is attached: 3 records against a capacity of 2 keep the first 2. A trailing partial
    // record is ignored.
    const int wanted = statusRecords ? std::min(wholeRecords, statusCapacity) : 0;
    std::uint8_t bytes[NetStatusRecord::WireLength];
    int stored = 0;
    while (stored < wanted &&
           stream.readSome(bytes, sizeof bytes) == static_cast<std::int32_t>(sizeof bytes))
        statusRecords[stored++] = NetStatusRecord::decode(bytes);
    statusCount = stored;
    // Marked received even with zero records, so an empty answer still counts as an answer.
    received = Received::NetStatus;
    return GwStatus::NoError;
}

int GwCfgCG::handleSystemStatus(TransferStream& stream) {
    err("GwCfgCG::handleSystemStatus()");
    stream.rewind();
    std::string text;
    char block[512];
    // Reads 512-byte blocks and keeps the text up to the first zero byte, dropping what follows
    // it; a stream without one is taken whole.
    for (std::int32_t got = stream.readSome(block, sizeof block); got > 0;
         got = stream.readSome(block, sizeof block)) {
        const char* end = std::find(block, block + got, '\0');
        text.append(block, static_cast<std::size_t>(end - block));
        if (end != block + got) break; // the text ends at its zero byte
    }
    systemText = text;
    received = Received::SystemStatus;
    return GwStatus::NoError;
}

// Gives the answer a temporary file and opens it for reading into in, so the handlers can parse it
// as an istream.
int GwCfgCG::openTextCopy(TransferStream& stream, FileReadBuffer& in) const {
    stream.rewind();
    // No file for the answer is the tool's lack of room (the stream has said where and
    // why), not an internal error.
    if (!stream.spillToTemp()) return GwStatus::NoRoom;
    in.adopt(openRegularFile(stream.path()));
    if (in.isOpen()) return GwStatus::NoError;
    err("Failed opening file");
    return GwStatus::InternalError;
}

int GwCfgCG::handleFirewallCpy(const GatewayMessage& message, TransferStream& stream) {
    // Only field 3 holds the firewall file.
    if (message.Field != GwField::Firewall) return GwStatus::NotAvailable;
    FileReadBuffer copy;
    const int opened = openTextCopy(stream, copy);
    if (opened != GwStatus::NoError) return opened;
    std::istream in(&copy);
    sharing.readFirewallFile(in);
    received = Received::Firewall;
    return GwStatus::NoError;
}

int GwCfgCG::HandlePlgCfgCpy(const GatewayMessage& message, TransferStream& stream) {
    traceFormat(TraceChannel::Err, "Field %X\n", message.Field);
    traceFormat(TraceChannel::Err, "Field (range) %X\n", lowByte(message.Field));
    // Only 0x8101 (low byte 1) is the dial schedule; other 0x81 fields are refused.
    if (lowByte(message.Field) != 1) {
        err("Hmm, we don't handle this yet");
        return GwStatus::NotImplemented;
    }
    FileReadBuffer copy;
    const int opened = openTextCopy(stream, copy);
    if (opened != GwStatus::NoError) return opened;
    std::istream in(&copy);
    dialTimes.readDialerFile(in);
    received = Received::DialTimes;
    return GwStatus::NoError;
}

int GwCfgCG::handlePkgStatus(TransferStream& stream) {
    err("handlePkgStatus");
    stream.rewind();
    const bool spilled = stream.spillToTemp();
    // A copy for whoever diagnoses a gateway later, made only when the package status was
    // asked for: a gateway may send one in answer to anything. The status is read from the
    // stream's own file whether or not the copy could be made.
    if (asked == Received::PackageStatus) savePackageStatusCopy(stream);
    // Checked only after the copy, so a failed spill still lets the diagnostic copy be attempted.
    if (!spilled) return GwStatus::NoRoom;
    FileReadBuffer copy;
    // An empty path leaves copy closed, which is reported as InternalError below.
    if (!stream.path().empty()) copy.adopt(openRegularFile(stream.path()));
    if (!copy.isOpen()) {
        err("Failed opening file");
        return GwStatus::InternalError;
    }
    // Cleared before parsing so nothing from an earlier answer remains.
    applications.reset();
    std::istream in(&copy);
    readPackageStatus(in, applications);
    received = Received::PackageStatus;
    return GwStatus::NoError;
}

} // namespace kelmot
