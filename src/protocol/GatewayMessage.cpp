/*
 * Gives GatewayMessage its copy and reset, turns status, class, function and source numbers into
 * text through bounded tables, and cuts a path down to the file name a message carries. Each name
 * function returns a fixed string; a code past its table's end yields "Undefined", and statusName
 * checks its two codes that lie far outside the table before that.
 */
#include "protocol/GatewayMessage.h"

#include "platform/Trace.h"

namespace kelmot {
namespace {

const char* const undefinedName = "Undefined";
const char* const defaultFileName = "gwCfg_default_file";
// A path longer than this is refused by setFileName, which then leaves FileName empty.
constexpr std::size_t longestPath = 259;

const char* const statusNames[] = {
    "No error",
    "Unknown device",
    "CRC mismatch",
    "Less data than expected",
    "Timout expired",
    "Requested class or function is not implemented",
    "One of the header values transmitted is out of range",
    "The value of the data received was out of range",
    "Data was in an unexpected format",
    "Data size was too large",
    "Requested resource is not available on this device",
    "Undefined internal error",
    "Target does not have enough room to handle a transmission of this size",
    "Too many redirects",
    "Connection refused",
    "Could not establish a connection",
    "Failed to access data source",
    "Cannot redirect",
};

const char* const classNames[] = {
    "Package",      "System", "Network", "Modem",    "Initialization",
    "RC (startup)", "Web",    "File",    "FireWall",
};

const char* const functionNames[] = {
    "Get Data", "Put Data", "Update", "Disable", "Enable", "Reboot",
};

const char* const sourceNames[] = {"Status", "Direct", "Indirect"};

// N is deduced from the array, so each table's own length bounds its lookup: className(9) already
// gives Undefined.
template <std::size_t N> const char* lookup(const char* const (&table)[N], unsigned int code) {
    return code < N ? table[code] : undefinedName;
}

} // namespace

GatewayMessage::GatewayMessage(const GatewayMessage& other) {
    *this = other;
}

GatewayMessage& GatewayMessage::operator=(const GatewayMessage& other) {
    if (this == &other) return *this;
    Class = other.Class;
    Function = other.Function;
    Field = other.Field;
    Source = other.Source;
    Size = other.Size;
    Address = other.Address;
    Port = other.Port;
    Socket = other.Socket;
    isTCP = other.isTCP;
    Status = other.Status;
    ID = other.ID;
    // assign with a length keeps at most MaxFileName characters, so a longer name is cut on copy.
    FileName.assign(other.FileName, 0, MaxFileName);
    return *this;
}

// Copy-assigns a default message, so every field, ID and FileName included, goes back to its
// initial value.
void GatewayMessage::clear() {
    *this = GatewayMessage();
}

const char* statusName(unsigned int code) {
    if (code == static_cast<unsigned int>(GwStatus::Cancelled)) return "Cancelled";
    if (code == static_cast<unsigned int>(GwStatus::DeadlinePassed))
        return "The exchange took longer than its deadline";
    return lookup(statusNames, code);
}
const char* className(unsigned int code) {
    return lookup(classNames, code);
}
const char* functionName(unsigned int code) {
    return lookup(functionNames, code);
}
const char* sourceName(unsigned int code) {
    return lookup(sourceNames, code);
}

const std::string& setFileName(GatewayMessage& message, std::string_view path) {
    message.FileName.clear();
    if (path.empty()) {
        traceLine(TraceChannel::Err,
                  "Setting default file name because new name is NULL or 0 length");
        message.FileName = defaultFileName;
        return message.FileName;
    }
    // The clear above leaves FileName empty for a path this long.
    if (path.size() > longestPath) return message.FileName;

    // Names arrive from Windows-style paths; forward slashes are ordinary characters.
    std::string_view last;
    std::size_t start = 0;
    // Walks each backslash-separated piece and keeps the last non-empty one: "C:\dir\cfg.txt"
    // gives "cfg.txt", and "dir\" gives "dir" because the empty piece after the final backslash is
    // skipped.
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) last = path.substr(start, end - start);
        start = end + 1;
    }
    // A path of only backslashes leaves no piece and falls back to the default name.
    message.FileName = last.empty() ? std::string(defaultFileName) : std::string(last);
    return message.FileName;
}

} // namespace kelmot
