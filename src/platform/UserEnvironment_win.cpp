/*
 * Reads the program's arguments and its per-user state folder through the wide Win32 calls,
 * turning each into UTF-8 with narrow.
 */
#include "platform/UserEnvironment.h"

#include "platform/WidePath_win.h"
#include "platform/Windows_win.h"

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

namespace kelmot {

std::vector<std::string> programArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide) {
        for (int n = 0; n < count; ++n)
            arguments.push_back(narrow(wide[n]));
        ::LocalFree(wide);
        return arguments;
    }
    for (int n = 0; n < argc && argv[n]; ++n)
        arguments.emplace_back(argv[n]);
    return arguments;
}

std::string userStateFolder() {
    wchar_t* folder = nullptr;
    std::string path;
    // The folder string is freed after either outcome; on failure it may be null.
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder)))
        path = narrow(folder);
    ::CoTaskMemFree(folder);
    // An empty path stays empty rather than becoming the relative name \Kelmot.
    return path.empty() ? path : path + "\\Kelmot";
}

} // namespace kelmot
