// Every operation of the configuration client against every fault a gateway can have: the
// status the operation ends with, the status the gateway hears back on each of its hops,
// the caller's object touched only by a successful fetch, and no socket or temporary file
// left behind.
//
// Time-outs are lowered to two seconds, and to one for the silent gateway, which costs
// exactly that per operation; the others answer at once, and the margin only guards a
// loaded machine. A dripping gateway sends a byte every 2 ms, so no single wait comes near
// its time-out and every dripped exchange must succeed, however long the whole answer takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/ApplicationEntry.h"
#include "model/CGApplications.h"
#include "model/CGDialTimes.h"
#include "model/CGFirewallSettings.h"
#include "model/CGModemAccounts.h"
#include "model/DialInterval.h"
#include "model/ModemAccount.h"
#include "model/NetworkSetting.h"
#include "platform/Trace.h"
#include "protocol/GwCfgCG.h"
#include "protocol/NetStatusRecord.h"
#include "support/DeviceFixtures.h"
#include "support/Emulator.h"
#include "support/RawGatewayClient.h"
#include "support/TempDir.h"
#include "support/TemporaryMode.h"

using namespace kelmot;
using namespace kelmot::e2e;
namespace fs = std::filesystem;

namespace {

constexpr int TimeoutMs = 2000;
constexpr int SilentTimeoutMs = 1000;

// One gateway per fault, in this order (the first has none and also marks the end of each
// operation in the emulator's output).
struct Fault {
    const char* name; // test name
    const char* kind; // the emulator's fault, empty for none
    // Reports ten long package names: a package status answer of nearly 3000 bytes, beyond
    // the stream's memory, so the temporary file it needs is made on success and on failure
    // alike. (Dripped, it would take six seconds.)
    bool largePackageStatus;
};
const Fault faults[] = {
    {"none", "", true},
    {"bad_crc", "bad-crc", true},
    {"close_mid_message", "close-mid-message", true},
    {"silent", "silent", false},
    {"drip", "drip", false},
    {"status_9", "status:9", false},
    {"status_0", "status:0", false},
    {"redirect_2", "redirect:2", true},
    {"redirect_3", "redirect:3", false},
    {"redirect_refused", "redirect-refused", false},
};
constexpr int FaultCount = sizeof faults / sizeof faults[0];

// What one operation did to the caller's object.
struct Result {
    int status = -1;
    bool touched = false; ///< the caller's object differs from what it held before
};

using Operation = std::function<Result(GwCfgCG&, std::uint32_t address, const TempDir& files)>;

NetworkSetting lanRecord() {
    return test::eth0("10.9.8.7", "255.255.0.0", "10.9.0.1");
}

CGDialTimes dialSchedule() {
    CGDialTimes times;
    times.setDialType(true);
    times.addInterval(DialInterval(600, 45));
    return times;
}

CGFirewallSettings sharing() {
    CGFirewallSettings settings;
    settings.setNatEnabled(true);
    settings.setSharedIF("ppp9");
    return settings;
}

const std::pair<const char*, Operation> operations[] = {
    {"reboot",
     [](GwCfgCG& client, std::uint32_t address, const TempDir&) {
         return Result{client.reboot(address), false};
     }},
    {"getSysInfo",
     [](GwCfgCG& client, std::uint32_t address, const TempDir&) {
         std::string text = "before";
         int status = client.getSysInfo(address, text);
         return Result{status, text != "before"};
     }},
    {"getNetStatus",
     [](GwCfgCG& client, std::uint32_t address, const TempDir&) {
         NetStatusRecord records[10];
         int count = 10;
         int status = client.getNetStatus(address, records, count);
         return Result{status, count != 10};
     }},
    {"fetchNetworkSetting",
     [](GwCfgCG& client, std::uint32_t address, const TempDir&) {
         NetworkSetting record = lanRecord();
         int status = client.fetchNetworkSetting(address, record);
         return Result{status, !(record == lanRecord())};
     }},
    {"putNetworkSetting",
     [](GwCfgCG& client, std::uint32_t address, const TempDir&) {
         return Result{client.putNetworkSetting(address, lanRecord()), false};
     }},
    {"fetchFirewallSettings",
     [](GwCfgCG& client, std::uint32_t address, const TempDir&) {
         CGFirewallSettings settings = sharing();
         int status = client.fetchFirewallSettings(address, settings);
         return Result{status, settings != sharing()};
     }},
    {"putFirewallSettings",
     [](GwCfgCG& client, std::uint32_t address, const TempDir&) {
         return Result{client.putFirewallSettings(address, sharing()), false};
     }},
    {"putModemAccounts",
     [](GwCfgCG& client, std::uint32_t address, const TempDir&) {
         ModemAccount account;
         account.accountNum = 1;
         account.modemAPN = "internet";
         account.modemPassword = "secret";
         CGModemAccounts accounts;
         accounts.setAccount(account);
         return Result{client.putModemAccounts(address, accounts), false};
     }},
    {"fetchDialTimes",
     [](GwCfgCG& client, std::uint32_t address, const TempDir&) {
         CGDialTimes times = dialSchedule();
         int status = client.fetchDialTimes(address, times);
         return Result{status, times != dialSchedule()};
     }},
    {"putDialTimes",
     [](GwCfgCG& client, std::uint32_t address, const TempDir&) {
         return Result{client.putDialTimes(address, dialSchedule()), false};
     }},
    {"fetchPackageStatus",
     [](GwCfgCG& client, std::uint32_t address, const TempDir&) {
         CGApplications applications;
         applications.setEntry(ApplicationEntry{9, false, "before 0.0"});
         const CGApplications before = applications;
         int status = client.fetchPackageStatus(address, applications);
         return Result{status, applications != before};
     }},
    {"putPackageFile",
     [](GwCfgCG& client, std::uint32_t address, const TempDir& files) {
         // Beyond one buffer and beyond the stream's memory: sent from the file in pieces.
         std::string path = files.write("meter.ap", std::string(3000, 'm'));
         return Result{client.putPackageFile(address, 5, path), false};
     }},
};
constexpr int OperationCount = sizeof operations / sizeof operations[0];

// The status each operation ends with, and what the gateway hears back: the code each hop
// receives, hop 0 (the address asked) first, "-" for a hop that hears nothing; empty when
// the gateway hears nothing at all. After a status 0 from the gateway the tool sends nothing
// back; a gateway that closed or never answered can hear nothing; a redirect's update is
// read back from the last hop with a Get Data, which the client refuses for "chat.dial" (it
// has no reader for the modem file) and which the gateway refuses for a package slot.
struct Expected {
    int status;
    const char* heard;
};
// clang-format off
const Expected expected[OperationCount][FaultCount] = {
    //                      none      bad-crc    close     silent    drip      status:9  status:0  redirect:2     redirect:3        refused
    /* reboot */          {{0, ""},  {2, "2"},  {15, ""}, {4, "4"}, {0, ""},  {9, "9"}, {0, ""},  {0, "0 0 0"},   {13, "13 13 13"}, {14, "14"}},
    /* getSysInfo */      {{0, "0"}, {2, "2"},  {15, ""}, {4, "4"}, {0, "0"}, {9, "9"}, {3, ""},  {0, "0 0 0"},   {13, "13 13 13"}, {14, "14"}},
    /* getNetStatus */    {{0, "0"}, {2, "2"},  {15, ""}, {4, "4"}, {0, "0"}, {9, "9"}, {3, ""},  {0, "0 0 0"},   {13, "13 13 13"}, {14, "14"}},
    /* fetchNetwork */    {{0, "0"}, {2, "2"},  {15, ""}, {4, "4"}, {0, "0"}, {9, "9"}, {3, ""},  {0, "0 0 0"},   {13, "13 13 13"}, {14, "14"}},
    /* putNetwork */      {{0, ""},  {2, "2"},  {15, ""}, {4, "4"}, {0, ""},  {9, "9"}, {0, ""},  {0, "0 0 0"},   {13, "13 13 13"}, {14, "14"}},
    /* fetchFirewall */   {{0, "0"}, {2, "2"},  {15, ""}, {4, "4"}, {0, "0"}, {9, "9"}, {3, ""},  {0, "0 0 0"},   {13, "13 13 13"}, {14, "14"}},
    /* putFirewall */     {{0, ""},  {2, "2"},  {15, ""}, {4, "4"}, {0, ""},  {9, "9"}, {0, ""},  {0, "0 0 0"},   {13, "13 13 13"}, {14, "14"}},
    /* putModemAccounts */{{0, ""},  {2, "2"},  {15, ""}, {4, "4"}, {0, ""},  {9, "9"}, {0, ""},  {10, "10 10 10"}, {13, "13 13 13"}, {14, "14"}},
    /* fetchDialTimes */  {{0, "0"}, {2, "2"},  {15, ""}, {4, "4"}, {0, "0"}, {9, "9"}, {3, ""},  {0, "0 0 0"},   {13, "13 13 13"}, {14, "14"}},
    /* putDialTimes */    {{0, ""},  {2, "2"},  {15, ""}, {4, "4"}, {0, ""},  {9, "9"}, {0, ""},  {0, "0 0 0"},   {13, "13 13 13"}, {14, "14"}},
    /* fetchPackages */   {{0, "0"}, {2, "2"},  {15, ""}, {4, "4"}, {0, "0"}, {9, "9"}, {3, ""},  {0, "0 0 0"},   {13, "13 13 13"}, {14, "14"}},
    /* putPackageFile */  {{0, ""},  {2, "2"},  {15, ""}, {4, "4"}, {0, ""},  {9, "9"}, {0, ""},  {10, "10 10 10"}, {13, "13 13 13"}, {14, "14"}},
};
// clang-format on

// Operations that hand data back to the caller.
bool fetches(const std::string& name) {
    return name.rfind("get", 0) == 0 || name.rfind("fetch", 0) == 0;
}

struct Descriptors {
    int all = 0;
    int sockets = 0;
};

Descriptors openDescriptors() {
    Descriptors found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
        ++found.all;
        std::error_code error;
        fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.string().rfind("socket:", 0) == 0) ++found.sockets;
    }
    return found;
}

