#pragma once
// Keeps the JSON documents a kelmotctl run gives, so that one test run after all the others
// can check every one of them against its schema file. Only while KELMOT_JSON_CAPTURE_DIR
// names a folder (ctest sets it on these tests): each document a run prints on standard
// output, and the file its --report option names when the run wrote it, becomes a file there
// named after the test that ran it. Runs of other programs are left alone.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelmot::e2e {

class JsonCapture {
public:
    /// Notes what `argv` is, and the --report file as it is before the run; call it before
    /// the program starts.
    JsonCapture(const std::vector<std::string>& argv, const std::string& workingDirectory) {
        const char* dir = std::getenv("KELMOT_JSON_CAPTURE_DIR");
        if (!dir || !*dir) return;
        std::size_t at = 0;
        while (at < argv.size() && std::filesystem::path(argv[at]).filename() != "kelmotctl")
            ++at;
        if (at == argv.size()) return;
        folder = dir;
        for (std::size_t i = at + 1; i < argv.size(); ++i) {
            if (argv[i] == "--") break;
            if (argv[i] == "--report" && i + 1 < argv.size())
                report = argv[i + 1];
            else if (argv[i].rfind("--report=", 0) == 0)
                report = argv[i].substr(9);
        }
        if (!report.empty() && report != "-" && !workingDirectory.empty() &&
            std::filesystem::path(report).is_relative())
            report = (std::filesystem::path(workingDirectory) / report).string();
        reportBefore = fileIdentity(report);
    }

    /// Keeps what the ended run gave: its standard output when it ended by itself and
    /// printed a JSON object, and its report when the run replaced or made the file.
    void keep(const std::string& out, bool exitedByItself) const {
        if (folder.empty()) return;
        if (exitedByItself && startsAnObject(out)) save("out", out);
        if (report.empty() || report == "-") return;
        const std::string after = fileIdentity(report);
        if (after.empty() || after == reportBefore) return;
        std::ifstream in(report, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (startsAnObject(text.str())) save("report", text.str());
    }

private:
    // Device, inode, size and change time: a report is written whole under a new name and
    // moved over the old one, so a run that wrote it leaves another identity behind.
    static std::string fileIdentity(const std::string& path) {
        struct stat st {};
        if (path.empty() || ::stat(path.c_str(), &st) != 0) return "";
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
               std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
    }

    static bool startsAnObject(const std::string& text) {
        const auto first = text.find_first_not_of(" \t\r\n");
        return first != std::string::npos && text[first] == '{';
    }

    void save(const char* what, const std::string& text) const {
        static std::atomic<int> runs{0};
        std::string test = "outside-a-test";
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
            test = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : test)
            if (c == '/') c = '_';
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        const std::string name = test + "-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(++runs) + "-" + what + ".json";
        std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << text;
    }

    std::string folder;
    std::string report;
    std::string reportBefore;
};

} // namespace kelmot::e2e
