#pragma once
// A folder of history texts, one file per gateway named by its MAC address, and beside each
// a status file holding what changes on every run (when the gateway was reached, at which
// address, with which outcome), so a history that ignores "*.status" only ever sees the
// configuration change.
//
// Names: the MAC address with dashes for colons, upper-case hexadecimal, which every file
// system takes: "00-90-E8-00-00-01.conf" and "00-90-E8-00-00-01.status".

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fleet/FleetReport.h"
#include "fleet/HistoryText.h"
#include "model/Device.h"
#include "model/KelmotSettings.h"
#include "model/ValueTypes.h"

namespace kelmot {

class HistoryFolder {
public:
    /// One history text read from the folder.
    struct Entry {
        std::string file; ///< its name inside the folder
        Device device;
        /// Accounts whose password the text masks (HistoryText::read).
        std::set<std::uint32_t> masked;
    };

    /// Files larger than this are no history text of one gateway and are not read.
    static constexpr std::size_t MaxFileSize = 1024 * 1024;

    explicit HistoryFolder(std::string path) : folder(std::move(path)) {}

    /// "00-90-E8-00-00-01.conf".
    static std::string fileName(const MacAddress& mac);
    /// "00-90-E8-00-00-01.status".
    static std::string statusFileName(const MacAddress& mac);
    /// The MAC address a history text's file name stands for; false for any other name.
    static bool macOfFileName(const std::string& name, MacAddress& mac);

    /// The text of a status file for a gateway's report at `seconds` since 1970 (UTC).
    static std::string statusText(const GatewayReport& report, std::int64_t seconds);

    /// Makes the folder when it is missing (its parent must exist); false with the reason.
    bool prepare(std::string& error) const;

    /// Writes the device's history text through the one file writer. A text that holds a
    /// modem password in clear is made readable by its owner only.
    bool writeDevice(const Device& device, HistoryText::Secrets secrets, std::string& error) const;

    /// Writes the status file of a gateway whose MAC address the report names.
    bool writeStatus(const GatewayReport& report, std::int64_t seconds, std::string& error) const;

    /// Reads every history text of the folder (the files fileName() would name; others are
    /// left alone), ascending by name. False with `error` naming the file (and the line) of
    /// the first that cannot be read, or when the file's name and its device.mac disagree.
    bool readAll(std::vector<Entry>& entries, std::string& error) const;

    /// The entry's device, its masked passwords taken from the same accounts of the device
    /// `session` (named `sessionName` in the problem) holds: the history says a password was
    /// set, not what it is. False, with the problem, when the session holds none to keep for
    /// one, so a password is never lost without a word.
    static bool unmask(const Entry& entry, const KelmotSettings& session,
                       const std::string& sessionName, Device& device, std::string& problem);

    /// The path of a file inside the folder.
    std::string pathOf(const std::string& name) const;
    const std::string& path() const { return folder; }

private:
    std::string folder;
};

} // namespace kelmot
