// The real client (GwCfgCG through GatewayLink) and the built kelmotctl against gateways that
// misbehave on purpose: answers trickled past the deadline, silence, a listener that never
// accepts, answers larger than what was asked for, and data where a status was due. One
// table of rows; a row is the hops of a gateway (scripts), the link's times, the operation
// and what it must end with, on the tool's side and on the gateway's.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gateway/GatewayLink.h"
#include "protocol/GatewayMessage.h"
#include "protocol/GwCfgCG.h"
#include "protocol/GwEndpoint.h"
#include "support/ChildProcess.h"
#include "support/HostileGateway.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "support/WireMessages.h"

using namespace kelmot;
using namespace kelmot::e2e;
using kelmot::test::answerMessage;
using kelmot::test::bytesOf;
using kelmot::test::Loopback;
using kelmot::test::statusMessage;
using kelmot::test::TempDir;
using kelmot::test::TraceCapture;

namespace {

using Operation = std::function<int(GwCfgCG&)>;

// Pairs a label with the client call it makes. The label appears in the failure message, and the
// call's return value is the status that a row's expectation is compared against.
struct Named {
    const char* name;
    Operation run;
};

// Every operation is aimed at Loopback and builds its arguments inside the lambda, so each row
// starts from fresh values.
const Named reboot{"reboot", [](GwCfgCG& c) { return c.reboot(Loopback); }};
// The text that is read is thrown away; only the returned status is checked.
const Named sysinfo{"getSysInfo", [](GwCfgCG& c) {
                        std::string text;
                        return c.getSysInfo(Loopback, text);
                    }};
// Four records of room, with the count set to that same length before the call.
const Named netStatus{"getNetStatus", [](GwCfgCG& c) {
                          NetStatusRecord records[4];
                          int count = 4;
                          return c.getNetStatus(Loopback, records, count);
                      }};
// Device type "eth" with number 0 selects the eth0 record, which the gateway's answer names with
// field 0x8200 in the rows below.
const Named eth0{"fetchNetworkSetting", [](GwCfgCG& c) {
                     NetworkSetting setting;
                     setting.deviceType = "eth";
                     setting.deviceNum = 0;
                     return c.fetchNetworkSetting(Loopback, setting);
                 }};
// Starts from default-constructed settings; only the status is kept.
const Named sharing{"fetchFirewallSettings", [](GwCfgCG& c) {
                        CGFirewallSettings settings;
                        return c.fetchFirewallSettings(Loopback, settings);
                    }};
// Only the status of the fetch is kept.
const Named dialTimes{"fetchDialTimes", [](GwCfgCG& c) {
                          CGDialTimes times;
                          return c.fetchDialTimes(Loopback, times);
                      }};
// Only the status of the fetch is kept.
const Named packages{"fetchPackageStatus", [](GwCfgCG& c) {
                         CGApplications applications;
                         return c.fetchPackageStatus(Loopback, applications);
                     }};
// An update rather than a fetch: NAT on with ppp0 shared, so the tool sends a firewall file. Rows
// use it for both direct and redirected updates.
const Named putSharing{"putFirewallSettings", [](GwCfgCG& c) {
                           CGFirewallSettings settings;
                           settings.setNatEnabled(true);
                           settings.setSharedIF("ppp0");
                           return c.putFirewallSettings(Loopback, settings);
                       }};

// A hop's script, given the port of the hop after it (0 for the last).
using Hop = std::function<HostileScript(std::uint16_t next)>;

// A hop that ignores the port after it and always plays the same script, whatever its place in the
// chain.
Hop plays(HostileScript script) {
    return [script](std::uint16_t) { return script; };
}

// Answers the request by sending the tool on to the next hop for the same item, as a
// gateway redirects an update.
Hop redirects(std::uint16_t classNumber, std::uint16_t field) {
    // After the request arrives, answers with an indirect PutData for the same class and field
    // that points at Loopback and the next hop's port. The tool's next connection therefore goes
    // to the hop built after this one.
    return [classNumber, field](std::uint16_t next) {
        GatewayMessage redirect;
        redirect.Class = classNumber;
        redirect.Field = field;
        redirect.Function = GwFunction::PutData;
        redirect.Source = GwSource::Indirect;
        redirect.FileName = "elsewhere";
        redirect.Address = Loopback;
        redirect.Port = next;
        return HostileScript{HostileStep::receive(),
                             HostileStep::send(kelmot::test::frame(redirect))};
    };
}

// Rows that give {} take these values: 2000 ms for the first chunk, 1000 ms for later ones, and
// the link's own deadline.
struct Times {
    int firstMs = 2000;
    int laterMs = 1000;
    int deadlineMs = 0; // the link's default
};

// One case for check. status is what the operation must return. toldBack is read with .at(i) for
// each hop, so it must have at least as many entries as hops.
struct Row {
    const char* what;
    Named operation;
    std::vector<Hop> hops; // empty: a listener that never accepts
    Times times;
    int status;
    std::vector<std::vector<int>> toldBack; // per hop, the statuses the gateway hears
    bool cutOff = false; ///< the tool hangs up while the gateway is still pouring
};

// A Size one byte over what an answer of a kind may announce: its payload limit and room
// for the longest name.
std::int32_t overLimit(std::int64_t limit) {
    // The sum is cast to 32 bits, so a limit L announces L + ShortAnswerSize + 1 bytes.
    return static_cast<std::int32_t>(limit + GwEndpoint::ShortAnswerSize + 1);
}

// Fills length bytes with 'a' and puts a line feed at indexes 63, 127 and so on. Text of 150 bytes
// therefore has breaks at 63 and 127 and ends without one.
Bytes systemText(std::size_t length) {
    Bytes text(length, 'a');
    for (std::size_t i = 63; i < length; i += 64)
        text[i] = '\n';
    return text;
}

// Reads the request, announces an answer of size bytes, then keeps sending up to budget bytes (256
// KiB unless a row raises it). A tool that refuses on the announcement should hang up well before
// the budget runs out.
HostileScript floods(std::uint16_t classNumber, std::uint16_t field, std::int32_t size,
                     std::int64_t budget = 256 * 1024) {
    return {HostileStep::receive(),
            HostileStep::flood(announcedAnswer(classNumber, field, size), budget)};
}

// Data the request did not ask for, then the status a well-behaved gateway would end with.
HostileScript offScript(const Bytes& data) {
    // After the unasked-for data comes a status 0. A tool that accepted the data would see an
    // ordinary ending, so only the data's kind can make it fail.
    return {HostileStep::receive(), HostileStep::send(data), HostileStep::send(statusMessage(0))};
}

// A short system status, used by the trickle rows here and by the kelmotctl test below.
const Bytes uptime = bytesOf("UPTIME|5\nPROCS|12\nLOADS|0.1 0.1 0.1\n");
// A package-status answer, used where the tool asked for something else.
const Bytes packageStatus = kelmot::test::concat({{5, 1}, bytesOf("meter 3.0.2|")});

// Fixture holding the scratch directory, which every row must leave empty.
class HostileGatewayTest : public ::testing::Test {
protected:
    // Each row gets its own link aimed at the first hop's port, with the row's three times.
    // Temporary files go into the fixture's scratch directory, which check requires to be empty
    // once the row is done.
    GatewayLink linkTo(std::uint16_t port, const Times& times) const {
        GatewayLink link;
        link.setPort(port);
        link.setTimeouts(times.firstMs, times.laterMs);
        link.setDeadline(times.deadlineMs);
        link.setTempDirectory(scratch.path());
        return link;
    }

