// The configuration client against fake gateways on loopback: the bytes of every request,
// how each kind of answer lands in the caller's object, the answers it refuses, and the
// checks it makes before connecting.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/FailureCause.h"
#include "protocol/GwCfgCG.h"
#include "support/FakeGateway.h"
#include "support/ScopedSocket.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "support/WireMessages.h"

using namespace kelmot;
using kelmot::test::ConnectionLog;
using kelmot::test::crcHolds;
using kelmot::test::decoded;
using kelmot::test::redirectMessage;
using kelmot::test::splitMessages;

namespace {

// Big-endian four bytes, most significant first: 0xC0A80A05 gives C0 A8 0A 05.
Bytes word(std::uint32_t value) {
    return {std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8),
            std::uint8_t(value)};
}

// One 40-byte interface status record.
Bytes statusRecord(std::uint32_t ip, std::uint32_t mask, std::uint32_t gateway,
                   const std::string& name, std::uint8_t macLast) {
    // The layout is four words (16 bytes), a 16-byte zero-padded name, 6 MAC bytes and 2 trailing
    // bytes, 40 in all. A name of 16 or more characters is cut to 16 and has no zero byte.
    Bytes record = concat({word(ip), word(mask), word(gateway), word(0xDEADBEEF)});
    Bytes nameField(16, 0);
    std::copy(name.begin(), name.begin() + std::min<std::size_t>(name.size(), 16),
              nameField.begin());
    record = concat({record, nameField, {0x00, 0x90, 0xE8, 0x12, 0x34, macLast}, {0xAA, 0xBB}});
    return record;
}

// A slot number byte, a flag byte, then the name closed by `|`.
Bytes packageRecord(std::uint8_t number, std::uint8_t flag, const std::string& name) {
    return concat({{number, flag}, bytesOf(name + "|")});
}

// The statuses the client sent back after the gateway's answer.
std::vector<int> statusesSentBack(const ConnectionLog& log) {
    // Every message the client sent after the gateway's script ended must come from the Status
    // source. An empty result means the client sent nothing back.
    std::vector<int> codes;
    for (const Bytes& message : splitMessages(log.afterScript)) {
        EXPECT_EQ(decoded(message).Source, GwSource::Status);
        codes.push_back(decoded(message).Status);
    }
    return codes;
}

GatewayScript answering(const Bytes& reply) {
    return {GatewayStep::receive(), GatewayStep::send(reply)};
}

// `configType` carries `isStatic`. The addresses are given in host order, so 0xC0A80A05 stands for
// 192.168.10.5.
NetworkSetting interfaceSetting(const std::string& type, int number, bool isStatic,
                                std::uint32_t ip = 0, std::uint32_t mask = 0,
                                std::uint32_t gateway = 0) {
    NetworkSetting setting;
    setting.deviceType = type;
    setting.deviceNum = number;
    setting.configType = isStatic;
    setting.networkIP = Ipv4Address::fromHostOrder(ip);
    setting.networkMask = Ipv4Address::fromHostOrder(mask);
    setting.networkGateway = Ipv4Address::fromHostOrder(gateway);
    return setting;
}

// TearDown uses this count to require that no `temp_` file is left behind by any test.
std::size_t tempFilesIn(const std::string& directory) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().rfind("temp_", 0) == 0) ++count;
    return count;
}

class GwCfgCGTest : public ::testing::Test {
protected:
    void SetUp() override {
        client.setTimeouts(2000, 1000);
        client.setTempDirectory(scratch.path());
        // Package status answers leave their copy in the working directory.
        previousDirectory = std::filesystem::current_path();
        // The working directory points into scratch until TearDown restores it. TearDown runs
        // before the members are destroyed, so scratch is removed only after the directory has
        // been switched back.
        std::filesystem::current_path(scratch.path());
    }
    void TearDown() override {
        std::filesystem::current_path(previousDirectory);
        EXPECT_EQ(tempFilesIn(scratch.path()), 0u) << "a temporary file survived";
    }

    TempDir scratch;
    TraceCapture trace;
    GwCfgCG client;
    std::filesystem::path previousDirectory;
    // `utc` is declared before `clock` so it is built first and outlives the `ScopedClock` that
    // uses it.
    const FixedClock utc{0, 0};
    ScopedClock clock{utc};
};

using Operation = std::function<int(GwCfgCG&)>;

} // namespace

