#include "model/SessionFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/XmlReader.h"
#include "model/XmlWriter.h"
#include "platform/ReplaceFile.h"

namespace kelmot::SessionFile {
namespace {

SaveHook saveHook = nullptr;

void reach(SaveStage stage, const std::string& temporary) {
    if (saveHook) saveHook(stage, temporary);
}

// Where a save of `path` must land: the file a symbolic link names (so the link stays a
// link, as editors keep it), and only a regular file or a name not yet taken. False with
// the reason in `error` otherwise; nothing is written then.
bool saveTarget(const std::string& path, std::string& target, std::string& error) {
    target = path;
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) {
            error =
                "it is a symbolic link to " +
                std::string(errno == ENOENT ? "a file that does not exist" : std::strerror(errno));
            return false;
        }
        target = resolved;
        std::free(resolved);
    }
    if (::stat(target.c_str(), &info) != 0) return true; // a new file
    if (S_ISREG(info.st_mode)) return true;
    const char* kind = S_ISDIR(info.st_mode)                            ? "a directory"
                       : S_ISFIFO(info.st_mode)                         ? "a FIFO"
                       : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                                                                        : "not a regular file";
    error = std::string("it is ") + kind + ", not a session file";
    return false;
}

} // namespace

void setSaveHook(SaveHook hook) {
    saveHook = hook;
}

std::string render(const KelmotSettings& session) {
    std::ostringstream out;
    XmlWriter writer(out, true, 4);
    writer << session;
    return out.str();
}

bool save(const KelmotSettings& session, const std::string& given, std::string& error) {
    std::string path;
    if (!saveTarget(given, path, error)) return false;
    return replaceFile(path, render(session), error,
                       [](ReplaceStage stage, const std::string& temporary) {
                           reach(stage == ReplaceStage::HalfWritten ? SaveStage::HalfWritten
                                                                    : SaveStage::TemporaryComplete,
                                 temporary);
                       });
}

bool load(const std::string& path, KelmotSettings& session) {
    return XmlReader::readFile(path, session);
}

bool load(const std::string& path, KelmotSettings& session, std::string& error) {
    const bool ok = XmlReader::readFile(path, session);
    error = ok ? std::string() : XmlReader::lastError();
    return ok;
}

} // namespace kelmot::SessionFile
