/*
 * Keeps a folder of per-gateway files, a history text and a status text, each named by the
 * gateway's MAC address with dashes. Writes replace a whole file through replaceFile. A file
 * holding a modem password is written with private access. readAll takes only names that parse
 * back to a MAC address in the one spelling fileName gives. It reads each such file up to
 * MaxFileSize, parses it with HistoryText and refuses a file whose device is another gateway.
 * unmask puts masked modem passwords back from a session before a history device is used.
 */
#include "fleet/HistoryFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/PrintableText.h"
#include "platform/RegularFile.h"
#include "platform/ReplaceFile.h"
#include "protocol/GatewayMessage.h"

namespace kelmot {
namespace {

constexpr const char* textSuffix = ".conf";
constexpr const char* statusSuffix = ".status";
// "00-90-E8-00-00-01": six pairs and five dashes.
constexpr std::size_t macNameLength = 17;

// Turns toString()'s colons into dashes; macOfFileName turns them back.
std::string dashed(const MacAddress& mac) {
    std::string name = mac.toString();
    std::replace(name.begin(), name.end(), ':', '-');
    return name;
}

// Falls back to the plain count of seconds when utcCalendar fails; for 0 it gives
// "1970-01-01T00:00:00Z", after the tm_year and tm_mon offsets are undone.
std::string isoTime(std::int64_t seconds) {
    std::tm parts{};
    if (!utcCalendar(static_cast<std::time_t>(seconds), parts)) return std::to_string(seconds);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// Gives "done", "skipped: note" or "failed 12 name: note: cause", leaving out an empty note or
// cause.
std::string sectionOutcome(const SectionReport& section) {
    switch (section.state) {
    case SectionState::Done:
        return "done";
    case SectionState::Skipped:
        return "skipped: " + section.note;
    case SectionState::Failed:
        break;
    }
    std::string text = "failed " + std::to_string(section.status) + " " +
                       statusName(static_cast<unsigned int>(section.status));
    for (const std::string* more : {&section.note, &section.cause})
        if (!more->empty()) text += ": " + *more;
    return text;
}

// An empty value gives "key =" with no trailing space; a value is escaped as the history text
// escapes it.
void statusLine(std::string& text, const std::string& key, const std::string& value) {
    text += key + (value.empty() ? " =" : " = ") + HistoryText::escapeValue(value) + "\n";
}

// True when any modem account holds a non-empty password; this decides whether the history file is
// written private.
bool holdsPassword(const Device& device) {
    const CGModemAccounts accounts = device.getModemAccounts();
    for (const auto& entry : accounts.accounts())
        if (!entry.second.modemPassword.empty()) return true;
    return false;
}

// The whole file when it is a regular file of at most `largest` bytes.
bool readWhole(const std::string& path, std::size_t largest, std::string& text,
               std::string& error) {
    std::int64_t size = 0;
    std::FILE* in = openRegularFile(path, &size);
    if (!in) {
        error = "cannot be opened";
        return false;
    }
    // Refused early on the size seen at opening, before any byte is read.
    if (size > static_cast<std::int64_t>(largest)) {
        std::fclose(in);
        error = "larger than " + std::to_string(largest) +
                " bytes, too large for the history text of one gateway";
        return false;
    }
    text.clear();
    char block[8192];
    std::size_t got = 0;
    // Read to the end rather than to the size opened with: a file that grew meanwhile is
    // still held to the limit.
    while (text.size() <= largest && (got = std::fread(block, 1, sizeof block, in)) > 0)
        text.append(block, got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        error = "cannot be read";
        return false;
    }
    if (text.size() > largest) {
        error = "larger than " + std::to_string(largest) +
                " bytes, too large for the history text of one gateway";
        return false;
    }
    return true;
}

} // namespace

std::string HistoryFolder::fileName(const MacAddress& mac) {
    return dashed(mac) + textSuffix;
}

std::string HistoryFolder::statusFileName(const MacAddress& mac) {
    return dashed(mac) + statusSuffix;
}

// Example: "00-90-E8-00-00-01.conf" is 17 plus 5 characters; the dashes at 2, 5, 8, 11 and 14
// become colons before parsing.
bool HistoryFolder::macOfFileName(const std::string& name, MacAddress& mac) {
    const std::string suffix = textSuffix;
    if (name.size() != macNameLength + suffix.size() ||
        name.compare(macNameLength, suffix.size(), suffix) != 0)
        return false;
    std::string text = name.substr(0, macNameLength);
    for (std::size_t at = 2; at < macNameLength; at += 3) {
        if (text[at] != '-') return false;
        text[at] = ':';
    }
    MacAddress read;
    // The one spelling fileName() gives, so one gateway never has two files.
    if (!read.fromString(text) || read.toString() != text || read.isZero()) return false;
    mac = read;
    return true;
}

// Lines come in a fixed order; note and cause appear only when non-empty, then one
// "status.<section>" line per section report.
std::string HistoryFolder::statusText(const GatewayReport& report, std::int64_t seconds) {
    std::string text;
    statusLine(text, "status.mac", report.mac.toString());
    statusLine(text, "status.address", report.address.toString());
    statusLine(text, "status.time", isoTime(seconds));
    statusLine(text, "status.result", std::to_string(report.status));
    statusLine(text, "status.resultText", statusName(static_cast<unsigned int>(report.status)));
    if (!report.note.empty()) statusLine(text, "status.note", report.note);
    if (!report.cause.empty()) statusLine(text, "status.cause", report.cause);
    for (const SectionReport& section : report.sections)
        statusLine(text, std::string("status.") + sectionName(section.section),
                   sectionOutcome(section));
    return text;
}

std::string HistoryFolder::pathOf(const std::string& name) const {
    return pathInFolder(folder, name);
}

// An existing folder is accepted as it is, and a missing one is created. Anything else at the
// path, such as a file, is refused.
bool HistoryFolder::prepare(std::string& error) const {
    const FileKind kind = fileKind(folder, true);
    if (kind == FileKind::Directory) return true;
    if (kind != FileKind::Missing) {
        error = "it is not a folder";
        return false;
    }
    if (makeFolder(folder, 0777)) return true;
    error = systemErrorText(errno);
    return false;
}

bool HistoryFolder::writeDevice(const Device& device, HistoryText::Secrets secrets,
                                std::string& error) const {
    // Private access only when secrets are kept and the device really holds a password; masked or
    // empty passwords are written shared.
    const bool secret = secrets == HistoryText::Secrets::Kept && holdsPassword(device);
    return replaceFile(pathOf(fileName(device.getMac())), HistoryText::write(device, secrets),
                       error, {}, secret ? ReplaceAccess::Private : ReplaceAccess::Shared);
}

bool HistoryFolder::writeStatus(const GatewayReport& report, std::int64_t seconds,
                                std::string& error) const {
    return replaceFile(pathOf(statusFileName(report.mac)), statusText(report, seconds), error, {},
                       ReplaceAccess::Shared);
}

// Names are sorted, so entries come back in ascending file-name order. The first file that cannot
// be read or parsed stops the whole read, with its printable path as the prefix of `error`.
bool HistoryFolder::readAll(std::vector<Entry>& entries, std::string& error) const {
    entries.clear();
    std::vector<std::string> listed;
    if (!listFolder(folder, listed)) {
        error = printableText(folder) + ": " + systemErrorText(errno);
        return false;
    }
    std::vector<std::string> names;
    for (const std::string& name : listed) {
        MacAddress mac;
        if (macOfFileName(name, mac)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = pathOf(name);
        const std::string where = printableText(path) + ": ";
        std::string text, why;
        if (!readWhole(path, MaxFileSize, text, why)) {
            error = where + why;
            return false;
        }
        Entry entry;
        entry.file = name;
        if (!HistoryText::read(text, entry.device, entry.masked, why)) {
            error = where + why;
            return false;
        }
        MacAddress named;
        // The name already passed macOfFileName in the listing filter, so `named` is filled here.
        macOfFileName(name, named);
        if (entry.device.getMac() != named) {
            error = where + "holds the gateway " + entry.device.getMac().toString() +
                    ", not the one its name gives";
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

// Each masked account number needs a non-empty password in the same account of the session's
// device with the same MAC address. The first account without one fails, naming `sessionName` in
// `problem`.
bool HistoryFolder::unmask(const Entry& entry, const KelmotSettings& session,
                           const std::string& sessionName, Device& device, std::string& problem) {
    device = entry.device;
    if (entry.masked.empty()) return true;
    Device old;
    const bool known = session.findDevice(device.getMac(), old);
    CGModemAccounts accounts = device.getModemAccounts();
    const CGModemAccounts oldAccounts = old.getModemAccounts();
    for (std::uint32_t number : entry.masked) {
        ModemAccount account;
        accounts.getAccount(number, account);
        const auto found = oldAccounts.accounts().find(number);
        if (!known || found == oldAccounts.accounts().end() ||
            found->second.modemPassword.empty()) {
            problem = "the modem password of account " + std::to_string(number) +
                      " is masked and " + sessionName +
                      " holds none to keep for it (export with --with-secrets to carry it)";
            return false;
        }
        account.modemPassword = found->second.modemPassword;
        accounts.setAccount(account);
    }
    device.setModemAccounts(accounts);
    return true;
}

} // namespace kelmot
