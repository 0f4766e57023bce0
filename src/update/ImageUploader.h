#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace kelmot {

/// The FTP client that carries images to the gateway's RAM disk; one session at a time.
/// The update dialog provides it with the GUI library's FTP client.
class ImageUploader {
public:
    virtual ~ImageUploader() = default;
    /// Connects to `host` (dotted quad) on `port` and logs in; false when either fails, with
    /// no session left open.
    virtual bool connect(const std::string& host, std::uint16_t port, const std::string& user,
                         const std::string& password) = 0;
    /// Why the last connect failed, for the person at the PC: whether the server did not
    /// answer or refused the login (never the password); empty when unknown.
    virtual std::string connectFailure() const { return std::string(); }
    /// Switches the session to binary transfers; false when the server refuses.
    virtual bool setBinary() = 0;
    /// Stores all that `content` holds as `remotePath`; false when the upload could not be
    /// opened or was not completed and confirmed by the server.
    virtual bool upload(const std::string& remotePath, std::istream& content) = 0;
    /// Deletes `remotePath`; false when the server refuses.
    virtual bool remove(const std::string& remotePath) = 0;
    /// Ends the session; harmless when none is open.
    virtual void close() = 0;
};

} // namespace kelmot
