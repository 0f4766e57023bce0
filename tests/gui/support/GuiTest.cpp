/*
 * Implements the shared test helpers: a log capture that routes every wx log line into a string
 * stream, event pumping with and without a condition, and a scratch folder that becomes the
 * working directory while it lives. The capture and the scratch folder each save what they replace
 * when constructed and put it back when destroyed.
 */
#include "support/GuiTest.h"

#include <wx/app.h>
#include <wx/utils.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kelmot::test {

LogCapture::LogCapture() {
    previous = wxLog::GetActiveTarget();
    // A wxLogChain makes itself the active target when it is built, which is why the previous
    // target is saved just before.
    chain = new wxLogChain(new wxLogStream(&out));
    chain->PassMessages(false); // captured lines need not fill the test's output
}

LogCapture::~LogCapture() {
    wxLog::FlushActive();
    // The chain must not take the window's targets down with it.
    chain->DetachOldLog();
    delete chain;
    // The chain was the active target, so the saved one has to be reinstalled explicitly once the
    // chain is deleted.
    wxLog::SetActiveTarget(previous);
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> result;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::size_t LogCapture::count(const std::string& piece) const {
    const std::string all = text();
    std::size_t n = 0;
    // Searching again from one past each hit counts overlapping matches, so "aa" is found twice in
    // "aaa".
    for (auto at = all.find(piece); at != std::string::npos; at = all.find(piece, at + 1))
        ++n;
    return n;
}

void pumpEvents() {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    // ProcessIdle returns true while handlers ask for more idle time, so the loop runs until every
    // deferred deletion is done.
    while (wxTheApp->ProcessIdle()) {
    }
}

// A condition that already holds returns at once without pumping; otherwise the loop pumps and
// sleeps 5 ms per round, and it does not run idle handlers.
bool pumpUntil(const std::function<bool()>& condition, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelmot-gui-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so on success the pattern holds the folder's unique
    // name.
    root = mkdtemp(pattern.data()) ? pattern : std::string();
    previous = std::filesystem::current_path().string();
    std::filesystem::current_path(root);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    // Owner rights are added back to the root so remove_all can clear it; every error here is
    // ignored.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root, ignored);
}

std::string ScratchDirectory::path(const std::string& name) const {
    // An empty name yields the root folder itself.
    return name.empty() ? root : (std::filesystem::path(root) / name).string();
}

std::string ScratchDirectory::read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ScratchDirectory::write(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
}

} // namespace kelmot::test