std::string temporaryFiles(const std::string& directory) {
    std::string names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("temp_", 0) == 0) names += name + " ";
    }
    return names;
}

} // namespace

class FaultMatrix : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        state = new TempDir;
        std::vector<std::string> args = {"--gateways",       std::to_string(FaultCount),
                                         "--base-address",   "127.0.12.1",
                                         "--discovery-port", "0",
                                         "--config-port",    "0",
                                         "--state",          state->path()};
        for (int n = 0; n < FaultCount; ++n) {
            if (faults[n].largePackageStatus) seedPackages(n);
            if (*faults[n].kind == '\0') continue;
            args.push_back("--fault");
            args.push_back(macOf(n) + ":" + faults[n].kind);
        }
        emulator = new Emulator(args);
    }
    static void TearDownTestSuite() {
        delete emulator;
        emulator = nullptr;
        delete state;
        state = nullptr;
    }

    static void seedPackages(int gateway) {
        std::string directory = macOf(gateway);
        for (char& c : directory)
            if (c == ':') c = '-';
        fs::create_directories(state->path(directory));
        std::string slots;
        for (int slot = 0; slot < 10; ++slot)
            slots += std::to_string(slot) + "|1|" + std::string(280, 'a' + slot) + "\n";
        state->write(directory + "/packages.txt", slots);
    }
    void SetUp() override {
        // The package status copy lands in the working directory.
        previousDirectory = fs::current_path();
        fs::current_path(workDirectory.path());
        ASSERT_TRUE(emulator->ok()) << emulator->errors();
    }
    void TearDown() override { fs::current_path(previousDirectory); }

    static std::string macOf(int gateway) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "00:90:E8:00:00:%02X", gateway + 1);
        return mac;
    }

    // Ports of the gateway's hops: its own, then those of its redirect chain in order.
    static std::map<int, int> hopsByPort(int gateway) {
        std::map<int, int> hops;
        hops[emulator->service("config", static_cast<std::size_t>(gateway)).port] = 0;
        for (std::size_t n = 0; n < emulator->count("redirect"); ++n) {
            Bound hop = emulator->service("redirect", n);
            if (hop.mac == macOf(gateway)) hops[hop.port] = static_cast<int>(hops.size());
        }
        return hops;
    }

    // What the gateway heard back since the last call, in the form of the table above. A
    // request to the fault-free gateway marks the end: the emulator reports what the tool
    // sent before it reads a request that came later.
    static std::string heardBack(int gateway) {
        static int markers = 0;
        const std::string marker = "name=\"marker-" + std::to_string(++markers) + "\"";
        Bound quiet = emulator->service("config", 0);
        RawGatewayClient client(quiet.address, quiet.port);
        client.send(
            request(GwClass::System, GwFunction::GetData, 0, "marker-" + std::to_string(markers)));
        const std::map<int, int> hops = hopsByPort(gateway);
        const std::string prefix = "status-from-tool " + macOf(gateway) + " ";
        std::map<int, std::string> heard;
        std::string line;
        bool ended = emulator->output().waitForLine(
            [&](const std::string& text) {
                if (text.rfind(prefix, 0) == 0) {
                    std::istringstream words(text.substr(prefix.size()));
                    std::string endpoint, code;
                    words >> endpoint >> code;
                    int port = std::stoi(endpoint.substr(endpoint.rfind(':') + 1));
                    auto hop = hops.find(port);
                    std::string& codes = heard[hop == hops.end() ? 99 : hop->second];
                    codes += (codes.empty() ? "" : "/") + code;
                }
                return text.find(marker) != std::string::npos;
            },
            line, Seconds(10));
        EXPECT_TRUE(ended) << "the marker request never showed";
        std::string text;
        int next = 0;
        for (const auto& [hop, codes] : heard) {
            for (; next < hop; ++next)
                text += "- ";
            text += codes + " ";
            next = hop + 1;
        }
        if (!text.empty()) text.pop_back();
        return text;
    }

    static Emulator* emulator;
    static TempDir* state;
    TempDir workDirectory;
    TempDir clientFiles;
    fs::path previousDirectory;
};

