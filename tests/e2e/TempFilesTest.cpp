// Where kelmotctl keeps the payloads that do not fit in memory, and what is left of them:
// files go to $TMPDIR (else /tmp), never into the working directory, which may be
// read-only; a directory that cannot take them is named in the error; and a run killed by
// SIGINT or SIGTERM in the middle of an exchange leaves none behind, even where the file
// system cannot make unnamed files and every payload file has a name.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "protocol/GatewayMessage.h"
#include "support/ChildProcess.h"
#include "support/Emulator.h"
#include "support/GoldenSession.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace kelmot::test;
using namespace kelmot::e2e;
namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

constexpr const char* SilentMac = "00:90:E8:00:00:01";
constexpr const char* DrippingMac = "00:90:E8:00:00:02";
constexpr const char* PlainMac = "00:90:E8:00:00:03";

// A custom modem command that makes chat.dial longer than memory holds.
const std::string LongCommand = "AT" + std::string(1200, 'K');

// Runs a program in a private mount namespace with `directory` covered by an empty
// read-only file system: the way to make a directory unwritable for a root test.
Args readOnly(const std::string& directory) {
    return {"/usr/bin/unshare",
            "-m",
            "--propagation",
            "private",
            "/bin/sh",
            "-c",
            "mount -t tmpfs -o ro kelmot-ro \"$0\" && cd \"$(pwd -P)\" && exec \"$@\"",
            directory};
}

bool readOnlyMountsWork(const std::string& directory) {
    Args probe = readOnly(directory);
    probe.push_back("/bin/true");
    std::string out, err;
    return runToEnd(probe, out, err, Seconds(10)) == 0;
}

std::vector<std::string> entriesOf(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return names;
}

class KelmotctlTempFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        state = new TempDir;
        // Ten package slots with long names: a package status of about 2.9 kB.
        std::string slots;
        for (int slot = 0; slot < 10; ++slot)
            slots += std::to_string(slot) + "|1|" + std::string(280, 'a' + slot) + "\n";
        for (const char* mac : {DrippingMac, PlainMac}) {
            std::string directory = mac;
            for (char& c : directory)
                if (c == ':') c = '-';
            fs::create_directories(state->path(directory));
            state->write(directory + "/packages.txt", slots);
        }
        emulator = new Emulator({"--gateways", "3", "--base-address", "127.0.14.1",
                                 "--discovery-port", "0", "--config-port", "0", "--state",
                                 state->path(), "--fault", std::string(SilentMac) + ":silent",
                                 "--fault", std::string(DrippingMac) + ":drip"});
    }
    static void TearDownTestSuite() {
        delete emulator;
        emulator = nullptr;
        delete state;
        state = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(emulator->ok()) << emulator->errors(); }

    void TearDown() override {
        for (const std::string& name : entriesOf(work.path()))
            EXPECT_NE(0u, name.rfind("temp_", 0)) << "a temporary file in the working directory";
    }

    /// The command line of kelmotctl against gateway `number` (from 1), with `environment`
    /// (NAME=VALUE, or "-u" and a name) and run through `wrappers`.
    static Args command(int number, const Args& gatewayCommand, const Args& environment,
                        const Args& wrappers = {}) {
        const Bound gateway = emulator->service("config", static_cast<std::size_t>(number - 1));
        Args argv = wrappers;
        argv.push_back("/usr/bin/env");
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(), {KELMOTCTL_PATH, "--timeout", "60", "--port",
                                 std::to_string(gateway.port), gateway.address});
        argv.insert(argv.end(), gatewayCommand.begin(), gatewayCommand.end());
        return argv;
    }

    /// A session whose first device's modem accounts make a chat.dial beyond 1024 bytes.
    std::string oversizedModemSession() {
        KelmotSettings session;
        Device device;
        MacAddress mac;
        mac.fromString(goldenMac);
        EXPECT_TRUE(SessionFile::load(goldenSession, session) && session.findDevice(mac, device));
        CGModemAccounts accounts = device.getModemAccounts();
        ModemAccount pots;
        EXPECT_TRUE(accounts.getAccount(2, pots));
        pots.advanced = true;
        pots.custATCmd = LongCommand;
        accounts.setAccount(pots);
        device.setModemAccounts(accounts);
        session.storeDevice(device);
        const std::string path = work.path("modem.klx");
        std::string error;
        EXPECT_TRUE(SessionFile::save(session, path, error)) << error;
        return path;
    }

    static Emulator* emulator;
    static TempDir* state;
    TempDir work;
    TempDir temporaries;
};

