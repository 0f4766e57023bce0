// kelmot_serial_check PORT: runs the firmware update's Check Status over the serial port
// PORT (COM5, say) exactly as the update window does, printing the update log, any message
// box and the outcome. Exit status 0 when the action ran through.
//
// It exists for the Windows build's tests: under Wine a COM port can be mapped to the
// emulator's pseudo-terminal, and this drives the Win32 serial transceiver against it
// without a window to click.
#include <cstdio>
#include <istream>
#include <string>
#include <string_view>

#include "settings/SettingKeys.h"
#include "settings/SettingsReader.h"
#include "update/ImageUploader.h"
#include "update/UpdateLogSink.h"
#include "update/UpdateSequences.h"
#include "update/WinSerial.h"

namespace {

using namespace kelmot;

class PortSetting : public SettingsReader {
public:
    explicit PortSetting(std::string port) : port(std::move(port)) {}
    std::string readString(const std::string& key, const std::string& fallback) const override {
        return key == setting::UPDATE_SERIAL_PORT_DEVICE ? port : fallback;
    }
    long readNumber(const std::string&, long fallback) const override { return fallback; }

private:
    std::string port;
};

class PrintedLog : public UpdateLogSink {
public:
    void append(std::string_view text) override { print(text); }
    void repaint() override { std::fflush(stdout); }
    void logInfo(std::string_view text) override {
        print("info: ");
        print(text);
        print("\n");
    }
    void showMessage(std::string_view caption, std::string_view text) override {
        print("message ");
        print(caption);
        print(": ");
        print(text);
        print("\n");
    }

private:
    static void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
};

// Check Status uploads nothing; anything asked of this is a fault of the action.
class NoUploads : public ImageUploader {
public:
    bool connect(const std::string&, std::uint16_t, const std::string&,
                 const std::string&) override {
        return false;
    }
    bool setBinary() override { return false; }
    bool upload(const std::string&, std::istream&) override { return false; }
    bool remove(const std::string&) override { return false; }
    void close() override {}
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelmot_serial_check PORT\n");
        return 64;
    }
    PortSetting settings(argv[1]);
    PrintedLog log;
    NoUploads uploader;
    WinSerial port;
    UpdateSequences update(port, log, settings, uploader);
    const UpdateOutcome outcome = update.run(UpdateAction::CheckStatus);
    std::printf("outcome: %s\n", outcome == UpdateOutcome::Completed ? "completed"
                                 : outcome == UpdateOutcome::Failed  ? "failed"
                                                                     : "cancelled");
    return outcome == UpdateOutcome::Completed ? 0 : 1;
}
