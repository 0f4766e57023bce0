/*
 * Drives a gateway's shell over a serial transceiver: commands are typed byte by byte, answers are
 * read into terminated buffers, and the probing steps parse those answers into versions and
 * addresses. Every step goes through sendConsoleCommand, readAnswer and pause, each of which
 * checks the cancel token first, so a cancel stops typing, reading and waiting at the next call.
 * The two version probes share one retry loop driven by a VersionProbe record, while the DHCP step
 * retries until ifconfig shows an address that parses. Elapsed time comes from the monotonic clock
 * and the gateway's date from the wall clock.
 */
#include "update/UpdateConsole.h"

#include <climits>
#include <cstring>
#include <ctime>
#include <vector>

namespace kelmot {
namespace {

// Each probe and the DHCP step try this many times before reporting failure.
constexpr int attempts = 3;
constexpr int typingPauseMs = 10;
constexpr int lineEndPauseMs = 3;
// Read sizes in bytes; readAnswer allocates one more for the terminator.
constexpr std::size_t answerBytes = 255;
constexpr std::size_t ifconfigChunkBytes = 511;
// Caps the text scanInetAddr takes after the marker when no blank ends it sooner.
constexpr std::size_t inetAddrChars = 19;
constexpr char internalError[] = "    Internal Error: Giving up\n";
constexpr char inetAddrMarker[] = "inet addr:";

// Only digits and dots can start a version; scanVersion skips every other character before them.
bool isVersionChar(char c) {
    return (c >= '0' && c <= '9') || c == '.';
}

// The blanks isspace accepts in the C locale: space, and tab through carriage return.
bool isScanSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// One "%li": blanks, an optional sign, at least one digit; too large a number saturates
// as strtol does.
bool scanLong(std::string_view text, std::size_t& at, long& value) {
    std::size_t i = at;
    while (i < text.size() && isScanSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    unsigned long magnitude = 0;
    // A negative number may reach one beyond LONG_MAX, because the magnitude of LONG_MIN does not
    // fit in a long.
    const unsigned long limit = negative ? static_cast<unsigned long>(LONG_MAX) + 1 : LONG_MAX;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned long digit = static_cast<unsigned long>(text[i] - '0');
        // The magnitude grows only while m <= (limit - d) / 10; once another digit would pass the
        // limit it sticks there, so an over-long number saturates instead of wrapping.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    // No digit after the blanks and the sign means no number, and both `at` and `value` stay
    // untouched.
    if (i == digits) return false;
    // The negative limit cannot be negated within a long, so it maps straight to LONG_MIN.
    value = negative ? (magnitude == limit ? LONG_MIN : -static_cast<long>(magnitude))
                     : static_cast<long>(magnitude);
    at = i;
    return true;
}

} // namespace

// One probe's texts and timing: echoBytes is read and dropped right after typing (it equals the
// command's length in both probes), and settleMs is the wait before the answer is read.
struct UpdateConsole::VersionProbe {
    const char* heading;
    bool repaintHeading;
    const char* command;
    std::size_t echoBytes;
    int settleMs;
    const char* found;
    const char* failed;
};

UpdateConsole::UpdateConsole(DataXVR* transceiver, UpdateLogSink& log, Sleeper& sleeper,
                             const MonotonicClock& elapsed, const Clock& wallClock)
    : transceiver(transceiver), sink(log), sleeper(sleeper), elapsed(elapsed),
      wallClock(wallClock) {}

void UpdateConsole::show(std::string_view text) {
    sink.append(text);
    sink.repaint();
}

bool UpdateConsole::sendConsoleCommand(const std::string& command) {
    // Once cancelled, nothing is typed and the caller gets false, just as for a missing
    // transceiver.
    if (command.empty() || !transceiver || cancelled()) return false;
    // The console has no input buffer to speak of: typing faster than it echoes loses bytes.
    for (char byte : command) {
        transceiver->write(&byte, 1);
        pause(typingPauseMs);
    }
    const char lineEnd = '\r';
    transceiver->write(&lineEnd, 1);
    pause(lineEndPauseMs);
    return true;
}

int UpdateConsole::readConsole(char* buffer, std::size_t size) {
    if (!buffer || size == 0) return 0;
    // The buffer is zeroed before the null and cancel checks, so even a read that never happens
    // leaves an empty terminated string.
    std::memset(buffer, 0, size);
    if (!transceiver) return -1;
    // A cancelled read returns 0, which every caller treats as no answer.
    if (cancelled()) return 0;
    // One byte is held back for the terminator that the memset left.
    int result = transceiver->read(buffer, size - 1);
    // A transceiver that claims more than it was asked for must not lead us past the buffer.
    if (result > 0 && static_cast<std::size_t>(result) > size - 1)
        result = static_cast<int>(size - 1);
    return result;
}

ConsoleAnswer UpdateConsole::readAnswer(std::size_t count) {
    // One byte more than `count`, so the size - 1 limit in readConsole lets exactly `count` bytes
    // in.
    std::vector<char> buffer(count + 1);
    ConsoleAnswer answer;
    answer.result = readConsole(buffer.data(), buffer.size());
    // A zero or negative result leaves the text empty.
    if (answer.result > 0)
        answer.text.assign(buffer.data(), static_cast<std::size_t>(answer.result));
    return answer;
}

// Example: "v2.6.11" skips "v", reads 2, 6 and 11 and returns 3; "2.6" returns 0 because nothing
// precedes the digits; "v2.6" returns 2.
int UpdateConsole::scanVersion(std::string_view answer, VersionNumbers& version) {
    std::size_t at = 0;
    while (at < answer.size() && !isVersionChar(answer[at]))
        ++at;
    if (at == 0) return 0; // the run before the number may not be empty
    long* const numbers[] = {&version.major, &version.minor, &version.patch};
    int read = 0;
    for (long* number : numbers) {
        if (read > 0) {
            // Each number after the first needs a dot right after the one before, so "v1.2 3"
            // stops at two numbers.
            if (at >= answer.size() || answer[at] != '.') break;
            ++at;
        }
        // A number that fails to scan leaves its field and every later field as the caller had
        // them.
        if (!scanLong(answer, at, *number)) break;
        ++read;
    }
    return read;
}

std::string UpdateConsole::scanInetAddr(std::string_view chunk) {
    const std::size_t marker = chunk.find(inetAddrMarker);
    if (marker == std::string_view::npos) return {};
    const std::string_view rest = chunk.substr(marker + std::strlen(inetAddrMarker));
    std::size_t length = 0;
    while (length < rest.size() && length < inetAddrChars && rest[length] != ' ')
        ++length;
    return std::string(rest.substr(0, length));
}

std::string UpdateConsole::gatewayTimeStamp(const Clock& clock) {
    // Shifts the UTC seconds by the local offset and then splits them with the UTC calendar, so
    // the fields read as local time.
    const std::time_t local =
        static_cast<std::time_t>(clock.now() + std::int64_t{clock.localOffsetMinutes()} * 60);
    std::tm parts{};
    // The stamp is empty when the calendar conversion fails.
    if (!utcCalendar(local, parts)) return {};
    char text[64] = {};
    std::strftime(text, sizeof text, "%m%d%H%M%Y.%S", &parts);
    return text;
}

bool UpdateConsole::checkVersion(const VersionProbe& probe, VersionNumbers& version) {
    if (!transceiver) {
        sink.append(internalError);
        return false;
    }
    sink.append(probe.heading);
    if (probe.repaintHeading) sink.repaint();
    bool found = false;
    // Each attempt types the command, drops its echo, waits settleMs and reads the answer; the
    // loop ends on the first answer that yields at least two numbers, on a cancel, or after three
    // tries.
    for (int attempt = 0; attempt < attempts && !found && !cancelled(); ++attempt) {
        sendConsoleCommand(probe.command);
        readAnswer(probe.echoBytes);
        pause(probe.settleMs);
        // Major and minor are enough, so a patch number that does not scan still counts as found.
        found = scanVersion(readAnswer(answerBytes).text, version) >= 2;
        if (!found) readAnswer(answerBytes); // let the rest of a garbled answer pass
    }
    if (!found) {
        if (!cancelled()) sink.append(std::string(probe.failed) + "\n");
        return false;
    }
    // toString always prints three numbers, so a patch that was not read shows whatever value it
    // held before.
    sink.append(probe.found + version.toString() + "\n");
    return true;
}

bool UpdateConsole::checkKernelVersion(VersionNumbers& version) {
    static const VersionProbe kernel{"Checking Kernel Version:\n",
                                     true,
                                     "kversion",
                                     8,
                                     50,
                                     "    Kernel Version is: ",
                                     "    Error retrieving kernel version. Please try again"};
    return checkVersion(kernel, version);
}

bool UpdateConsole::checkRootVersion(VersionNumbers& version) {
    static const VersionProbe root{"Checking Root File System Version:\n",
                                   false,
                                   "fsversion",
                                   9,
                                   10,
                                   "    Root Version is: ",
                                   "    Error retrieving root version. Please try again"};
    return checkVersion(root, version);
}

bool UpdateConsole::checkUserVersion() {
    if (!transceiver) {
        sink.append(internalError);
        return false;
    }
    sink.append("Checking User File System Version:\n");
    ConsoleAnswer answer;
    // Retries only while the reads return nothing; any positive count, even stray text, ends the
    // loop.
    for (int attempt = 0; attempt < attempts && answer.result < 1 && !cancelled(); ++attempt) {
        sendConsoleCommand("cat /etc/version");
        pause(3);
        // Drops the shell's echo of the command, then waits three seconds for the file's contents.
        readAnswer(18);
        pause(3000);
        answer = readAnswer(answerBytes);
    }
    if (answer.result < 1) {
        if (!cancelled()) sink.append("    Error retrieving user version. Please try again\n");
        return false;
    }
    // Bytes with the high bit set become blanks before the text reaches the log.
    for (char& byte : answer.text)
        if (static_cast<unsigned char>(byte) & 0x80) byte = ' ';
    sink.append("    User Version is: " + answer.text + "\n");
    return true;
}

bool UpdateConsole::readAddressAfterIfconfig(std::string& text, Ipv4Address& address) {
    // Reads chunk after chunk, pausing 50 ms before the first and 10 ms before each later one,
    // until a chunk holds the marker or a read comes back empty.
    for (bool first = true;; first = false) {
        pause(first ? 50 : 10);
        const ConsoleAnswer chunk = readAnswer(ifconfigChunkBytes);
        if (chunk.result <= 0) return false;
        // ifconfig's output can span several reads, so a chunk without the marker is skipped.
        if (!chunk.contains(inetAddrMarker)) continue;
        // Only an address we can reach counts; anything else fails this attempt.
        text = scanInetAddr(chunk.text);
        return !text.empty() && address.fromString(text);
    }
}

bool UpdateConsole::setNetworkDhcp(Ipv4Address& address) {
    if (!transceiver) {
        sink.append(internalError);
        return false;
    }
    sink.append("Setting Network to DHCP:\n");
    std::string text;
    bool found = false;
    // Each attempt starts dhcpcd in the background, gives it five seconds, drops 13 bytes of echo
    // and then asks ifconfig for the address.
    for (int attempt = 0; attempt < attempts && !found && !cancelled(); ++attempt) {
        sendConsoleCommand("dhcpcd eth0 &");
        pause(5000);
        readAnswer(13);
        sendConsoleCommand("ifconfig eth0");
        found = readAddressAfterIfconfig(text, address);
    }
    if (!found) {
        if (!cancelled()) show("    Failed to get an IP Address. Please try again\n");
        return false;
    }
    show("    IPAddress is: " + text + "\n");
    return true;
}

// Stops at the first step that fails; the file service starts only once both the version and an
// address were obtained, and it reports no result of its own.
bool UpdateConsole::prepareForUpdate(VersionNumbers& version, Ipv4Address& address) {
    if (!checkKernelVersion(version)) return false;
    if (!setNetworkDhcp(address)) return false;
    startFileService();
    return true;
}

void UpdateConsole::startFileService() {
    // Each command is typed only while not cancelled; after a cancel, all three calls and the
    // pause return at once.
    sendConsoleCommand("downramdisk");
    sendConsoleCommand("mount -t ramfs none /ramdisk -o maxsize=4600 &");
    sendConsoleCommand("inetd &");
    pause(5000);
}

// After the fixed pause, reads until one comes back empty, which counts as the console having gone
// quiet, and then reads once more; a console that keeps talking past the limit ends the wait with
// a note in the application log.
void UpdateConsole::waitForBoot(int limitSeconds) {
    show("    Waiting for gateway to boot...\n");
    pause(20000);
    const std::int64_t start = elapsedMs();
    for (;;) {
        // Cancelled reads return 0, so a cancelled wait also ends here.
        if (readAnswer(answerBytes).result <= 0) {
            readAnswer(answerBytes);
            return;
        }
        // Example: with limitSeconds 60 it gives up once more than 60000 ms have passed since the
        // reads began; the 20 s pause is not counted.
        if (elapsedMs() - start > std::int64_t{limitSeconds} * 1000) {
            sink.logInfo("Gateway seems to still be booting, something may be wrong");
            return;
        }
    }
}

// `major` is the kernel's major version: above 2 the hardware clock is written with -w, otherwise
// with --systohc.
void UpdateConsole::setGatewayDateTime(long major) {
    const std::string stamp = gatewayTimeStamp(wallClock);
    sink.append("Setting Gateway Date/Time\n");
    sink.append("    Setting Date/Time To " + stamp + "\n");
    sendConsoleCommand("date  " + stamp);
    // A clock line in the log must mean the command went out.
    if (cancelled()) return;
    sink.append("    Setting time to hardware clock\n");
    sendConsoleCommand(major > 2 ? "hwclock -w" : "hwclock --systohc");
}

} // namespace kelmot
