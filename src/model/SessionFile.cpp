#include "model/SessionFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "model/XmlReader.h"
#include "model/XmlWriter.h"
#include "platform/FileSystem.h"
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
    if (fileKind(path, false) == FileKind::SymbolicLink && !resolvePath(path, target)) {
        error =
            "it is a symbolic link to " +
            (errno == ENOENT ? std::string("a file that does not exist") : systemErrorText(errno));
        return false;
    }
    const char* kind = nullptr;
    switch (fileKind(target, true)) {
    case FileKind::Missing: // a new file
    case FileKind::Regular:
        return true;
    case FileKind::Directory:
        kind = "a directory";
        break;
    case FileKind::Fifo:
        kind = "a FIFO";
        break;
    case FileKind::Device:
        kind = "a device";
        break;
    default:
        kind = "not a regular file";
        break;
    }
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

std::string loadFailure(const std::string& path, const std::string& error) {
    return "session file " + path + ": " + (error.empty() ? "it could not be read" : error);
}

} // namespace kelmot::SessionFile
