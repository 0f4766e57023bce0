/*
 * Carries out the session subcommands: show prints a session file escaped for the terminal,
 * rewrite loads one file and saves it to another, export writes one history text per device into a
 * folder, and import merges a folder's history texts into a session file. runSessionCommand picks
 * the subcommand from the count and first of the positional words. Each helper reads through
 * SessionFile or HistoryFolder, reports its failure on standard error and returns kSessionFileExit
 * for any file failure.
 */
#include "SessionCommands.h"

#include <cstdio>
#include <iostream>
#include <set>
#include <sstream>

#include "ExitStatus.h"
#include "Usage.h"
#include "fleet/HistoryFolder.h"
#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "platform/FileSystem.h"
#include "platform/PrintableText.h"

namespace kelmotctl {
namespace {

void cannotRead(const std::string& path, const std::string& error) {
    // The path is escaped before loadFailure builds the message, so a name holding control bytes
    // cannot act on the terminal.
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
    // The flush comes first so a write error shows in the stream state; a failed standard output
    // gives kOutputExit rather than success.
    return std::cout ? kSuccessExit : kOutputExit;
}

int rewrite(const std::string& in, const std::string& out) {
    kelmot::KelmotSettings session;
    std::string error;
    if (!kelmot::SessionFile::load(in, session, error)) {
        cannotRead(in, error);
        return kSessionFileExit;
    }
    // Save is reached only after a good load, so an unreadable IN never touches OUT.
    if (!kelmot::SessionFile::save(session, out, error)) {
        std::fprintf(stderr, "kelmotctl: cannot write %s: %s\n", out.c_str(), error.c_str());
        return kSessionFileExit;
    }
    return kSuccessExit;
}

// One history text per device of SESSION in DIR; other files of DIR stay as they are.
int exportHistory(const Invocation& call, const std::string& in, const std::string& dir) {
    kelmot::KelmotSettings session;
    std::string error;
    if (!kelmot::SessionFile::load(in, session, error)) {
        cannotRead(in, error);
        return kSessionFileExit;
    }
    const kelmot::HistoryFolder folder(dir);
    // The folder is prepared once, before any device is written, so a folder that cannot take
    // files fails before the first text.
    if (!folder.prepare(error)) {
        std::fprintf(stderr, "kelmotctl: cannot write into %s: %s\n",
                     kelmot::printableText(dir).c_str(), error.c_str());
        return kSessionFileExit;
    }
    // Without --with-secrets the modem passwords are masked in every text written.
    const auto secrets = call.withSecrets ? kelmot::HistoryText::Secrets::Kept
                                          : kelmot::HistoryText::Secrets::Masked;
    for (const kelmot::MacAddress& mac : session.macList()) {
        kelmot::Device device;
        session.findDevice(mac, device);
        if (!folder.writeDevice(device, secrets, error)) {
            std::fprintf(
                stderr, "kelmotctl: cannot write %s: %s\n",
                kelmot::printableText(folder.pathOf(kelmot::HistoryFolder::fileName(mac))).c_str(),
                error.c_str());
            // The first device that cannot be written ends the export; texts already written stay
            // in the folder.
            return kSessionFileExit;
        }
    }
    return kSuccessExit;
}

// The devices of DIR's history texts into SESSION: a new session, or an existing one whose
// devices of the same MAC addresses are replaced and whose others are kept.
int importHistory(const std::string& dir, const std::string& out) {
    std::vector<kelmot::HistoryFolder::Entry> entries;
    std::string error;
    const kelmot::HistoryFolder folder(dir);
    if (!folder.readAll(entries, error)) {
        std::fprintf(stderr, "kelmotctl: cannot import %s\n", error.c_str());
        return kSessionFileExit;
    }
    // An empty folder ends the command before OUT is read or saved.
    if (entries.empty()) {
        std::fprintf(stderr,
                     "kelmotctl: %s holds no history text (files named like "
                     "00-90-E8-00-00-01.conf); %s is left as it was\n",
                     kelmot::printableText(dir).c_str(), kelmot::printableText(out).c_str());
        return kSessionFileExit;
    }
    kelmot::KelmotSettings session;
    // A missing OUT starts an empty session; any other OUT must load, so an unreadable session is
    // never replaced by the imported devices alone.
    if (kelmot::fileKind(out, true) != kelmot::FileKind::Missing &&
        !kelmot::SessionFile::load(out, session, error)) {
        cannotRead(out, error);
        return kSessionFileExit;
    }
    // before is taken ahead of any store: unmask is handed the session as loaded, and kept starts
    // as every MAC it already held.
    const kelmot::KelmotSettings before = session;
    std::set<kelmot::MacAddress> kept;
    for (const kelmot::MacAddress& mac : before.macList())
        kept.insert(mac);
    for (const kelmot::HistoryFolder::Entry& entry : entries) {
        kelmot::Device device;
        std::string problem;
        if (!kelmot::HistoryFolder::unmask(entry, before, kelmot::printableText(out), device,
                                           problem) ||
            !session.storeDevice(device)) {
            // storeDevice gives no reason, so an empty problem gets this one.
            if (problem.empty()) problem = "its device is no DA7110 gateway";
            std::fprintf(stderr, "kelmotctl: cannot import %s: %s; %s is left as it was\n",
                         kelmot::printableText(folder.pathOf(entry.file)).c_str(), problem.c_str(),
                         kelmot::printableText(out).c_str());
            // Any failed entry ends the import before the save, so OUT stays as it was even when
            // earlier entries were already stored in memory.
            return kSessionFileExit;
        }
        // Each imported MAC leaves kept; for a session holding A and B and a folder with A's text,
        // only B remains and is named below.
        kept.erase(device.getMac());
    }
    if (!kelmot::SessionFile::save(session, out, error)) {
        std::fprintf(stderr, "kelmotctl: cannot write %s: %s\n", kelmot::printableText(out).c_str(),
                     error.c_str());
        return kSessionFileExit;
    }
    if (!kept.empty()) {
        std::string macs;
        for (const kelmot::MacAddress& mac : kept)
            macs += (macs.empty() ? "" : ", ") + mac.toString();
        std::fprintf(
            stderr, "kelmotctl: %s keeps its devices that %s holds no history text for: %s\n",
            kelmot::printableText(out).c_str(), kelmot::printableText(dir).c_str(), macs.c_str());
    }
    return kSuccessExit;
}

} // namespace

int runSessionCommand(const Invocation& call) {
    const std::vector<std::string>& args = call.words;
    const bool exporting = args.size() == 3 && args[0] == "export";
    // --with-secrets with anything but a well-formed export is a usage error, checked before any
    // subcommand runs.
    if (call.withSecrets && !exporting)
        return usageError("--with-secrets goes with session export");
    if (args.size() == 2 && args[0] == "show") return show(args[1]);
    if (args.size() == 3 && args[0] == "rewrite") return rewrite(args[1], args[2]);
    if (exporting) return exportHistory(call, args[1], args[2]);
    if (args.size() == 3 && args[0] == "import") return importHistory(args[1], args[2]);
    // Any other word falls here, and so does a known subcommand with the wrong number of words.
    return usageError("session takes 'show FILE', 'rewrite IN OUT', 'export SESSION DIR' or "
                      "'import DIR SESSION'");
}

} // namespace kelmotctl
