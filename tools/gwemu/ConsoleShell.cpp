/*
 * Emulates a gateway's serial shell: bytes from the host arrive through receive, are echoed and
 * gathered into a line, and a finished line is matched against a fixed set of commands whose
 * answers go back through host.send. The mode steers every byte: Prompt edits the line, Question
 * takes the y/n answer before a flash, Busy queues typeahead until finish() prints the prompt and
 * replays it, and Booting drops input. Slow commands (flashing, tar, reboot) run as chains of
 * host.later callbacks that end in finish(). Files the commands name are looked up, and the RAM
 * disk is emptied, only through the ConfinedFolder root.
 */
#include "ConsoleShell.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "Report.h"

namespace gwemu {
namespace {

// Characters beyond MaxLine are neither kept nor echoed; bytes typed while Busy beyond
// MaxTypeahead are dropped.
constexpr std::size_t MaxLine = 1024;
constexpr std::size_t MaxTypeahead = 4096;

// Splits on any whitespace; quotes are not honoured.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Boot messages with their times in seconds after the reboot; none holds "#", which a
// waiting updater takes for the prompt.
struct BootLine {
    double at;
    std::string text;
};

// Each time is measured from the moment boot() schedules the lines; the last entry is the one that
// ends the boot.
std::vector<BootLine> bootLines(const std::string& kernel) {
    return {
        {1.0, "\r\nU-Boot 1.1.6 (DA7110 board)\r\nDRAM:  64 MB\r\nFlash: 16 MB\r\n"},
        {2.5, "Hit any key to stop autoboot:  0\r\nLoading kernel from flash... done\r\n"},
        {4.0, "Uncompressing Linux... done, booting the kernel.\r\n"},
        {4.5, "Linux version " + kernel + " (builder@kelmot) (gcc version 4.3.2)\r\n"},
        {5.0, "CPU: ARM926EJ-S [41069265] revision 5 (ARMv5TEJ)\r\n"},
        {6.0, "Memory: 64MB = 64MB total\r\neth0: link up, 100Mbps, full-duplex\r\n"},
        {8.0, "Freeing init memory: 128K\r\nStarting system logger: done\r\n"},
        {10.0, "Starting network: done\r\nStarting application manager: done\r\n"},
        {12.0, "\r\nDA7110 gateway console\r\n"},
    };
}

} // namespace

ConsoleShell::ConsoleShell(ConsoleHost& host, ConsoleIdentity identity)
    : host(host), identity(std::move(identity)) {}

// Goes straight to the prompt state without the boot lines and without sending a prompt.
void ConsoleShell::powerOn() {
    mode = Mode::Prompt;
    cwd = "/";
}

void ConsoleShell::receive(const std::string& bytes) {
    for (char c : bytes)
        takeChar(c);
}

void ConsoleShell::takeChar(char c) {
    if (mode == Mode::Booting) return;
    if (mode == Mode::Busy) {
        // Typed ahead while a command runs: the shell reads (and echoes) it afterwards.
        if (typeahead.size() < MaxTypeahead) typeahead.push_back(c);
        return;
    }
    // A CR followed by LF counts as one Enter: the LF is dropped, while a lone CR or a lone LF
    // each end the line.
    bool crLf = lastWasCr && c == '\n';
    lastWasCr = c == '\r';
    if (crLf) return;
    if (c == '\r' || c == '\n') {
        host.send("\r\n");
        // The line is taken out and cleared before the command runs, because finish() may replay
        // typeahead into takeChar, which must start on an empty line.
        std::string entered = std::move(line);
        line.clear();
        if (mode == Mode::Question)
            answerFlash(trimmed(entered));
        else
            runLine(entered);
        return;
    }
    // DEL or backspace removes one character and erases it on screen with back, blank, back; on an
    // empty line nothing is sent.
    if (c == 0x7F || c == '\b') {
        if (!line.empty()) {
            line.pop_back();
            host.send("\b \b");
        }
        return;
    }
    if (c == 0x03) {
        host.send("^C\r\n");
        line.clear();
        // At the flash question, Ctrl-C aborts the flash as a "n" would; otherwise it just gives a
        // new prompt.
        if (mode == Mode::Question) {
            mode = Mode::Busy;
            finish("Aborted.\r\n");
        } else {
            prompt();
        }
        return;
    }
    if (line.size() < MaxLine) {
        line.push_back(c);
        host.send(std::string(1, c));
    }
}

void ConsoleShell::prompt() {
    host.send("# ");
}

// The prompt is sent before the mode returns to Prompt. The typeahead is moved out before its
// replay, so a replayed command that turns Busy again queues further bytes in a fresh buffer
// rather than the one being read.
void ConsoleShell::finish(const std::string& output) {
    host.send(output);
    prompt();
    mode = Mode::Prompt;
    std::string pending = std::move(typeahead);
    typeahead.clear();
    for (char c : pending)
        takeChar(c);
}

void ConsoleShell::runLine(const std::string& entered) {
    std::string command = trimmed(entered);
    // A blank line re-prompts without entering Busy.
    if (command.empty()) {
        prompt();
        return;
    }
    host.note("console command \"" + command + "\"");
    mode = Mode::Busy;
    runCommand(command);
}

void ConsoleShell::runCommand(const std::string& command) {
    std::vector<std::string> args = words(command);
    // A trailing "&" marks a background job: the counter gives the line "[n] pid" with pid 300 +
    // 17n, so the first job prints "[1] 317". Only dhcpcd, downramdisk, mount and a successful
    // inetd print it; a lone "&" just finishes.
    bool background = !args.empty() && args.back() == "&";
    if (background) args.pop_back();
    if (args.empty()) return finish();
    const std::string& name = args[0];
    std::string job;
    if (background) {
        ++jobs;
        job = "[" + std::to_string(jobs) + "] " + std::to_string(300 + 17 * jobs) + "\r\n";
    }
    std::string arg1 = args.size() > 1 ? args[1] : "";

    if (name == "kversion") return finish("Kernel version: " + identity.kernelVersion + "\r\n");
    if (name == "fsversion") {
        if (identity.rootVersion.empty()) return finish("-sh: fsversion: not found\r\n");
        return finish("Root filesystem version: " + identity.rootVersion + "\r\n");
    }
    if (name == "cat") {
        if (arg1 == "/etc/version") return finish(identity.userVersion + "\r\n");
        return finish("cat: " + arg1 + ": No such file or directory\r\n");
    }
    if (name == "dhcpcd") return finish(job);
    if (name == "ifconfig") {
        if (!arg1.empty() && arg1 != "eth0")
            return finish("ifconfig: " + arg1 +
                          ": error fetching interface information: Device not found\r\n");
        return finish("eth0      Link encap:Ethernet  HWaddr " + identity.mac +
                      "  \r\n          inet addr:" + identity.address +
                      "  Bcast:127.255.255.255  Mask:255.0.0.0\r\n"
                      "          UP BROADCAST RUNNING MULTICAST  MTU:1500  Metric:1\r\n"
                      "          RX packets:1024 errors:0 dropped:0 overruns:0 frame:0\r\n"
                      "          TX packets:768 errors:0 dropped:0 overruns:0 carrier:0\r\n");
    }
    if (name == "downramdisk" || name == "mount") {
        clearRamdisk();
        return finish(job);
    }
    if (name == "inetd") {
        std::string error = host.startFtp();
        return finish(error.empty() ? job : "inetd: " + error + "\r\n");
    }
    if (name == "upkernel" || name == "bf") return askFlash(name, arg1);
    if (name == "tar") {
        if (args.size() == 3 && args[1] == "-xf") return extract(args[2]);
        return finish("tar: usage: tar -xf FILE\r\n");
    }
    if (name == "cd") {
        // Only the fixed top-level folders are accepted, so "cd ramdisk" from "/" works but "cd
        // /ramdisk/x" fails.
        std::string target = resolve(arg1.empty() ? "/" : arg1);
        static const char* const known[] = {"/",     "/bin",     "/dev",  "/etc",  "/lib",
                                            "/proc", "/ramdisk", "/root", "/sbin", "/sys",
                                            "/tmp",  "/usr",     "/var"};
        if (std::find(std::begin(known), std::end(known), target) == std::end(known))
            return finish("-sh: cd: can't cd to " + arg1 + "\r\n");
        cwd = target;
        return finish();
    }
    if (name == "ls") return finish(listDirectory(resolve(arg1.empty() ? "." : arg1)));
    if (name == "date") {
        if (args.size() > 1) return setDate(args[1]);
        char text[64];
        std::time_t now = std::time(nullptr);
        std::strftime(text, sizeof text, "%a %b %e %H:%M:%S UTC %Y", std::gmtime(&now));
        return finish(std::string(text) + "\r\n");
    }
    if (name == "hwclock") return finish();
    // Prints the raw command after the word "echo", with its spacing as typed.
    if (name == "echo") return finish(command.substr(command.find("echo") + 4) + "\r\n");
    if (name == "stdef") return boot("Restoring default settings: done\r\n");
    if (name == "/bin/reboot" || name == "reboot") return boot("");
    if (name == "help")
        return finish("Commands: kversion fsversion cat dhcpcd ifconfig downramdisk mount inetd "
                      "upkernel bf tar cd ls date hwclock stdef reboot\r\n");
    finish("-sh: " + name + ": not found\r\n");
}

// The file must be a regular file under the root before the question is asked; tool and path are
// kept for answerFlash, and Question mode sends the next line there.
void ConsoleShell::askFlash(const std::string& tool, const std::string& path) {
    if (path.empty()) return finish("Usage: " + tool + " FILE\r\n");
    long long size = 0;
    if (!regularFileSize(resolve(path), size))
        return finish(tool + ": " + path + ": No such file or directory\r\n");
    flashTool = tool;
    flashPath = path;
    host.send("Image " + path + ": " + std::to_string(size) + " bytes\r\nWrite " +
              (tool == "bf" ? "user image" : "image") + " to flash? (y/n) ");
    mode = Mode::Question;
}

void ConsoleShell::answerFlash(const std::string& answer) {
    mode = Mode::Busy;
    // Anything but "y" or "Y" aborts. Otherwise erase takes 2 s, write 5 s and verify 1 s, 8 s in
    // all, then either the prompt or, 3 s later, a reboot; the callbacks capture `this`, so the
    // shell must outlive them.
    if (answer != "y" && answer != "Y") return finish("Aborted.\r\n");
    host.send("Erasing flash: ");
    host.later(2.0, [this] {
        host.send("done\r\nWriting flash: ");
        host.later(5.0, [this] {
            host.send("done\r\nVerifying: ");
            host.later(1.0, [this] {
                host.note("console " + flashTool + " wrote " + flashPath + " to flash");
                if (!restartsAfterFlash()) {
                    finish("done\r\nOK. Please reboot the gateway to start the new image.\r\n");
                    return;
                }
                // A V3 gateway starts its new kernel by itself, after a moment in which the
                // updater removes the image from the RAM disk.
                host.send("done\r\nOK. Please wait: the gateway restarts with the new kernel.\r\n");
                host.later(3.0, [this] { boot(""); });
            });
        });
    });
}

bool ConsoleShell::restartsAfterFlash() const {
    auto dot = flashPath.rfind('.');
    bool kernelImage = dot != std::string::npos && flashPath.substr(dot) == ".bin";
    // True only for upkernel with a path ending in ".bin" on a gateway that has a root version:
    // "upkernel /ramdisk/k.bin" restarts, "bf /ramdisk/k.bin" does not.
    return flashTool == "upkernel" && kernelImage && !identity.rootVersion.empty();
}

void ConsoleShell::extract(const std::string& path) {
    long long size = 0;
    if (!regularFileSize(resolve(path), size))
        return finish("tar: " + path +
                      ": Cannot open: No such file or directory\r\n"
                      "tar: Error is not recoverable: exiting now\r\n");
    // After 3 s the unpacking is only noted before the prompt returns.
    host.later(3.0, [this, path] {
        host.note("console tar unpacked " + path);
        finish();
    });
}

void ConsoleShell::setDate(const std::string& stamp) {
    // Busybox form MMDDhhmm[[CC]YY][.ss]; the updater's "%C%Y" puts the century before a
    // four-digit year, so a 14-digit stamp takes its last four digits as the year.
    std::string digits = stamp.substr(0, stamp.find('.'));
    std::string seconds =
        stamp.find('.') == std::string::npos ? "0" : stamp.substr(stamp.find('.') + 1);
    bool numeric = !digits.empty() && !seconds.empty() && seconds.size() <= 2 &&
                   std::all_of(digits.begin(), digits.end(), ::isdigit) &&
                   std::all_of(seconds.begin(), seconds.end(), ::isdigit);
    // Eight digits give MMDDhhmm in year 2000, ten add YY (2000 + YY), twelve or fourteen take the
    // year from the last four digits: "01020304202024" is 2 January 03:04 in 2024.
    std::size_t n = digits.size();
    if (!numeric || (n != 8 && n != 10 && n != 12 && n != 14))
        return finish("date: invalid date '" + stamp + "'\r\n");
    std::tm when{};
    when.tm_mon = std::stoi(digits.substr(0, 2)) - 1;
    when.tm_mday = std::stoi(digits.substr(2, 2));
    when.tm_hour = std::stoi(digits.substr(4, 2));
    when.tm_min = std::stoi(digits.substr(6, 2));
    when.tm_sec = std::stoi(seconds);
    int year = 2000;
    if (n == 10) year = 2000 + std::stoi(digits.substr(8, 2));
    if (n >= 12) year = std::stoi(digits.substr(n - 4, 4));
    when.tm_year = year - 1900;
    // Each field is checked only against its own range, not against the month's length.
    if (when.tm_mon < 0 || when.tm_mon > 11 || when.tm_mday < 1 || when.tm_mday > 31 ||
        when.tm_hour > 23 || when.tm_min > 59 || when.tm_sec > 60)
        return finish("date: invalid date '" + stamp + "'\r\n");
    std::time_t seconds1970 = ::timegm(&when);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S UTC %Y", std::gmtime(&seconds1970));
    host.note(std::string("console date set to ") + text);
    finish(std::string(text) + "\r\n");
}

void ConsoleShell::boot(const std::string& preface) {
    // Booting drops every keystroke; the line and typeahead are cleared so nothing typed before
    // the reboot survives it.
    mode = Mode::Booting;
    line.clear();
    typeahead.clear();
    host.stopFtp();
    host.note("console rebooting");
    host.send(preface + "The system is going down NOW!\r\nSent SIGTERM to all processes\r\n"
                        "Requesting system reboot\r\n");
    // The lines are shared with every callback because they run after this call has returned; each
    // is scheduled at its own offset, and only the last (12 s) clears the RAM disk, resets the
    // folder, tells the host and shows the prompt.
    auto lines = std::make_shared<std::vector<BootLine>>(bootLines(identity.kernelVersion));
    for (std::size_t i = 0; i < lines->size(); ++i) {
        bool last = i + 1 == lines->size();
        host.later((*lines)[i].at, [this, lines, i, last] {
            host.send((*lines)[i].text);
            if (!last) return;
            clearRamdisk();
            cwd = "/";
            host.rebooted();
            host.note("console booted");
            finish();
        });
    }
}

// "/" has a fixed listing and "/ramdisk" lists the real folder's names joined by two spaces; any
// other path lists nothing.
std::string ConsoleShell::listDirectory(const std::string& path) const {
    if (path == "/")
        return "bin      dev      etc      lib      proc     ramdisk  root     sbin     sys      "
               "tmp      usr      var\r\n";
    if (path != "/ramdisk") return "";
    ConfinedFolder ramdisk;
    std::string error;
    if (!identity.root || !identity.root->folder("ramdisk", false, ramdisk, error)) {
        host.note("console refused: " + error);
        return "";
    }
    std::string out;
    for (const auto& name : ramdisk.names())
        out += (out.empty() ? "" : "  ") + name;
    return out.empty() ? "" : out + "\r\n";
}

std::string ConsoleShell::resolve(const std::string& path) const {
    // A relative path is joined to `cwd`; "." is dropped and ".." removes a part but never goes
    // above "/": from "/ramdisk", "../etc/./x" gives "/etc/x".
    std::string full = path.rfind('/', 0) == 0 ? path : cwd + "/" + path;
    std::vector<std::string> parts;
    std::istringstream in(full);
    for (std::string part; std::getline(in, part, '/');) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const auto& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

bool ConsoleShell::regularFileSize(const std::string& gatewayPath, long long& size) const {
    // The leading "/" is dropped by fileSize, so "/ramdisk/k.bin" is found under the root; without
    // a root every file counts as missing.
    return identity.root && identity.root->fileSize(gatewayPath, size);
}

// Empties the RAM disk as the gateway's mount does, without ever following a link out of
// the console's root: a linked RAM disk is refused, a link inside it is removed itself.
void ConsoleShell::clearRamdisk() {
    ConfinedFolder ramdisk;
    std::string error;
    // A missing RAM disk folder fails the same way as a refused one and is reported.
    if (identity.root && identity.root->folder("ramdisk", false, ramdisk, error) &&
        ramdisk.clear(error))
        return;
    host.note("console refused: " + error);
    complain("console: " + error);
}

} // namespace gwemu
