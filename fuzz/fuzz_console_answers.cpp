// Console answers of the firmware update: any bytes stand for what a gateway's console
// prints, and go through the update's actions, so every step that scans an answer (the
// versions, "inet addr:", "OK. Please", the prompt) reads them; the scanners also get the
// whole input directly.
//
// Input: byte 0 picks the action (modulo 4). The rest is a list of reads: a control byte,
// then data. 0xFF makes that read fail, 0xFE makes it silent, any other value n gives the
// next n bytes (cut to what the read asked for). Past the end the console is silent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "platform/Clock.h"
#include "platform/MonotonicClock.h"
#include "platform/Sleeper.h"
#include "platform/Trace.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsReader.h"
#include "update/ImageUploader.h"
#include "update/SerialXVR.h"
#include "update/UpdateConsole.h"
#include "update/UpdateLogSink.h"
#include "update/UpdateSequences.h"

using namespace kelmot;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

class FuzzTime : public Sleeper, public MonotonicClock {
public:
    void sleepMs(int milliseconds) override { now += milliseconds > 0 ? milliseconds : 0; }
    std::int64_t milliseconds() const override { return now; }
    void advance(std::int64_t milliseconds) { now += milliseconds; }

private:
    std::int64_t now = 0;
};

class AnswerFeed : public SerialXVR {
public:
    AnswerFeed(const std::uint8_t* data, std::size_t size, FuzzTime& time)
        : at(data), end(data + size), time(time) {}

    bool open() override { return true; }
    void close() override {}
    void flush() override {}
    int write(const char* buffer, std::size_t count) override {
        typed.append(buffer, count);
        return static_cast<int>(count);
    }
    int read(char* buffer, std::size_t count) override {
        if (at == end || *at == 0xFE) {
            if (at != end) ++at;
            time.advance(10 * static_cast<std::int64_t>(count) + 50);
            return 0;
        }
        const std::uint8_t control = *at++;
        if (control == 0xFF) return -1;
        std::size_t length = control;
        if (length > static_cast<std::size_t>(end - at))
            length = static_cast<std::size_t>(end - at);
        const std::size_t given = length < count ? length : count;
        for (std::size_t i = 0; i < given; ++i)
            buffer[i] = static_cast<char>(at[i]);
        at += length;
        time.advance(50);
        return static_cast<int>(given);
    }

    std::string typed;

private:
    const std::uint8_t* at;
    const std::uint8_t* end;
    FuzzTime& time;
};

class KeptLog : public UpdateLogSink {
public:
    void append(std::string_view text) override { log.append(text); }
    void repaint() override {}
    void logInfo(std::string_view) override {}
    void showMessage(std::string_view, std::string_view) override {}

    std::string log;
};

class ImagePaths : public SettingsReader {
public:
    explicit ImagePaths(std::string image) : image(std::move(image)) {}
    std::string readString(const std::string& key, const std::string& fallback) const override {
        return key == setting::UPDATE_SERIAL_PORT_DEVICE || key == setting::UPDATE_FTP_PASSWORD
                   ? fallback
                   : image;
    }
    long readNumber(const std::string&, long fallback) const override { return fallback; }

private:
    std::string image;
};

class AcceptingUploader : public ImageUploader {
public:
    bool connect(const std::string& host, std::uint16_t, const std::string&,
                 const std::string&) override {
        check(!host.empty());
        return true;
    }
    bool setBinary() override { return true; }
    bool upload(const std::string&, std::istream& content) override {
        std::string bytes((std::istreambuf_iterator<char>(content)), {});
        return true;
    }
    bool remove(const std::string&) override { return true; }
    void close() override {}
};

// One small image for every run, removed when the process ends.
class ScratchImage {
public:
    ScratchImage()
        : file(std::filesystem::temp_directory_path() /
               ("kelmot-fuzz-console-" + std::to_string(::getpid()) + ".bin")) {
        std::ofstream(file, std::ios::binary) << "image";
    }
    ~ScratchImage() {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    std::string path() const { return file.string(); }

private:
    std::filesystem::path file;
};

const std::string& imagePath() {
    static const ScratchImage image;
    static const std::string path = image.path();
    return path;
}

// Only our own commands reach the root shell: printable text ended by a carriage return.
bool typedOnlyCommands(const std::string& typed) {
    for (char c : typed)
        if (c != '\r' && (c < ' ' || c > '~')) return false;
    return typed.empty() || typed.back() == '\r';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = [] {
        setTraceSink(silentTraceSink());
        return true;
    }();
    (void)silenced;

    const std::string_view whole(reinterpret_cast<const char*>(data), size);
    VersionNumbers version;
    const int numbers = UpdateConsole::scanVersion(whole, version);
    check(numbers >= 0 && numbers <= 3);
    const std::string address = UpdateConsole::scanInetAddr(whole);
    check(address.size() <= 19 && address.find(' ') == std::string::npos);

    if (size == 0) return 0;
    FuzzTime time;
    AnswerFeed console(data + 1, size - 1, time);
    KeptLog log;
    ImagePaths settings(imagePath());
    AcceptingUploader uploader;
    const FixedClock wall(1709647629, 60);
    UpdateSequences update(console, log, settings, uploader, time, time, wall);
    const UpdateAction actions[] = {UpdateAction::CheckStatus, UpdateAction::UpdateKernel,
                                    UpdateAction::UpdateUser, UpdateAction::UpdateAll};
    update.runAction(actions[data[0] % 4]);
    check(typedOnlyCommands(console.typed));
    return 0;
}