// Table-driven. Each case runs its operation on a fresh client aimed at its own fake gateway. The
// check covers the single request's header, payload and CRC, what was sent back after the reply,
// and that the client closed the connection.
TEST_F(GwCfgCGTest, EachOperationSendsItsRequest) {
    const std::string packagePath = scratch.write("pkg.bin", std::string(3000, 'p'));
    CGFirewallSettings sharing;
    sharing.setNatEnabled(true);
    sharing.setSharedIF("ppp0");
    CGModemAccounts accounts;
    ModemAccount gprs;
    gprs.modemAPN = "internet";
    accounts.setAccount(gprs);
    CGDialTimes times;
    times.setDisplayInUTC(true);
    times.setDialType(false);
    times.addInterval(DialInterval(485, 60));
    std::ostringstream dialer;
    // The expected putDialTimes payload is whatever `writeDialerFile` produces for the same
    // object, so this case checks the transport, not the file format.
    times.writeDialerFile(dialer);

    // The cases show the interface number added to the field: eth0 goes out as 0x8200 and eth1 as
    // 0x8201.
    NetworkSetting eth0 = interfaceSetting("eth", 0, true, 0xC0A80A05, 0xFFFFFF00, 0xC0A80A01);
    NetworkSetting eth1 = interfaceSetting("eth", 1, false, 0x01020304, 0x05060708, 0x090A0B0C);
    std::string text;
    NetStatusRecord records[4];
    int count = 4;
    CGFirewallSettings fetchedSharing;
    CGDialTimes fetchedTimes;
    CGApplications applications;

    struct Case {
        const char* what;
        Operation operation;
        std::uint16_t classNumber;
        std::uint16_t field;
        std::uint16_t function;
        std::string fileName;
        Bytes payload;
        Bytes reply;
    };
    const Bytes ok = statusMessage(0);
    const Case cases[] = {
        {"reboot", [](GwCfgCG& c) { return c.reboot(Loopback); }, 1, 0, 5, "REBOOT", {}, ok},
        {"getSysInfo",
         [&](GwCfgCG& c) { return c.getSysInfo(Loopback, text); },
         1,
         0,
         0,
         "getSysInfo",
         {},
         answerMessage(1, 0, bytesOf("up"))},
        {"getNetStatus",
         [&](GwCfgCG& c) { return c.getNetStatus(Loopback, records, count); },
         2,
         0,
         0,
         "getNetStatus",
         {},
         answerMessage(2, 0, {})},
        {"fetchNetworkSetting eth0",
         [&](GwCfgCG& c) { return c.fetchNetworkSetting(Loopback, eth0); },
         2,
         0x8200,
         0,
         "eth0",
         {},
         answerMessage(2, 0x8200, Bytes(16, 0))},
        {"fetchNetworkSetting eth1",
         [&](GwCfgCG& c) { return c.fetchNetworkSetting(Loopback, eth1); },
         2,
         0x8201,
         0,
         "eth1",
         {},
         answerMessage(2, 0x8201, Bytes(16, 0))},
        {"putNetworkSetting static",
         [&](GwCfgCG& c) {
             // A static setting sends word 0 followed by address, mask and gateway in that order.
             return c.putNetworkSetting(
                 Loopback, interfaceSetting("eth", 0, true, 0xC0A80A05, 0xFFFFFF00, 0xC0A80A01));
         },
         2, 0x8200, 2, "eth0",
         concat({word(0), word(0xC0A80A05), word(0xFFFFFF00), word(0xC0A80A01)}), ok},
        {"putNetworkSetting DHCP",
         [&](GwCfgCG& c) {
             return c.putNetworkSetting(
                 Loopback, interfaceSetting("eth", 1, false, 0x01020304, 0x05060708, 0x090A0B0C));
         },
         2, 0x8201, 2, "eth1", concat({word(1), Bytes(12, 0)}), ok},
        {"fetchFirewallSettings",
         [&](GwCfgCG& c) { return c.fetchFirewallSettings(Loopback, fetchedSharing); },
         8,
         3,
         0,
         "firewall.cfg",
         {},
         answerMessage(8, 3, bytesOf("NAT|lo|\n"))},
        {"putFirewallSettings",
         [&](GwCfgCG& c) { return c.putFirewallSettings(Loopback, sharing); }, 8, 3, 2,
         "firewall.cfg", bytesOf("NAT|ppp0|\n"), ok},
        {"putModemAccounts", [&](GwCfgCG& c) { return c.putModemAccounts(Loopback, accounts); }, 3,
         1, 2, "chat.dial", bytesOf("GPRS=internet|\n"), ok},
        {"fetchDialTimes",
         [&](GwCfgCG& c) { return c.fetchDialTimes(Loopback, fetchedTimes); },
         0,
         0x8101,
         0,
         "modMgr.cfg",
         {},
         answerMessage(0, 0x8101, {})},
        {"putDialTimes", [&](GwCfgCG& c) { return c.putDialTimes(Loopback, times); }, 0, 0x8101, 2,
         "modMgr.cfg", bytesOf(dialer.str()), ok},
        {"fetchPackageStatus",
         [&](GwCfgCG& c) { return c.fetchPackageStatus(Loopback, applications); },
         0,
         0,
         0,
         "Get Status",
         {},
         answerMessage(0, 0, {})},
        {"putPackageFile", [&](GwCfgCG& c) { return c.putPackageFile(Loopback, 3, packagePath); },
         0, 0x8003, 2, "pkg.bin", Bytes(3000, 'p'), ok},
    };
    // A local client per case keeps each case's port and state apart from the fixture's client.
    for (const Case& c : cases) {
        FakeGateway gateway(answering(c.reply));
        GwCfgCG local;
        local.setPort(gateway.port());
        local.setTimeouts(2000, 1000);
        local.setTempDirectory(scratch.path());
        EXPECT_EQ(c.operation(local), 0) << c.what;

        const ConnectionLog& log = gateway.log();
        ASSERT_EQ(log.received.size(), 1u) << c.what;
        const kelmot::test::OpenedMessage sent = opened(log.received[0]);
        EXPECT_EQ(sent.header.Class, c.classNumber) << c.what;
        EXPECT_EQ(sent.header.Field, c.field) << c.what;
        EXPECT_EQ(sent.header.Function, c.function) << c.what;
        EXPECT_EQ(sent.header.Source, GwSource::Direct) << c.what;
        EXPECT_EQ(sent.header.FileName, c.fileName) << c.what;
        EXPECT_EQ(sent.payload, c.payload) << c.what;
        EXPECT_TRUE(crcHolds(log.received[0])) << c.what;
        // A data answer is acknowledged with status 0; a status answer gets nothing back.
        EXPECT_EQ(statusesSentBack(log), c.reply == ok ? std::vector<int>{} : std::vector<int>{0})
            << c.what;
        EXPECT_TRUE(log.peerClosed) << c.what;
    }
    // A client that was never configured uses port 6051.
    EXPECT_EQ(GwCfgCG().port(), 6051);
}

