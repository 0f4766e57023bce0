#include "app/LogFilePlace.h"

#include "platform/FileSystem.h"
#include "platform/RegularFile.h"
#include "platform/UserEnvironment.h"

namespace kelmot {
namespace {

constexpr unsigned privateFolder = 0700;

} // namespace

LogFilePlace::Opened LogFilePlace::open() {
    Opened log;
    log.file = openRegularFileToAppend(FileName);
    if (log.file) {
        // Shown in full, so the user can find it whichever folder the program started in.
        if (!resolvePath(FileName, log.path)) log.path = FileName;
        return log;
    }
    const std::string folder = userStateFolder();
    if (folder.empty() || !makeFolders(folder, privateFolder)) return log;
    const std::string path = pathInFolder(folder, FileName);
    log.file = openRegularFileToAppend(path);
    if (log.file) log.path = path;
    return log;
}

std::string LogFilePlace::describe(const std::string& path) {
    return path.empty() ? "Log file: none kept (the Status box only)" : "Log file: " + path;
}

} // namespace kelmot