    // Builds the hops, runs one operation, then checks each hop: that it accepted, what it was
    // told back, and that the tool closed. It also checks the cut-off when the row asks, and that
    // no temporary file was left.
    void check(const Row& row) {
        SCOPED_TRACE(row.what);
        // Built from the last hop back, since each redirect names the port after it.
        std::vector<std::unique_ptr<HostileGateway>> hops(row.hops.size());
        // The i-- > 0 condition runs from the last index down to 0, so hops[i + 1] exists by the
        // time hop i needs its port. The last hop gets 0.
        for (std::size_t i = hops.size(); i-- > 0;) {
            const std::uint16_t next = i + 1 < hops.size() ? hops[i + 1]->port() : 0;
            hops[i] = std::make_unique<HostileGateway>(row.hops[i](next), 3000);
        }
        std::unique_ptr<HostileGateway> deaf;
        // No hops means a listener that never accepts; the tool connects to its port instead.
        if (hops.empty()) deaf = std::make_unique<HostileGateway>(HostileGateway::NeverAccepting{});
        // With hops, the tool starts at the first one, and each redirect carries it on to the
        // next.
        const std::uint16_t port = hops.empty() ? deaf->port() : hops[0]->port();

        // The link and its client exist only for this one statement, so each row is a fresh
        // exchange.
        const int status = row.operation.run(*linkTo(port, row.times).makeClient());
        EXPECT_EQ(status, row.status) << row.operation.name;
        // A row without hops skips this loop; its expected toldBack is empty.
        for (std::size_t i = 0; i < hops.size(); ++i) {
            const HostileLog& log = hops[i]->log();
            EXPECT_TRUE(log.accepted) << "hop " << i;
            EXPECT_EQ(statusesToldBack(log), row.toldBack.at(i)) << "hop " << i;
            EXPECT_TRUE(log.peerClosed) << "hop " << i;
        }
        // Only the two-gigabyte row sets cutOff. There the gateway's 64 MiB budget can only be cut
        // short if the tool stops reading.
        if (row.cutOff) {
            ASSERT_FALSE(hops.empty());
            EXPECT_TRUE(hops[0]->log().cutOff) << "the tool read the whole oversized answer";
        }
        // Checked after every row, failing ones included, so an exchange that ends on an error
        // must still remove what it wrote.
        EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << "a temporary file survived";
    }

