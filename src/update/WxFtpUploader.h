#pragma once

#include <memory>
#include <string>

#include "update/ImageUploader.h"

namespace kelmot {

/// The image uploader over the GUI library's FTP client. Every socket it uses blocks and
/// is never watched by the GUI thread's event loop, so the update's worker thread may use
/// it; wxSocketBase::Initialize() must have run on the GUI thread first. It writes nothing
/// to the GUI library's log.
class WxFtpUploader : public ImageUploader {
public:
    WxFtpUploader();
    ~WxFtpUploader() override;
    WxFtpUploader(const WxFtpUploader&) = delete;
    WxFtpUploader& operator=(const WxFtpUploader&) = delete;

    std::string connectFailure() const override { return failure; }
    bool connect(const std::string& host, std::uint16_t port, const std::string& user,
                 const std::string& password) override;
    bool setBinary() override;
    bool upload(const std::string& remotePath, std::istream& content) override;
    bool remove(const std::string& remotePath) override;
    void close() override;

    /// Seconds any one socket wait may last before the session counts as lost.
    static constexpr int timeoutSeconds = 30;

private:
    class Session;
    std::unique_ptr<Session> ftp;
    std::string peer;
    std::string failure;
};

} // namespace kelmot
