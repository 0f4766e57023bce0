#pragma once
// A package file read once into memory, checked before any gateway sees it, so that every
// gateway of a roll-out receives the same bytes whatever happens to the file meanwhile.

#include <cstdint>
#include <string>
#include <utility>

#include "protocol/TransferStream.h"

namespace kelmot {

/// The name and bytes of one package to upload into a gateway's slot.
class PackageImage {
public:
    /// Largest package: what one upload's payload can carry.
    static constexpr std::int64_t LargestSize = TransferStream::LargestSize;

    PackageImage() = default;
    /// A package held by the caller already; `name` is what the gateway is told.
    PackageImage(std::string name, std::string bytes)
        : fileName(std::move(name)), content(std::move(bytes)) {}

    /// Reads the regular file at `path` (never waiting on a FIFO, never taking a directory
    /// or device) whole into `image`, named after its last path component. 0, or 16 with
    /// `error` saying why when it cannot be opened or read, is not a regular file or is
    /// larger than LargestSize; `image` is untouched then.
    static int read(const std::string& path, PackageImage& image, std::string& error);

    const std::string& name() const { return fileName; }
    const std::string& bytes() const { return content; }
    std::int64_t size() const { return static_cast<std::int64_t>(content.size()); }

private:
    std::string fileName;
    std::string content;
};

} // namespace kelmot