    // Created and removed with the fixture, so every row of the one test shares it.
    TempDir scratch;
    TraceCapture trace;
};

} // namespace

TEST_F(HostileGatewayTest, EveryExchangeEndsBoundedCappedAndOnlyOnTheAnswerItAskedFor) {
    // Just under the 32-bit maximum. The flood behind it sends at most 64 << 20 bytes, far less
    // than it announces.
    const std::int32_t wide = 0x7FFFFFF0;
    // One byte more than a status-only answer may hold, for reboot and update, which expect
    // nothing but a status.
    const std::int32_t shortOver = GwEndpoint::ShortAnswerSize + 1;
    // Deadline rows: in the first, each byte beats the 1000 ms later-chunk time-out, but the whole
    // answer outlasts the 600 ms deadline. In the second, the default deadline is, by the row's
    // name, ten times 300 ms, or 3000 ms, and 150 text bytes at 30 each already pass 4500. In the
    // redirect row the 800 ms deadline covers both hops, so each hop hears Timeout.
    const Row rows[] = {
        // Whole-exchange deadline: each byte comes in time for the later-chunk time-out.
        {"trickled answer",
         sysinfo,
         {plays({HostileStep::receive(),
                 HostileStep::trickle(answerMessage(GwClass::System, 0, uptime), 40)})},
         {2000, 1000, 600},
         GwStatus::DeadlinePassed,
         {{GwStatus::Timeout}}},
        {"trickled answer against the default deadline, ten times the first-chunk time-out",
         sysinfo,
         {plays({HostileStep::receive(),
                 HostileStep::trickle(answerMessage(GwClass::System, 0, systemText(150)), 30)})},
         {300, 300, 0},
         GwStatus::DeadlinePassed,
         {{GwStatus::Timeout}}},
        {"silence shorter than the first-chunk time-out but longer than the deadline",
         eth0,
         {plays({HostileStep::receive(), HostileStep::silence(1500)})},
         {5000, 1000, 300},
         GwStatus::DeadlinePassed,
         {{GwStatus::Timeout}}},
        {"silence longer than the first-chunk time-out",
         eth0,
         {plays({HostileStep::receive(), HostileStep::silence(1500)})},
         {300, 300, 0},
         GwStatus::Timeout,
         {{GwStatus::Timeout}}},
        {"trickle on the hop a redirect opened",
         putSharing,
         {redirects(GwClass::FireWall, GwField::Firewall),
          plays({HostileStep::receive(),
                 HostileStep::trickle(answerMessage(GwClass::FireWall, GwField::Firewall,
                                                    bytesOf("NAT|ppp0|\nNAT|eth0|\n")),
                                      40)})},
         {2000, 1000, 800},
         GwStatus::DeadlinePassed,
         {{GwStatus::Timeout}, {GwStatus::Timeout}}},
        // Connecting is bounded by the first-chunk time-out, and by the deadline.
        {"listener that never accepts", eth0, {}, {300, 300, 0}, GwStatus::NoConnection, {}},
        {"listener that never accepts, deadline first",
         eth0,
         {},
         {5000, 1000, 300},
         GwStatus::DeadlinePassed,
         {}},
        // Answers larger than their kind may be are refused on their announcement.
        {"system status over its limit",
         sysinfo,
         {plays(floods(GwClass::System, 0, overLimit(GwCfgCG::SystemStatusLimit)))},
         {},
         GwStatus::TooLarge,
         {{GwStatus::TooLarge}}},
        {"system status at its limit",
         sysinfo,
         {plays({HostileStep::receive(),
                 HostileStep::send(
                     answerMessage(GwClass::System, 0, systemText(GwCfgCG::SystemStatusLimit)))})},
         {},
         GwStatus::NoError,
         {{GwStatus::NoError}}},
        {"interface status over its limit",
         netStatus,
         {plays(floods(GwClass::Network, 0, overLimit(GwCfgCG::NetStatusLimit)))},
         {},
         GwStatus::TooLarge,
         {{GwStatus::TooLarge}}},
        {"interface record over its limit",
         eth0,
         {plays(floods(GwClass::Network, 0x8200, overLimit(GwCfgCG::InterfaceRecordLimit)))},
         {},
         GwStatus::TooLarge,
         {{GwStatus::TooLarge}}},
        {"firewall.cfg over its limit",
         sharing,
         {plays(
             floods(GwClass::FireWall, GwField::Firewall, overLimit(GwCfgCG::FirewallFileLimit)))},
         {},
         GwStatus::TooLarge,
         {{GwStatus::TooLarge}}},
        {"modMgr.cfg over its limit",
         dialTimes,
         {plays(
             floods(GwClass::Package, GwField::DialTimes, overLimit(GwCfgCG::DialTimesFileLimit)))},
         {},
         GwStatus::TooLarge,
         {{GwStatus::TooLarge}}},
        {"package status over its limit",
         packages,
         {plays(floods(GwClass::Package, 0, overLimit(GwCfgCG::PackageStatusLimit)))},
         {},
         GwStatus::TooLarge,
         {{GwStatus::TooLarge}}},
        {"reboot answered with more than a status holds",
         reboot,
         {plays(floods(GwClass::System, 0, shortOver))},
         {},
         GwStatus::TooLarge,
         {{GwStatus::TooLarge}}},
        {"update answered with more than a status holds",
         putSharing,
         {plays(floods(GwClass::FireWall, GwField::Firewall, shortOver))},
         {},
         GwStatus::TooLarge,
         {{GwStatus::TooLarge}}},
        {"two gigabytes announced",
         sysinfo,
         {plays(floods(GwClass::System, 0, wide, 64 << 20))},
         {},
         GwStatus::TooLarge,
         {{GwStatus::TooLarge}},
         true},
        // Data where a status was due, or data of another item than the one asked for.
        {"reboot answered with a package status",
         reboot,
         {plays(offScript(answerMessage(GwClass::Package, 0, packageStatus)))},
         {},
         GwStatus::BadFormat,
         {{GwStatus::BadFormat}}},
        {"update answered with the file it sent",
         putSharing,
         {plays(offScript(
             answerMessage(GwClass::FireWall, GwField::Firewall, bytesOf("NAT|ppp0|\n"))))},
         {},
         GwStatus::BadFormat,
         {{GwStatus::BadFormat}}},
        {"system status asked, package status answered",
         sysinfo,
         {plays(offScript(answerMessage(GwClass::Package, 0, packageStatus)))},
         {},
         GwStatus::BadFormat,
         {{GwStatus::BadFormat}}},
        // A redirected update is a Get Data on the next hop: its data is the answer there.
        {"redirected update answered with the forwarded item",
         putSharing,
         {redirects(GwClass::FireWall, GwField::Firewall),
          plays({HostileStep::receive(),
                 HostileStep::send(answerMessage(GwClass::FireWall, GwField::Firewall,
                                                 bytesOf("NAT|ppp0|\n")))})},
         {},
         GwStatus::NoError,
         {{GwStatus::NoError}, {GwStatus::NoError}}},
        {"redirected update answered with another item",
         putSharing,
         {redirects(GwClass::FireWall, GwField::Firewall),
          plays(offScript(answerMessage(GwClass::Package, 0, packageStatus)))},
         {},
         GwStatus::BadFormat,
         {{GwStatus::BadFormat}, {GwStatus::BadFormat}}},
    };
    // check reports through EXPECT, so a failing row does not stop the rows after it. Its ASSERT
    // leaves only check itself.
    for (const Row& row : rows)
        check(row);
}