Emulator* KelmotctlTempFiles::emulator = nullptr;
TempDir* KelmotctlTempFiles::state = nullptr;

} // namespace

TEST_F(KelmotctlTempFiles, AKilledRunLeavesNoPayloadFileBehind) {
    std::string unused;
    if (runToEnd({KELMOT_REFUSE_TMPFILE_PATH, "/bin/true"}, unused, unused) != 0)
        GTEST_SKIP() << "cannot refuse unnamed files here (seccomp), so no file would be named";
    const std::string session = oversizedModemSession();
    struct Case {
        const char* what;
        int gateway;
        Args command;
        int signal;
    };
    const Case cases[] = {
        {"modem accounts waiting for a silent gateway",
         1,
         {"put-modem", session, goldenMac},
         SIGINT},
        {"modem accounts waiting for a silent gateway",
         1,
         {"put-modem", session, goldenMac},
         SIGTERM},
        {"a package status dripping in", 2, {"pkg-status"}, SIGINT},
        {"a package status dripping in", 2, {"pkg-status"}, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + strsignal(c.signal));
        // A file system without unnamed files: every payload file has a name.
        ChildProcess run(command(c.gateway, c.command, {"TMPDIR=" + temporaries.path()},
                                 {KELMOT_REFUSE_TMPFILE_PATH}),
                         work.path());
        ASSERT_TRUE(run.started());
        // Bounded: the drip brings the 1025th byte within seconds, the silent gateway got
        // its request at once.
        std::string holder;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (holder.empty() && std::chrono::steady_clock::now() < deadline) {
            for (const std::string& directory : {temporaries.path(), work.path()})
                for (const std::string& name : entriesOf(directory))
                    if (name.rfind("temp_", 0) == 0) holder = directory;
            if (holder.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(holder.empty()) << "no payload file was made:\n" << run.err();
        EXPECT_EQ(temporaries.path(), holder) << "the payload file went to the working directory";

        run.signal(c.signal);
        EXPECT_EQ(128 + c.signal, run.wait(Seconds(10))) << "ended by the signal itself";
        EXPECT_EQ(std::vector<std::string>{}, entriesOf(temporaries.path()));
    }
}

TEST_F(KelmotctlTempFiles, AReadOnlyWorkingDirectoryStillTakesALargeAnswer) {
    if (!readOnlyMountsWork(work.path()))
        GTEST_SKIP() << "no private mount namespace here (unshare -m)";
    std::string out, err;
    // The package status copy cannot be written there; the answer is read all the same.
    const int exit = runToEnd(command(3, {"pkg-status"}, {"-u", "TMPDIR"}, readOnly(work.path())),
                              out, err, Seconds(30), work.path());
    EXPECT_EQ(0, exit) << err;
    EXPECT_NE(std::string::npos, out.find(std::string(280, 'j'))) << out;
}

TEST_F(KelmotctlTempFiles, ADirectoryThatCannotTakeTheFileIsNamedInTheError) {
    const std::string missing = temporaries.path("missing");
    const std::string readOnlyDirectory = temporaries.path("read-only");
    fs::create_directory(readOnlyDirectory);
    struct Case {
        std::string directory;
        Args wrappers;
        const char* reason;
    };
    std::vector<Case> cases = {{missing, {}, "No such file or directory"}};
    if (readOnlyMountsWork(readOnlyDirectory))
        cases.push_back({readOnlyDirectory, readOnly(readOnlyDirectory), "Read-only file system"});
    else
        std::cerr << "no private mount namespace here: the read-only case is left out\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        std::string out, err;
        // Even the small sharing answer is read from a file.
        const int exit =
            runToEnd(command(3, {"get-sharing"}, {"TMPDIR=" + c.directory}, c.wrappers), out, err,
                     Seconds(30), work.path());
        EXPECT_EQ(GwStatus::NoRoom, exit);
        EXPECT_EQ("Cannot create a temporary file in " + c.directory + ": " + c.reason +
                      "\nerror 12: " + statusName(GwStatus::NoRoom) + "\n",
                  err);
    }
}
