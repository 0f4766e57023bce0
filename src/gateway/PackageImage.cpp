#include "gateway/PackageImage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/RegularFile.h"
#include "protocol/GatewayMessage.h"

namespace kelmot {
namespace {

std::string reason(int error) {
    if (error == EINVAL) return "it is not a regular file";
    return systemErrorText(error);
}

} // namespace

int PackageImage::read(const std::string& path, PackageImage& image, std::string& error) {
    const std::string name = fileNameOf(path);
    if (path.empty() || name.empty()) {
        error = "no package file named";
        return GwStatus::SourceAccessFailed;
    }
    std::int64_t size = 0;
    std::FILE* file = openRegularFile(path, &size);
    if (!file) {
        error = "cannot read " + path + ": " + reason(errno);
        return GwStatus::SourceAccessFailed;
    }
    // The size is checked before a byte is read: an oversized file must not be loaded
    // into memory only to be refused.
    if (size > LargestSize) {
        std::fclose(file);
        error = path + " is larger than a gateway package may be (" + std::to_string(LargestSize) +
                " bytes)";
        return GwStatus::SourceAccessFailed;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    // A file that grew while being read is taken at the size it had when opened; one that
    // shrank would send a package nobody wrote.
    const bool readFailed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (readFailed || got != bytes.size()) {
        error = "cannot read " + path + ": " +
                (readFailed ? reason(readError) : std::string("it became shorter"));
        return GwStatus::SourceAccessFailed;
    }
    image = PackageImage(name, std::move(bytes));
    return GwStatus::NoError;
}

} // namespace kelmot