Emulator* FaultMatrix::emulator = nullptr;
TempDir* FaultMatrix::state = nullptr;

TEST_P(FaultMatrix, EveryOperationEndsWithItsStatusAndLeavesNothingBehind) {
    const int gateway = GetParam();
    const Bound service = emulator->service("config", static_cast<std::size_t>(gateway));
    const std::uint32_t address = test::ipOf(service.address).hostOrder();
    const int timeout = std::string(faults[gateway].kind) == "silent" ? SilentTimeoutMs : TimeoutMs;
    ScopedTraceSink quiet(silentTraceSink());
    heardBack(gateway); // whatever an earlier run left in the output

    // Each operation both ways payload files are made: unnamed where the file system allows
    // it, named where not, which is the way that could leave a file behind.
    for (std::size_t pass = 0; pass < 2 * static_cast<std::size_t>(OperationCount); ++pass) {
        const std::size_t n = pass / 2;
        test::ScopedTemporaryMode files(test::alternatingMode(pass));
        const std::string name = operations[n].first;
        const Expected& want = expected[n][gateway];
        SCOPED_TRACE(name + " against " + faults[gateway].name + ", " +
                     test::modeName(test::alternatingMode(pass)));
        const Descriptors before = openDescriptors();
        Result run;
        {
            GwCfgCG client;
            client.setPort(static_cast<std::uint16_t>(service.port));
            client.setTimeouts(timeout, timeout);
            client.setTempDirectory(clientFiles.path());
            run = operations[n].second(client, address, clientFiles);
            // The operation has returned: every hop is closed, whatever happened.
            EXPECT_EQ(before.sockets, openDescriptors().sockets) << "a socket left open";
        }
        EXPECT_EQ(want.status, run.status) << statusName(static_cast<unsigned>(run.status));
        EXPECT_EQ(want.heard, heardBack(gateway)) << "statuses the gateway heard, by hop";
        EXPECT_EQ(fetches(name) && run.status == GwStatus::NoError, run.touched)
            << "the caller's object changes exactly when a fetch succeeds";
        const Descriptors after = openDescriptors();
        EXPECT_EQ(before.all, after.all) << "a descriptor left open";
        EXPECT_EQ("", temporaryFiles(clientFiles.path()));
        EXPECT_EQ("", temporaryFiles(workDirectory.path()));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrix, ::testing::Range(0, FaultCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(faults[info.param].name);
                         });