TEST_F(GwCfgCGTest, AnInterfaceRecordSetsTheAddressingAndAllThreeAddresses) {
    struct Case {
        std::uint32_t mode;
        bool isStatic;
    };
    // Mode 0 reads as static; 1 and 7 both read as not static, so any non-zero mode means dynamic.
    // The trailing "extra" bytes past the 16-byte record are ignored.
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{7, false}}) {
        const Bytes record =
            concat({word(c.mode), word(0x0A000002), word(0xFFFF0000), word(0x0A000001)});
        FakeGateway gateway(
            answering(answerMessage(2, 0x8200, concat({record, bytesOf("extra")}))));
        client.setPort(gateway.port());
        // The setting starts with the opposite addressing and addresses 1, 2 and 3, so every field
        // must be overwritten for the checks to pass.
        NetworkSetting setting = interfaceSetting("eth", 0, !c.isStatic, 1, 2, 3);
        ASSERT_EQ(client.fetchNetworkSetting(Loopback, setting), 0) << c.mode;
        EXPECT_EQ(setting.configType, c.isStatic) << c.mode;
        EXPECT_EQ(setting.networkIP.toString(), "10.0.0.2") << c.mode;
        EXPECT_EQ(setting.networkMask.toString(), "255.255.0.0") << c.mode;
        EXPECT_EQ(setting.networkGateway.toString(), "10.0.0.1") << c.mode;
        EXPECT_EQ(setting.interfaceKey(), "eth0");
        EXPECT_EQ(statusesSentBack(gateway.log()), std::vector<int>{0});
    }
}

