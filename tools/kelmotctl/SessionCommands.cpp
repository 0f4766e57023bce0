#include "SessionCommands.h"

#include <cstdio>
#include <iostream>
#include <sstream>

#include "ExitStatus.h"
#include "Usage.h"
#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "platform/PrintableText.h"

namespace kelmotctl {
namespace {

void cannotRead(const std::string& path, const std::string& error) {
    std::fprintf(stderr, "kelmotctl: cannot read %s\n",
                 kelmot::SessionFile::loadFailure(kelmot::printableText(path), error).c_str());
}

int show(const std::string& path) {
    kelmot::KelmotSettings session;
    std::string error;
    if (!kelmot::SessionFile::load(path, session, error)) {
        cannotRead(path, error);
        return kSessionFileExit;
    }
    // A session read with another encoding may hold C1 controls and other bytes a terminal
    // would act on; they are shown escaped, the lines kept.
    std::ostringstream text;
    text << session;
    std::cout << kelmot::printableLines(text.str());
    std::cout.flush();
    return std::cout ? kSuccessExit : kOutputExit;
}

int rewrite(const std::string& in, const std::string& out) {
    kelmot::KelmotSettings session;
    std::string error;
    if (!kelmot::SessionFile::load(in, session, error)) {
        cannotRead(in, error);
        return kSessionFileExit;
    }
    if (!kelmot::SessionFile::save(session, out, error)) {
        std::fprintf(stderr, "kelmotctl: cannot write %s: %s\n", out.c_str(), error.c_str());
        return kSessionFileExit;
    }
    return kSuccessExit;
}

} // namespace

int runSessionCommand(const Invocation& call) {
    const std::vector<std::string>& args = call.words;
    if (args.size() == 2 && args[0] == "show") return show(args[1]);
    if (args.size() == 3 && args[0] == "rewrite") return rewrite(args[1], args[2]);
    return usageError("session takes 'show FILE' or 'rewrite IN OUT'");
}

} // namespace kelmotctl
