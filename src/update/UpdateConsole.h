#pragma once
// The dialogue with a gateway's root shell over its serial console: typing commands,
// reading what the shell prints, and the probing and preparation steps of an update.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/ValueTypes.h"
#include "platform/CancelToken.h"
#include "platform/Clock.h"
#include "platform/MonotonicClock.h"
#include "platform/Sleeper.h"
#include "update/DataXVR.h"
#include "update/UpdateLogSink.h"

namespace kelmot {

/// A version as the gateway prints it; numbers that were not read stay as they were.
struct VersionNumbers {
    long major = 0;
    long minor = 0;
    long patch = 0;

    /// "major.minor.patch".
    std::string toString() const {
        return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    }
};

/// What one read of the console gave: the transceiver's result and the bytes read.
struct ConsoleAnswer {
    int result = 0;
    std::string text;

    bool contains(std::string_view marker) const { return text.find(marker) != std::string::npos; }
};

/// The console steps. Every pause goes through the sleeper; elapsed time is measured on
/// the monotonic clock and the gateway's date taken from the wall clock. Once the cancel
/// token fires, nothing more is typed, reads and pauses end at once, and a step that is
/// cut short returns false without its failure text: the sequence reports the cancel.
class UpdateConsole {
public:
    /// `transceiver` may be null: every step then reports an internal error.
    UpdateConsole(DataXVR* transceiver, UpdateLogSink& log, Sleeper& sleeper = systemSleeper(),
                  const MonotonicClock& elapsed = systemMonotonicClock(),
                  const Clock& wallClock = currentClock());

    /// The token that stops the steps (null: none); it must outlive its use here.
    void setCancelToken(const CancelToken* token) { cancel = token; }
    bool cancelled() const { return cancel && cancel->cancelled(); }

    /// Types `command` one byte at a time (10 ms apart), then a carriage return and 3 ms;
    /// false, sending nothing, when the command is empty or there is no transceiver.
    bool sendConsoleCommand(const std::string& command);
    /// Clears `size` bytes and reads up to `size` - 1 into them, so they stay terminated;
    /// the transceiver's result (-1 without a transceiver).
    int readConsole(char* buffer, std::size_t size);
    /// Reads up to `count` bytes through readConsole.
    ConsoleAnswer readAnswer(std::size_t count);

    /// "kversion" into `version`, three attempts; true when major and minor were read.
    bool checkKernelVersion(VersionNumbers& version);
    /// "fsversion" into `version`, three attempts; true when major and minor were read.
    bool checkRootVersion(VersionNumbers& version);
    /// "cat /etc/version" into the log, three attempts; true when an answer came.
    bool checkUserVersion();
    /// Starts DHCP on eth0 and reads the address "ifconfig eth0" shows, three attempts.
    bool setNetworkDhcp(Ipv4Address& address);
    /// Kernel version, DHCP address, RAM disk and FTP service: ready for an upload.
    bool prepareForUpdate(VersionNumbers& version, Ipv4Address& address);
    /// A fresh RAM disk and the gateway's FTP service, then time for them to start.
    void startFileService();
    /// Waits for a rebooting gateway's console to fall silent, at most about
    /// `limitSeconds` after a fixed 20 s pause.
    void waitForBoot(int limitSeconds);
    /// Sets the gateway's clock and hardware clock from this PC's local time.
    void setGatewayDateTime(long major);

    /// The `date` argument for a moment of local time: MMDDhhmmCCYY.ss.
    static std::string gatewayTimeStamp(const Clock& clock);
    /// Scans a version answer like sscanf with "%*[^0123456789.]%li.%li.%li": a non-empty
    /// run of other characters, then numbers joined by dots; how many numbers were read.
    static int scanVersion(std::string_view answer, VersionNumbers& version);
    /// The text after "inet addr:" up to the next blank, at most 19 characters; empty when
    /// the marker is missing or nothing follows it.
    static std::string scanInetAddr(std::string_view chunk);

    /// Appends to the log and repaints it at once.
    void show(std::string_view text);
    /// Pauses through the sleeper; nothing once cancelled.
    void pause(int milliseconds) {
        if (!cancelled()) sleeper.sleepMs(milliseconds);
    }
    /// The monotonic clock, in milliseconds.
    std::int64_t elapsedMs() const { return elapsed.milliseconds(); }

private:
    struct VersionProbe;
    bool checkVersion(const VersionProbe& probe, VersionNumbers& version);
    bool readAddressAfterIfconfig(std::string& text, Ipv4Address& address);

    DataXVR* transceiver;
    UpdateLogSink& sink;
    Sleeper& sleeper;
    const MonotonicClock& elapsed;
    const Clock& wallClock;
    const CancelToken* cancel = nullptr;
};

} // namespace kelmot