namespace {

// exit stays -1 unless runToEnd sets it.
struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

// Runs the built tool with args after its path, in directory, and allows it 30 seconds.
Outcome kelmotctl(const std::vector<std::string>& args, const std::string& directory) {
    std::vector<std::string> argv = {KELMOTCTL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome run;
    run.exit = runToEnd(argv, run.out, run.err, Seconds(30), directory);
    return run;
}

} // namespace

// Each block starts its own gateway and destroys it before the next block starts.
TEST(HostileGatewayKelmotctl, TheDeadlineAndTheCapsEndCommandsWithTheirStatus) {
    TempDir work;
    // The same trickled system status as the first row, reused for the backup below.
    const HostileScript trickle = {
        HostileStep::receive(),
        HostileStep::trickle(answerMessage(GwClass::System, 0, uptime), 40)};
    {
        HostileGateway gateway(trickle, 3000);
        // --timeout 1 and --deadline 0.6 are seconds. They match the link's 1000 ms later-chunk
        // time-out and 600 ms deadline in the first row.
        const Outcome run = kelmotctl({"--timeout", "1", "--deadline", "0.6", "--port",
                                       std::to_string(gateway.port()), "127.0.0.1", "sysinfo"},
                                      work.path());
        // The exit code is the status itself, and stdout stays empty on failure.
        EXPECT_EQ(run.exit, GwStatus::DeadlinePassed) << run.err;
        EXPECT_EQ(run.err, "error 101: The exchange took longer than its deadline\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(statusesToldBack(gateway.log()), std::vector<int>{GwStatus::Timeout});
    }
    {
        // No time options: the refusal happens on the announcement, so the tool's defaults are
        // enough.
        HostileGateway gateway(floods(GwClass::System, 0, overLimit(GwCfgCG::SystemStatusLimit)),
                               3000);
        const Outcome run = kelmotctl(
            {"--port", std::to_string(gateway.port()), "127.0.0.1", "sysinfo"}, work.path());
        EXPECT_EQ(run.exit, GwStatus::TooLarge) << run.err;
        EXPECT_EQ(run.err, "error 9: Data size was too large\n");
        EXPECT_EQ(statusesToldBack(gateway.log()), std::vector<int>{GwStatus::TooLarge});
    }
    {
        // The fleet commands take the deadline too; the first section already runs out.
        HostileGateway gateway(std::vector<HostileScript>(4, trickle), 2000);
        // The gateway has four scripts ready, yet only one Timeout comes back. backup stops at its
        // first section once the deadline has passed.
        const Outcome run = kelmotctl({"backup", "-o", work.path("site.klx"), "--port",
                                       std::to_string(gateway.port()), "--timeout", "1",
                                       "--deadline", "0.6", "127.0.0.1"},
                                      work.path());
        EXPECT_EQ(run.exit, GwStatus::DeadlinePassed) << run.err;
        EXPECT_NE(run.err.find("error 101: The exchange took longer than its deadline"),
                  std::string::npos)
            << run.err;
        // Only the first connection is told anything; no later section reaches the gateway.
        EXPECT_EQ(statusesToldBack(gateway.log()), std::vector<int>{GwStatus::Timeout});
    }
}
