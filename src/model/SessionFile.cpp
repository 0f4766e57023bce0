/*
 * Handles session files as a whole. render turns a session into XML text. save passes that text to
 * replaceFile with private access and relays its stages to an optional test hook. load reads a
 * file into a session through XmlReader.
 */
#include "model/SessionFile.h"

#include <sstream>

#include "model/XmlReader.h"
#include "model/XmlWriter.h"
#include "platform/ReplaceFile.h"

namespace kelmot::SessionFile {
namespace {

SaveHook saveHook = nullptr;

void reach(SaveStage stage, const std::string& temporary) {
    if (saveHook) saveHook(stage, temporary);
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

bool save(const KelmotSettings& session, const std::string& path, std::string& error) {
    // A session holds modem passwords: the file is made user-only whatever it was.
    return replaceFile(
        path, render(session), error,
        [](ReplaceStage stage, const std::string& temporary) {
            // Every replace stage other than HalfWritten reaches the hook as TemporaryComplete.
            reach(stage == ReplaceStage::HalfWritten ? SaveStage::HalfWritten
                                                     : SaveStage::TemporaryComplete,
                  temporary);
        },
        ReplaceAccess::Private);
}

bool load(const std::string& path, KelmotSettings& session) {
    return XmlReader::readFile(path, session);
}

bool load(const std::string& path, KelmotSettings& session, std::string& error) {
    const bool ok = XmlReader::readFile(path, session);
    // The error is emptied on success, so a message from an earlier call never remains.
    error = ok ? std::string() : XmlReader::lastError();
    return ok;
}

std::string loadFailure(const std::string& path, const std::string& error) {
    // Example: an empty error for "a.xml" gives "session file a.xml: it could not be read".
    return "session file " + path + ": " + (error.empty() ? "it could not be read" : error);
}

} // namespace kelmot::SessionFile