// `count` goes in as the array's capacity and comes back as the number of whole 40-byte records
// stored. Examples: 39 bytes give 0, 100 give 2, 440 give 11 capped to 10, and 200 give 5 capped
// to 3. Slots past the count, including the one preset to "stale", are zero-filled.
TEST_F(GwCfgCGTest, InterfaceStatusKeepsWholeRecordsUpToTheCapacity) {
    Bytes twelve;
    for (std::uint8_t i = 0; i < 12; ++i)
        twelve = concat({twelve, statusRecord(0x0A000000u + i, 0xFFFFFF00, 0x0A0000FE,
                                              "eth" + std::to_string(i), i)});
    auto first = [&](std::size_t bytes) {
        return Bytes(twelve.begin(), twelve.begin() + static_cast<std::ptrdiff_t>(bytes));
    };
    struct Case {
        std::size_t payload;
        int capacity;
        int count;
    };
    for (const Case& c : {Case{0, 10, 0}, Case{39, 10, 0}, Case{40, 10, 1}, Case{100, 10, 2},
                          Case{440, 10, 10}, Case{200, 3, 3}}) {
        FakeGateway gateway(answering(answerMessage(2, 0, first(c.payload))));
        client.setPort(gateway.port());
        std::vector<NetStatusRecord> records(static_cast<std::size_t>(c.capacity));
        records.back().name = "stale";
        int count = c.capacity;
        ASSERT_EQ(client.getNetStatus(Loopback, records.data(), count), 0) << c.payload;
        EXPECT_EQ(count, c.count) << c.payload;
        for (int i = 0; i < c.capacity; ++i) {
            const NetStatusRecord& r = records[static_cast<std::size_t>(i)];
            if (i < c.count) {
                EXPECT_EQ(r.name, "eth" + std::to_string(i));
                EXPECT_EQ(r.address.hostOrder(), 0x0A000000u + static_cast<std::uint32_t>(i));
                EXPECT_EQ(r.mask.toString(), "255.255.255.0");
                EXPECT_EQ(r.gateway.toString(), "10.0.0.254");
                // `i` stays below 10 here, so a single digit after "0" forms the last MAC byte.
                EXPECT_EQ(r.mac.toString(), "00:90:E8:12:34:0" + std::to_string(i));
            } else {
                EXPECT_EQ(r.name, "") << "records past the count are zero-filled";
                EXPECT_EQ(r.address.raw(), 0u);
            }
        }
    }
    EXPECT_NE(trace.err().find("GwCfgCG::getNetStatus\n"), std::string::npos);
    EXPECT_NE(trace.err().find("GwCfgCG::handleNetStatus()\n"), std::string::npos);
}

