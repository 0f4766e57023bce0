#pragma once
// A scratch directory removed with everything in it when the test ends.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace kelmot::test {

class TempDir {
public:
    TempDir() {
        // create_directory makes the name exclusively (false when it was taken), as mkdtemp
        // does, with no call that only POSIX has.
        std::random_device entropy;
        std::error_code failed;
        const auto base = std::filesystem::temp_directory_path(failed);
        for (int draw = 0; draw < 100 && root.empty() && !failed; ++draw) {
            const std::string name = "kelmot-test-" + std::to_string(entropy() % 1000000000u);
            const auto candidate = base / name;
            if (std::filesystem::create_directory(candidate, failed)) root = candidate.string();
        }
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path(const std::string& name = "") const {
        return name.empty() ? root : (std::filesystem::path(root) / name).string();
    }

    /// How many entries the directory holds.
    std::size_t fileCount() const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            (void)entry;
            ++count;
        }
        return count;
    }

    /// Writes the bytes to a file in the directory and returns its path.
    std::string write(const std::string& name, const std::string& content) const {
        std::string p = path(name);
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    std::string root;
};

} // namespace kelmot::test

using kelmot::test::TempDir;