// Bytes 16 to 31 are the name field. Filling all of them with 'n' leaves no zero byte, and the
// name must still stop at 16 characters.
TEST_F(GwCfgCGTest, AnInterfaceNameThatFillsItsFieldStopsAtTheField) {
    Bytes record = statusRecord(1, 2, 3, "", 9);
    std::fill(record.begin() + 16, record.begin() + 32, 'n');
    FakeGateway gateway(answering(answerMessage(2, 0, record)));
    client.setPort(gateway.port());
    NetStatusRecord records[2];
    int count = 2;
    ASSERT_EQ(client.getNetStatus(Loopback, records, count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(records[0].name, std::string(16, 'n'));
}

TEST_F(GwCfgCGTest, TheSystemStatusTextEndsAtItsZeroByte) {
    struct Case {
        Bytes payload;
        std::string text;
    };
    const std::string longText(3000, 'x');
    // The text is cut at the first zero byte, so "abc\0def" gives "abc". An empty payload replaces
    // "before" with "". A 3000-byte text comes back whole.
    for (const Case& c : {Case{bytesOf("uptime 5 days\nload 0.10\n"), "uptime 5 days\nload 0.10\n"},
                          Case{concat({bytesOf("abc"), {0}, bytesOf("def")}), "abc"}, Case{{}, ""},
                          Case{bytesOf(longText), longText}}) {
        FakeGateway gateway(answering(answerMessage(1, 0, c.payload)));
        client.setPort(gateway.port());
        std::string text = "before";
        ASSERT_EQ(client.getSysInfo(Loopback, text), 0);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(GwCfgCGTest, SharingAndDialScheduleAreReadFromTheirFiles) {
    {
        // Of two NAT lines, the first one's interface, eth0, is kept.
        FakeGateway gateway(answering(answerMessage(8, 3, bytesOf("NAT|eth0|\nNAT|ppp0|\n"))));
        client.setPort(gateway.port());
        CGFirewallSettings sharing;
        ASSERT_EQ(client.fetchFirewallSettings(Loopback, sharing), 0);
        EXPECT_TRUE(sharing.isNatEnabled());
        EXPECT_EQ(sharing.getSharedIF(), "eth0");
    }
    {
        // CONNECT_TYPE ALWAYS reads as dial type false. The interval expectations match reading
        // the first number as hours and minutes: 805 gives 8*60+5 = 485, and 2330 gives 23*60+30 =
        // 1410.
        FakeGateway gateway(answering(answerMessage(
            0, 0x8101,
            bytesOf("#generated\nCONNECT_TYPE: ALWAYS\nCONNECT_ON_START: 3\nINTERVAL: 805,60\n"
                    "INTERVAL: 2330,20\n"))));
        client.setPort(gateway.port());
        CGDialTimes times;
        times.setDisplayInUTC(true);
        times.addInterval(DialInterval(600, 30)); // the gateway's list replaces the page's
        ASSERT_EQ(client.fetchDialTimes(Loopback, times), 0);
        EXPECT_FALSE(times.getDialType());
        EXPECT_EQ(times.getOnBootDial(), 3);
        EXPECT_TRUE(times.getDisplayInUTC()) << "the caller's display mode stays";
        ASSERT_EQ(times.intervalCount(), 2u);
        EXPECT_EQ(times.getIntervals()[0], DialInterval(485, 60));
        EXPECT_EQ(times.getIntervals()[1], DialInterval(1410, 20));
    }
}

TEST_F(GwCfgCGTest, APackageStatusReplacesEverySlotAndIsKeptAsAFile) {
    // Long names push the answer past the in-memory limit, so it is read from a file.
    const std::string longest(285, 'L');
    const std::string tooLong = std::string(285, 'T') + "-cut";
    // The cases show which names survive. A 285-character name is kept. A longer name is cut to
    // 285, so the "-cut" at offsets 285 to 288 never appears. Flags 2, 1 and 0xFF all read as true
    // and only 0 as false. The last record has no `|` and is dropped.
    const Bytes payload = concat({packageRecord(0, 0, "monitor 1.2"),
                                  packageRecord(3, 2, longest),
                                  packageRecord(4, 1, tooLong + tooLong),
                                  packageRecord(7, 0xFF, "tail"),
                                  {9, 1},
                                  bytesOf("cut short")});
    FakeGateway gateway(answering(answerMessage(0, 0, payload)));
    client.setPort(gateway.port());
    CGApplications applications;
    // Slot 5 is absent from the answer, so its disappearance shows that the whole set is replaced
    // rather than merged.
    applications.setEntry(ApplicationEntry{5, true, "old"});
    ASSERT_EQ(client.fetchPackageStatus(Loopback, applications), 0);

    ASSERT_EQ(applications.entries().size(), 4u);
    EXPECT_EQ(applications.entryFor(0), (ApplicationEntry{0, false, "monitor 1.2"}));
    EXPECT_EQ(applications.entryFor(3), (ApplicationEntry{3, true, longest}));
    EXPECT_EQ(applications.entryFor(4), (ApplicationEntry{4, true, std::string(285, 'T')}));
    EXPECT_EQ(applications.entryFor(7), (ApplicationEntry{7, true, "tail"}));
    EXPECT_EQ(applications.entries().count(5), 0u) << "a slot the gateway left out disappears";
    EXPECT_EQ(applications.entries().count(9), 0u) << "a record without its \"|\" is dropped";
    EXPECT_EQ(TempDir::read(scratch.path("pkgStatus.output")),
              std::string(payload.begin(), payload.end()));
    EXPECT_EQ(statusesSentBack(gateway.log()), std::vector<int>{0});
}

TEST_F(GwCfgCGTest, APackageStatusNobodyAskedForLeavesNoFile) {
    // A gateway answers a reboot with a package status before its status.
    FakeGateway gateway(answering(answerMessage(0, 0, packageRecord(1, 1, "forged"))));
    client.setPort(gateway.port());
    // The reboot's result is not checked; the test only needs to show that the unrequested answer
    // wrote no file.
    client.reboot(Loopback);
    EXPECT_FALSE(std::filesystem::exists(scratch.path("pkgStatus.output")));
}

// Each reply to an eth0 fetch must end the call with the listed status. The same status is sent
// back to the gateway, the setting is left untouched, and the listed trace text and the
// request-failure line are written. A 15-byte interface record, one short of 16, gives 3.
TEST_F(GwCfgCGTest, RefusedAnswersEndTheExchangeAndGoBackToTheGateway) {
    ScopedSocket refusing = ScopedSocket::refusing();
    struct Case {
        const char* what;
        Bytes reply;
        int status;
        const char* trace;
    };
    const Case cases[] = {
        {"modem class", answerMessage(3, 0, bytesOf("x")), 5, "Unhandled class Modem\n"},
        {"reboot function", answerMessage(2, 0x8200, {}, GwFunction::Reboot), 5,
         "Got an unexpected function value of Reboot\n"},
        {"plug-in field 2", answerMessage(0, 0x8102, bytesOf("CONNECT_TYPE: ALWAYS\n")), 5,
         "Hmm, we don't handle this yet\n"},
        {"get data", answerMessage(2, 0x8200, {}, GwFunction::GetData), 5,
         "GwCfgCG::testProcessMsg returned Requested class or function is not implemented\n"},
        {"class the client does not serve", answerMessage(4, 0, bytesOf("x")), 10, ""},
        {"unknown field", answerMessage(2, 0x1234, bytesOf("x")), 10,
         "GwCfgCG::testProcessMsg returned Requested resource is not available on this device\n"},
        {"firewall field other than 3", answerMessage(8, 0, bytesOf("NAT|eth0|\n")), 10, ""},
        {"network field 3", answerMessage(2, 3, Bytes(16, 1)), 5,
         "testProcessMsg gave us a good result"},
        {"short interface record", answerMessage(2, 0x8200, Bytes(15, 1)), 3,
         "GwCfgCG::handleNetDataCpy\n"},
        {"redirect of a get data",
         redirectMessage(GwFunction::GetData, Loopback, refusing.port(), GwClass::Network), 5,
         "GwCfgCG::testProcessMsg returned "},
    };
    for (const Case& c : cases) {
        trace.clear();
        FakeGateway gateway(answering(c.reply));
        client.setPort(gateway.port());
        NetworkSetting setting = interfaceSetting("eth", 0, false, 0x0B0B0B0B);
        const NetworkSetting before = setting;
        EXPECT_EQ(client.fetchNetworkSetting(Loopback, setting), c.status) << c.what;
        EXPECT_EQ(setting, before) << c.what;
        EXPECT_FALSE(setting.configType) << c.what;
        EXPECT_EQ(statusesSentBack(gateway.log()), std::vector<int>{c.status}) << c.what;
        EXPECT_NE(trace.err().find(c.trace), std::string::npos) << c.what << "\n" << trace.err();
        EXPECT_NE(trace.err().find("failed sending request\n"), std::string::npos) << c.what;
    }
}

// Examples from the table: class 10 gives 6 before anything else is looked at. In class 2,
// function 5 passes, while functions 0, 3 and 7 give 5. Fields 0x8000 through 0x82AB pass, and
// 0x0100 and 0x8300 give 10. Source 4 gives 6 even for class 0.
TEST_F(GwCfgCGTest, TheChecksBeforeProcessingTakeTheirRulesInOrder) {
    struct Case {
        std::uint16_t classNumber;
        std::uint16_t function;
        std::uint16_t field;
        std::uint16_t source;
        int result;
    };
    const Case cases[] = {
        {10, 1, 0, 1, 6},     {9, 1, 0, 1, 5},      {4, 1, 0, 1, 5},      {2, 0, 0, 1, 5},
        {2, 3, 0, 1, 5},      {2, 7, 0, 1, 5},      {2, 5, 0, 1, 0},      {2, 1, 0x0100, 1, 10},
        {2, 1, 0x8000, 1, 0}, {2, 1, 0x81FF, 1, 0}, {2, 1, 0x82AB, 1, 0}, {2, 1, 0x8300, 1, 10},
        {8, 2, 3, 1, 0},      {8, 2, 4, 1, 10},     {0, 1, 0, 4, 6},      {3, 1, 1, 1, 10},
    };
    for (const Case& c : cases) {
        GatewayMessage message;
        message.Class = c.classNumber;
        message.Function = c.function;
        message.Field = c.field;
        message.Source = c.source;
        EXPECT_EQ(client.testProcessMsg(message), c.result)
            << c.classNumber << " " << c.function << " " << std::hex << c.field << " " << c.source;
    }
}

TEST_F(GwCfgCGTest, AFetchAnsweredWithABareStatusChangesNothing) {
    // Four identical scripts answer the four fetches below, one connection each.
    FakeGateway gateway(std::vector<GatewayScript>(4, answering(statusMessage(0))));
    client.setPort(gateway.port());
    NetworkSetting setting = interfaceSetting("eth", 0, false, 0x0B0B0B0B);
    // A bare status 0 in place of a data answer makes each fetch return LessData and leaves the
    // caller's object as it was.
    EXPECT_EQ(client.fetchNetworkSetting(Loopback, setting), GwStatus::LessData);
    EXPECT_FALSE(setting.configType);
    EXPECT_EQ(setting.networkIP.hostOrder(), 0x0B0B0B0Bu);

    CGFirewallSettings sharing;
    sharing.setNatEnabled(true);
    sharing.setSharedIF("ppp0");
    EXPECT_EQ(client.fetchFirewallSettings(Loopback, sharing), GwStatus::LessData);
    EXPECT_TRUE(sharing.isNatEnabled());

    CGApplications applications;
    applications.setEntry(ApplicationEntry{2, true, "kept"});
    EXPECT_EQ(client.fetchPackageStatus(Loopback, applications), GwStatus::LessData);
    EXPECT_EQ(applications.entries().size(), 1u);

    std::string text = "kept";
    EXPECT_EQ(client.getSysInfo(Loopback, text), GwStatus::LessData);
    EXPECT_EQ(text, "kept");
    EXPECT_NE(trace.err().find("Failed sending request\n"), std::string::npos);
}

// The call returns the gateway's code. A non-zero code is echoed back, and 0 gets no reply.
TEST_F(GwCfgCGTest, AnUpdateEndsWithTheGatewaysStatus) {
    CGFirewallSettings sharing;
    for (int code : {0, 12, 16}) {
        FakeGateway gateway(answering(statusMessage(code)));
        client.setPort(gateway.port());
        EXPECT_EQ(client.putFirewallSettings(Loopback, sharing), code);
        EXPECT_EQ(statusesSentBack(gateway.log()),
                  code == 0 ? std::vector<int>{} : std::vector<int>{code});
        // A default-constructed sharing object is written as "NAT|lo|\n".
        EXPECT_NE(trace.err().find("Sending NAT|lo|\n"), std::string::npos) << trace.err();
    }
}

// The password travels in the payload, but neither trace stream may contain it. Only the file name
// is traced.
TEST_F(GwCfgCGTest, ModemAccountsAreSentWithoutTracingTheirText) {
    CGModemAccounts accounts;
    ModemAccount pots;
    pots.accountNum = 1;
    pots.accountType = false;
    pots.modemNumber = "5551234";
    pots.modemUsername = "field";
    pots.modemPassword = "s3cr3t-pw";
    accounts.setAccount(pots);
    FakeGateway gateway(answering(statusMessage(0)));
    client.setPort(gateway.port());
    ASSERT_EQ(client.putModemAccounts(Loopback, accounts), 0);
    EXPECT_EQ(opened(gateway.log().received.at(0)).payload,
              bytesOf("POTS=5551234|field|s3cr3t-pw|\n"));
    EXPECT_NE(trace.err().find("Sending chat.dial\n"), std::string::npos);
    EXPECT_EQ(trace.err().find("s3cr3t"), std::string::npos);
    EXPECT_EQ(trace.out().find("s3cr3t"), std::string::npos);
}

TEST_F(GwCfgCGTest, WhatCannotBeSentIsRefusedBeforeConnecting) {
    // A connection attempt would end in 15 at this port, so any other code proves none was made.
    ScopedSocket refusing = ScopedSocket::refusing();
    // With the port set to a refusing socket, a connection attempt would give 15, so each case's
    // listed code shows the call stopped before connecting.
    client.setPort(refusing.port());
    CGFirewallSettings badSharing;
    badSharing.setNatEnabled(true);
    badSharing.setSharedIF("eth0|x");
    const std::string directory = scratch.path();
    NetStatusRecord records[1];
    int zero = 0;
    int one = 1;
    NetworkSetting seek0 = interfaceSetting("seek", 0, true, 0x0A000001);
    const NetworkSetting seekBefore = seek0;
    struct Case {
        const char* what;
        Operation operation;
        int status;
    };
    // The cases are rejected as follows. An interface type other than "eth" and interface number 2
    // give 6, as do a null array or zero capacity. An empty account set and a shared interface
    // containing `|` give 3. A package path that is empty, missing or a directory gives 16, and
    // slot 256 gives 6.
    const Case cases[] = {
        {"fetch seek0", [&](GwCfgCG& c) { return c.fetchNetworkSetting(Loopback, seek0); }, 6},
        {"put eth2",
         [&](GwCfgCG& c) {
             return c.putNetworkSetting(Loopback, interfaceSetting("eth", 2, true));
         },
         6},
        {"no status array", [&](GwCfgCG& c) { return c.getNetStatus(Loopback, nullptr, one); }, 6},
        {"no status capacity", [&](GwCfgCG& c) { return c.getNetStatus(Loopback, records, zero); },
         6},
        {"no modem accounts",
         [&](GwCfgCG& c) { return c.putModemAccounts(Loopback, CGModemAccounts()); }, 3},
        {"unwritable sharing",
         [&](GwCfgCG& c) { return c.putFirewallSettings(Loopback, badSharing); }, 3},
        {"empty package path", [&](GwCfgCG& c) { return c.putPackageFile(Loopback, 1, ""); }, 16},
        {"missing package",
         [&](GwCfgCG& c) { return c.putPackageFile(Loopback, 1, directory + "/none.bin"); }, 16},
        {"directory as package",
         [&](GwCfgCG& c) { return c.putPackageFile(Loopback, 1, directory); }, 16},
        {"slot beyond the field",
         [&](GwCfgCG& c) { return c.putPackageFile(Loopback, 256, scratch.write("p.bin", "p")); },
         6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.operation(client), c.status) << c.what;
    // The refused calls must also leave their in/out arguments alone.
    EXPECT_EQ(seek0, seekBefore);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(trace.err().find("Error connecting"), std::string::npos) << trace.err();
}

TEST_F(GwCfgCGTest, WithoutRoomForAPayloadFileTheToolSaysWhereAndEndsWithNoRoom) {
    // The temporary directory does not exist, so every payload file fails to open. The call must
    // return NoRoom with this cause text, and must never create the directory.
    const std::string missing = scratch.path("missing");
    const std::string cause =
        "Cannot create a temporary file in " + missing + ": No such file or directory";
    client.setTempDirectory(missing);
    CGModemAccounts accounts;
    ModemAccount pots;
    pots.accountType = false;
    pots.modemNumber = "5551234";
    pots.modemPassword = "s3cr3t-pw";
    pots.advanced = true;
    pots.custATCmd = std::string(1100, 'A'); // chat.dial beyond what memory holds
    accounts.setAccount(pots);
    CGFirewallSettings sharing;
    CGApplications applications;
    struct Case {
        const char* what;
        Bytes reply; // empty: no connection may be made
        Operation operation;
        std::vector<int> heard;
    };
    const Case cases[] = {
        {"a small answer read from a file",
         answerMessage(8, 3, bytesOf("NAT|eth0|\n")),
         [&](GwCfgCG& c) { return c.fetchFirewallSettings(Loopback, sharing); },
         {GwStatus::NoRoom}},
        {"an answer beyond memory",
         answerMessage(0, 0, Bytes(3000, 'p')),
         [&](GwCfgCG& c) { return c.fetchPackageStatus(Loopback, applications); },
         {GwStatus::NoRoom}},
        {"a text to send beyond memory",
         {},
         [&](GwCfgCG& c) { return c.putModemAccounts(Loopback, accounts); },
         {}},
    };
    ScopedSocket refusing = ScopedSocket::refusing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Draining the cause first keeps a leftover cause from an earlier case out of this case's
        // comparison.
        takeFailureCause();
        std::unique_ptr<FakeGateway> gateway;
        if (!c.reply.empty()) gateway = std::make_unique<FakeGateway>(answering(c.reply));
        // The case with no reply uses the refusing port, so NoRoom rather than 15 shows that the
        // text was refused before any connection was made.
        client.setPort(gateway ? gateway->port() : refusing.port());
        EXPECT_EQ(c.operation(client), GwStatus::NoRoom);
        EXPECT_EQ(cause, takeFailureCause());
        if (gateway) {
            EXPECT_EQ(statusesSentBack(gateway->log()), c.heard);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(trace.err().find("s3cr3t"), std::string::npos);
}

// Only the base name, "app-1.4.pkg", goes in the header, and the space in the directory name does
// not matter. Slot 9 becomes field 0x8009.
TEST_F(GwCfgCGTest, APackageTravelsUnderItsOwnFileName) {
    const std::string content(5000, 'z');
    std::filesystem::create_directories(scratch.path("sub dir"));
    const std::string path = scratch.write("sub dir/app-1.4.pkg", content);
    FakeGateway gateway(answering(statusMessage(0)));
    client.setPort(gateway.port());
    ASSERT_EQ(client.putPackageFile(Loopback, 9, path), 0);
    const kelmot::test::OpenedMessage sent = opened(gateway.log().received.at(0));
    EXPECT_EQ(sent.header.FileName, "app-1.4.pkg");
    EXPECT_EQ(sent.header.Field, 0x8009);
    EXPECT_EQ(sent.payload, bytesOf(content));
    EXPECT_TRUE(std::filesystem::exists(path)) << "the user's file is never removed";
}

TEST_F(GwCfgCGTest, ARebootRequestIsTheDocumentedFortyOneBytes) {
    FakeGateway gateway(answering(statusMessage(0)));
    client.setPort(gateway.port());
    ASSERT_EQ(client.reboot(Loopback), 0);
    // The parts compared byte for byte add up to 12 + 11 + 9 + 6 + 3 = 41 bytes.
    const Bytes expected =
        concat({{0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07},
                bytesOf("gwCfgServer"),
                Bytes(9, 0),
                bytesOf("REBOOT"),
                {0x00, 0x26, 0xC7}});
    EXPECT_EQ(gateway.log().received.at(0), expected);
}
