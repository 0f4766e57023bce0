// The gateway search: the dialog's ticks against scripted answers on loopback, and the
// whole Search For Gateways command against the emulator. Every search here goes to
// loopback or into namespaces of the test's own making.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/gauge.h>
#include <wx/listbox.h>

#include "app/DeviceList.h"
#include "app/KelmotTopFrame.h"
#include "discovery/DiscoveryDatagram.h"
#include "discovery/GwSearchDialog.h"
#include "discovery/SearchTargets.h"
#include "platform/NetworkInterfaces.h"
#include "platform/Socket.h"
#include "support/DeviceFixtures.h"
#include "support/Emulator.h"
#include "support/FrameFixture.h"
#include "support/GuiTest.h"
#include "support/NamespacePair.h"
#include "support/TraceCapture.h"
#include "support/TwoCardSite.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// Loopback in host order. The scripted gateways bind to it, and the dialog tests search only it.
constexpr std::uint32_t Loopback = 0x7F000001u;

using Datagram = std::vector<std::uint8_t>;

// Encodes one announcement the way a gateway would send it, for the scripted gateways to reply
// with.
Datagram answer(const std::string& mac, std::uint16_t hardwareId, const std::string& ip) {
    GatewayAnnouncement gateway;
    gateway.hardwareId = hardwareId;
    gateway.mac = macOf(mac);
    gateway.address = ipOf(ip);
    auto bytes = DiscoveryDatagram::answer(gateway);
    return Datagram(bytes.begin(), bytes.end());
}

// Example: n = 300 is 0x012C, giving "00:90:E8:00:01:2C". The 18 bytes hold 17 characters and the
// terminator.
std::string macNumber(int n) {
    char text[18];
    std::snprintf(text, sizeof text, "00:90:E8:00:%02X:%02X", (n >> 8) & 0xFF, n & 0xFF);
    return text;
}

/// Gateways of the test's own making: waits for the search request on loopback and
/// answers with exactly the datagrams given.
class ScriptedGateways {
public:
    // Binding to port 0 lets the system pick a free port. That port is read back and given to the
    // dialog as its target port.
    ScriptedGateways() {
        socket = Socket::create(false);
        Socket::bind(socket, Loopback, 0);
        port = Socket::localPort(socket);
    }
    ~ScriptedGateways() { Socket::close(socket); }

    /// How many search requests have reached the gateways since last asked (at most 16).
    int requestsWaiting() {
        int count = 0;
        std::uint8_t request[64];
        // Waits zero time for each datagram, so only what is already queued is counted. Datagrams
        // of any other size are read and dropped uncounted. `asker` and `askerPort` are updated on
        // every read, so `reply` goes to the last sender.
        for (int n = 0; n < 16 && Socket::waitReadable(socket, 0) == 1; ++n)
            if (Socket::receiveFrom(socket, request, sizeof request, &asker, &askerPort) ==
                static_cast<long>(DiscoveryDatagram::RequestSize))
                ++count;
        return count;
    }
    /// Sends one datagram to whoever asked last.
    bool reply(const Datagram& datagram) {
        return Socket::sendTo(socket, datagram.data(), datagram.size(), asker, askerPort) >= 0;
    }

    // Waits up to 2 s for one request of exactly RequestSize bytes, then sends every datagram in
    // order. Returns false if no request came, the request had the wrong size, or a send failed.
    bool answer(const std::vector<Datagram>& datagrams) {
        if (Socket::waitReadable(socket, 2000) != 1) return false;
        std::uint8_t request[64];
        if (Socket::receiveFrom(socket, request, sizeof request, &asker, &askerPort) !=
            static_cast<long>(DiscoveryDatagram::RequestSize))
            return false;
        for (const Datagram& d : datagrams)
            if (!reply(d)) return false;
        return true;
    }

    std::uint16_t port = 0;

private:
    SocketHandle socket = NoSocket;
    std::uint32_t asker = 0;
    std::uint16_t askerPort = 0;
};

class SearchDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = std::make_unique<GwSearchDialog>(nullptr, wxID_ANY, "Search");
        // The dialog's only target is loopback, sent to the scripted gateways' port.
        dialog->setTarget({SearchTarget{Loopback, 0, ""}}, gateways.port);
        // The test drives the ticks itself and never pumps events, so the dialog's own
        // timer never fires.
        dialog->startSearch();
    }
    std::vector<std::string> listed() const {
        std::vector<std::string> lines;
        for (unsigned n = 0; n < dialog->getList()->GetCount(); ++n)
            lines.push_back(dialog->getList()->GetString(n).utf8_string());
        return lines;
    }
    /// Ticks until the search ends by itself.
    void tickToTheEnd() {
        // The 1000-tick bound keeps a search that never ends from hanging the test.
        for (int n = 0; n < 1000 && dialog->isTimerRunning(); ++n)
            dialog->tick();
    }

    ScriptedGateways gateways;
    std::unique_ptr<GwSearchDialog> dialog;
};

} // namespace

TEST_F(SearchDialogTest, ReadsAtMostFiveAnswersATickAndKeepsOnlyDa7110s) {
    std::vector<Datagram> answers;
    for (int n = 6; n >= 1; --n)
        answers.push_back(answer(macNumber(n), 0x7110, "127.0.0.1" + std::to_string(n)));
    ASSERT_TRUE(gateways.answer(answers));
    EXPECT_FALSE(dialog->getDoneButton()->IsEnabled());
    EXPECT_TRUE(dialog->getCancelButton()->IsEnabled());

    LogCapture log;
    dialog->tick();
    EXPECT_EQ(5u, listed().size());
    // After one tick the gauge stands at 200. The sixth answer waits for the second tick.
    EXPECT_EQ(200, dialog->getGauge()->GetValue());
    dialog->tick();
    ASSERT_EQ(6u, listed().size());
    EXPECT_EQ("00:90:E8:00:00:06 127.0.0.16 (lo)", listed()[0]); // in the order they came
    EXPECT_TRUE(
        log.contains("Found device with MAC=00:90:E8:00:00:06 hwID=7110 and ip=127.0.0.16"));
    // Although number 6 arrived first, the found devices come back with number 1 first and number
    // 6 last.
    std::vector<std::string> macs;
    for (const MacAddress& mac : dialog->foundDevices().macList())
        macs.push_back(mac.toString());
    EXPECT_EQ(macNumber(1), macs.front());
    EXPECT_EQ(macNumber(6), macs.back());
    EXPECT_TRUE(dialog->foundDevices().isModified());
}

TEST_F(SearchDialogTest, AnswersStillWaitingWhenTheTimeIsUpAreListedToo) {
    // Takes the one request sent at start, so `reply` below has an asker to answer.
    ASSERT_EQ(1, gateways.requestsWaiting());
    // `ticks` is the whole search; the loop runs ticks - 2 of them and leaves two. With a 15000 ms
    // search and 200 ms ticks, 75 ticks make the search, 73 are run here, and the last two follow.
    const int ticks = GwSearchDialog::SearchMs / GwSearchDialog::TickMs;
    for (int n = 1; n < ticks - 1; ++n)
        dialog->tick();
    // Twelve gateways answer just before the end: one tick takes five of them.
    for (int n = 1; n <= 12; ++n)
        ASSERT_TRUE(gateways.reply(answer(macNumber(n), 0x7110, "127.0.1." + std::to_string(n))));
    // A short pause lets the twelve datagrams reach the socket before the tick reads.
    wxMilliSleep(50);
    dialog->tick();
    EXPECT_EQ(5u, listed().size());
    // The final tick ends the search yet lists all seven answers still waiting, beyond the five a
    // tick otherwise takes.
    dialog->tick();
    EXPECT_FALSE(dialog->isTimerRunning());
    EXPECT_EQ(12u, listed().size()) << "the rest were heard in time";
    EXPECT_EQ(12u, dialog->foundDevices().deviceCount());
}

// Seven answers: two identical, one with hardware id 4511, one whose id bytes are swapped
// (0x1071), one cut to 17 bytes, one two bytes too long, and one with a zero MAC. Only two are
// listed.
TEST_F(SearchDialogTest, AnswersAreDecodedOrDroppedByTheirBytes) {
    Datagram swapped = answer("00:90:E8:00:00:05", 0x1071, "127.0.0.15");
    Datagram shortOne = answer("00:90:E8:00:00:06", 0x7110, "127.0.0.16");
    shortOne.resize(17);
    Datagram longOne = answer("00:90:E8:00:00:07", 0x7110, "192.168.1.10");
    longOne.push_back(0xEE);
    longOne.push_back(0xEE);
    ASSERT_TRUE(
        gateways.answer({answer("00:90:E8:00:00:01", 0x7110, "127.0.0.11"),
                         answer("00:90:E8:00:00:01", 0x7110, "127.0.0.11"),
                         answer("00:90:E8:00:00:04", 0x4511, "127.0.0.14"), swapped, shortOne,
                         longOne, answer("00:00:00:00:00:00", 0x7110, "127.0.0.17")}));
    LogCapture log;
    TraceCapture refusals; // the session's own "Invalid type or MACAddress"
    // Three ticks can read up to fifteen answers, more than the seven sent.
    for (int n = 0; n < 3; ++n)
        dialog->tick();

    // The repeated answer is listed once; 192.168.1.10 is no address of lo's network.
    EXPECT_EQ((std::vector<std::string>{"00:90:E8:00:00:01 127.0.0.11 (lo)",
                                        "00:90:E8:00:00:07 192.168.1.10 (lo) outside network"}),
              listed());
    // The 4511 and 1071 answers are logged as found but not listed. The short answer is never
    // logged at all.
    EXPECT_TRUE(
        log.contains("Found device with MAC=00:90:E8:00:00:04 hwID=4511 and ip=127.0.0.14"));
    EXPECT_TRUE(log.contains("hwID=1071"));
    EXPECT_FALSE(log.contains("00:90:E8:00:00:06"));
    // The over-long answer is still kept, as a DA7110 with contact address 192.168.1.10.
    KelmotSettings found = dialog->foundDevices();
    EXPECT_EQ(2u, found.deviceCount());
    Device device = stored(found, "00:90:E8:00:00:07");
    EXPECT_EQ("DA7110", device.getType().name());
    EXPECT_EQ("192.168.1.10", contactOf(device));
}

// All 300 share one address, so only their MACs tell them apart. 60 ticks at five answers a tick
// is exactly 300.
TEST_F(SearchDialogTest, ThreeHundredGatewaysAnsweringAtOnceAreAllRead) {
    std::vector<Datagram> answers;
    for (int n = 1; n <= 300; ++n)
        answers.push_back(answer(macNumber(n), 0x7110, "127.0.0.11"));
    ASSERT_TRUE(gateways.answer(answers));
    LogCapture log;
    for (int n = 0; n < 60; ++n)
        dialog->tick();
    EXPECT_EQ(300u, listed().size());
    EXPECT_EQ(300u, dialog->foundDevices().deviceCount());
}

TEST_F(SearchDialogTest, ASilentSearchEndsByItselfAfterFifteenSecondsWithTheFirewallHint) {
    // Takes the request and sends nothing back.
    ASSERT_TRUE(gateways.answer({}));
    LogCapture log;
    for (int n = 0; n < 74; ++n)
        dialog->tick();
    // 74 ticks × 200 = 14800. The search is still running, and the silence warning is not yet
    // logged.
    EXPECT_EQ(14800, dialog->getGauge()->GetValue());
    EXPECT_FALSE(log.contains("Shutting down timer"));
    EXPECT_FALSE(log.contains("No gateway answered")) << "only once the search is over";
    EXPECT_TRUE(dialog->isTimerRunning());
    // The 75th tick ends the search and logs the warning exactly once, naming the target and the
    // gateways' port.
    dialog->tick();
    EXPECT_TRUE(log.contains("Shutting down timer"));
    EXPECT_EQ(1u, log.count("Warning: No gateway answered the search (sent to 127.0.0.1)"));
    EXPECT_TRUE(log.contains("UDP datagrams from port " + std::to_string(gateways.port)));
    EXPECT_FALSE(dialog->isTimerRunning());
    EXPECT_TRUE(dialog->getDoneButton()->IsEnabled());
    EXPECT_FALSE(dialog->getCancelButton()->IsEnabled());
    EXPECT_TRUE(listed().empty());
}

TEST_F(SearchDialogTest, TheRequestGoesOutAgainAtOneAndThreeSecondsAndRepeatsAreListedOnce) {
    const Datagram gateway = answer("00:90:E8:00:00:01", 0x7110, "127.0.0.11");
    struct Step {
        int ticks;    // run before counting
        int requests; // that reached the gateways meanwhile
    } steps[] = {{0, 1}, {4, 0}, {1, 1}, {9, 0}, {1, 1}, {60, 0}};
    LogCapture log;
    int elapsed = 0;
    for (const Step& step : steps) {
        for (int n = 0; n < step.ticks; ++n)
            dialog->tick();
        elapsed += step.ticks * GwSearchDialog::TickMs;
        // Failures inside this step are labelled with the elapsed milliseconds.
        SCOPED_TRACE(elapsed);
        // Each request earns the same answer, as from a gateway that hears them all.
        const int requests = gateways.requestsWaiting();
        EXPECT_EQ(step.requests, requests);
        for (int n = 0; n < requests; ++n)
            ASSERT_TRUE(gateways.reply(gateway));
    }
    EXPECT_FALSE(dialog->isTimerRunning());
    // Three identical answers give one line and one log entry.
    EXPECT_EQ((std::vector<std::string>{"00:90:E8:00:00:01 127.0.0.11 (lo)"}), listed());
    EXPECT_EQ(1u, log.count("Found device with MAC=00:90:E8:00:00:01"));
}

TEST_F(SearchDialogTest, AGatewayOutsideItsInterfacesNetworkIsMarkedAndExplained) {
    ASSERT_TRUE(gateways.answer({answer("00:90:E8:00:00:09", 0x7110, "10.9.9.9"),
                                 answer("00:90:E8:00:00:01", 0x7110, "127.0.0.11")}));
    LogCapture log;
    tickToTheEnd();
    EXPECT_EQ((std::vector<std::string>{"00:90:E8:00:00:09 10.9.9.9 (lo) outside network",
                                        "00:90:E8:00:00:01 127.0.0.11 (lo)"}),
              listed());
    EXPECT_EQ(1u, log.count("Warning: Gateway 00:90:E8:00:00:09 at 10.9.9.9 answered on lo "
                            "(127.0.0.0/8) but is outside that network"));
    EXPECT_EQ(1u, log.count("Warning: ")) << "no other warning, the silence hint least of all";
    // `foundOn` maps each MAC to the interface that heard it and to its outside-network flag.
    const LastSearch expected{{macOf("00:90:E8:00:00:01"), FoundOn{"lo", false}},
                              {macOf("00:90:E8:00:00:09"), FoundOn{"lo", true}}};
    EXPECT_TRUE(expected == dialog->foundOn());
    EXPECT_EQ(2u, dialog->foundDevices().deviceCount());
}

TEST(SearchDialogLengthTest, TheGaugeSpansFifteenSecondsOrTheSweepOfAWideBlock) {
    struct Case {
        const char* targets;
        bool longer; // than 15 s
    } cases[] = {{"127.0.0.1", false}, {"127.77.0.0/16", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targets);
        std::vector<TargetBlock> blocks;
        std::string problem;
        ASSERT_TRUE(SearchTargets::parse(c.targets, blocks, problem)) << problem;
        GwSearchDialog dialog(nullptr, wxID_ANY, "Search");
        dialog.setTarget(SearchTargets::expand(blocks, {}), 9); // nothing listens on port 9
        dialog.startSearch(); // no tick: the sweep stops at its first request
        ASSERT_NE(nullptr, dialog.getSession());
        const int expected =
            c.longer ? static_cast<int>(dialog.getSession()->sendingEndsMs()) + 2000 : 15000;
        EXPECT_EQ(expected, dialog.searchLengthMs());
        EXPECT_EQ(expected, dialog.getGauge()->GetRange());
        if (c.longer) {
            EXPECT_LT(16000, expected) << "a sweep of 65,534 addresses";
        }
    }
}

TEST(SearchDialogLayoutTest, NamesIdsAndRange) {
    GwSearchDialog dialog(nullptr, wxID_ANY, "Search");
    EXPECT_EQ("dialog", dialog.GetName().utf8_string());
    EXPECT_EQ(GwSearchDialog::ListId, dialog.getList()->GetId());
    EXPECT_EQ("listBox", dialog.getList()->GetName().utf8_string());
    EXPECT_EQ(GwSearchDialog::GaugeId, dialog.getGauge()->GetId());
    EXPECT_EQ(15000, dialog.getGauge()->GetRange());
    EXPECT_EQ(wxID_OK, dialog.getDoneButton()->GetId());
    EXPECT_EQ("Done", dialog.getDoneButton()->GetLabel());
    EXPECT_EQ(wxID_CANCEL, dialog.getCancelButton()->GetId());
    // The session is null before the search starts.
    EXPECT_EQ(nullptr, dialog.getSession()); // nothing is sent before ShowModal
}

// The window's search as on a site: the dialog broadcasts from one network namespace and
// 300 emulated gateways answer from another over a veth link. Root only; skipped elsewhere.
TEST(SearchInNamespacesTest, ThreeHundredGatewaysAnswerTheBroadcastAndAreAllListed) {
    // Skipped unless run as root; skipped too if namespaces cannot be made.
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root; not run";
    e2e::NamespacePair net(e2e::NamespacePair::Layout{});
    if (!net.created())
        GTEST_SKIP() << "network namespaces are not allowed here: " << net.problem();
    ASSERT_TRUE(net.ok()) << net.problem();
    e2e::Emulator emulator({"--gateways", "300", "--base-address", "10.98.0.1",
                            "--discovery-address", "0.0.0.0", "--allow-non-loopback"},
                           net.inside(net.b()));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();

    // The default targets, every broadcast interface of A (va) on port 4800: the socket
    // and the interface list are made inside A.
    GwSearchDialog dialog(nullptr, wxID_ANY, "Search");
    {
        // The namespace switch lasts only for this block. The ticks that follow still read from
        // the socket made inside A.
        e2e::ThreadInNamespace inA(net.a());
        ASSERT_TRUE(inA.ok());
        dialog.startSearch();
    }
    LogCapture log;
    // Real 200 ms sleeps between ticks for the full search length, so answers arrive at their real
    // pace.
    for (int n = 0; n < GwSearchDialog::SearchMs / GwSearchDialog::TickMs; ++n) {
        wxMilliSleep(GwSearchDialog::TickMs);
        dialog.tick();
    }
    std::set<std::string> lines;
    for (unsigned n = 0; n < dialog.getList()->GetCount(); ++n)
        lines.insert(dialog.getList()->GetString(n).utf8_string());
    EXPECT_EQ(300u, dialog.getList()->GetCount());
    // The set would be smaller than the list's count if any gateway had been listed twice.
    EXPECT_EQ(300u, lines.size()) << "a gateway listed twice";
    // The gateways' subnet is routed beyond the link, so none is in va's own network.
    EXPECT_EQ(1u, lines.count("00:90:E8:00:01:2C 10.98.1.44 (va) outside network"));
    EXPECT_EQ(300u, dialog.foundDevices().deviceCount());
    EXPECT_TRUE(dialog.getDoneButton()->IsEnabled());
}

// The window's search on a laptop with two network cards (see TwoCardSite): every gateway
// of both LANs is listed with its card, lan2's are flagged with the warning, and the routed
// subnet (no broadcast reaches it) is not searched by default.
TEST(SearchInNamespacesTest, TwoCardsAreBothSearchedAndTheOutsidersFlagged) {
    e2e::TwoCardSite site;
    // Skipped when the two-card site cannot be built. Any other problem building it fails the
    // test.
    if (!site.unavailable.empty()) GTEST_SKIP() << site.unavailable;
    ASSERT_EQ("", site.problem);

    GwSearchDialog dialog(nullptr, wxID_ANY, "Search");
    LogCapture log;
    {
        e2e::ThreadInNamespace inPc(site.net.name("pc"));
        ASSERT_TRUE(inPc.ok());
        dialog.startSearch();
    }
    // Past the last repeat at 3 s, with time for the answers.
    for (int n = 0; n < 5000 / GwSearchDialog::TickMs; ++n) {
        wxMilliSleep(GwSearchDialog::TickMs);
        dialog.tick();
    }
    // A multiset, so a line listed twice shows up in the comparison.
    std::multiset<std::string> lines;
    for (unsigned n = 0; n < dialog.getList()->GetCount(); ++n)
        lines.insert(dialog.getList()->GetString(n).utf8_string());
    EXPECT_EQ((std::multiset<std::string>{
                  "00:90:E8:00:00:01 10.91.0.17 (lan1)", "00:90:E8:00:00:02 10.91.0.18 (lan1)",
                  "00:90:E8:00:00:03 10.91.0.19 (lan1)", "00:90:E8:00:00:04 10.91.0.20 (lan1)",
                  "00:90:E8:00:02:01 10.9.9.1 (lan2) outside network",
                  "00:90:E8:00:02:02 10.9.9.2 (lan2) outside network",
                  "00:90:E8:00:02:03 10.9.9.3 (lan2) outside network"}),
              lines);
    // Each of the three lan2 gateways gets its advice logged exactly once. No other warning
    // appears.
    for (const char* n : {"1", "2", "3"})
        EXPECT_EQ(1u, log.count("Warning: " +
                                e2e::TwoCardSite::outsideAdvice(std::string("00:90:E8:00:02:0") + n,
                                                                std::string("10.9.9.") + n)))
            << log.text();
    EXPECT_EQ(3u, log.count("Warning: ")) << log.text();
    const LastSearch found = dialog.foundOn();
    ASSERT_EQ(7u, found.size());
    EXPECT_EQ("lan2", found.at(MacAddress({0x00, 0x90, 0xE8, 0x00, 0x02, 0x01})).interfaceName);
    EXPECT_TRUE(found.at(MacAddress({0x00, 0x90, 0xE8, 0x00, 0x02, 0x01})).outsideNetwork);
    EXPECT_FALSE(found.at(MacAddress({0x00, 0x90, 0xE8, 0x00, 0x00, 0x01})).outsideNetwork);
    EXPECT_EQ(7u, dialog.foundDevices().deviceCount());
}

namespace {

/// Lets the real dialog run until `count` lines are listed, then presses Cancel.
ExpectDialog<GwSearchDialog> searchUntilListed(unsigned count) {
    // Fails the test if fewer than `count` lines are listed within 10 s, then answers Cancel
    // either way.
    return ExpectDialog<GwSearchDialog>([count](GwSearchDialog* dialog) {
        EXPECT_EQ("Search", dialog->GetTitle().utf8_string());
        EXPECT_TRUE(pumpUntil([&] { return dialog->getList()->GetCount() >= count; }, 10000))
            << dialog->getList()->GetCount() << " listed";
        return wxID_CANCEL;
    });
}

} // namespace

class SearchCommandTest : public FrameFixture {
protected:
    void SetUp() override {
        // Three DA7110s plus one VU4511, each answering twice. Both ports are left for the system
        // to pick, and addresses start at 127.0.4.1.
        emulator = std::make_unique<e2e::Emulator>(std::vector<std::string>{
            "--gateways", "3", "--add-type", "VU4511", "--answer-twice", "--discovery-port", "0",
            "--config-port", "0", "--base-address", "127.0.4.1"});
        ASSERT_TRUE(emulator->ok()) << emulator->errors();
        // The search goes where the program setting says; the port comes from the option.
        auto* config =
            new wxFileConfig("Kelmot", "Brackwell Technology Inc.", directory.path("Kelmot.conf"));
        config->Write("SEARCH_ADDRESS", "127.0.0.1");
        delete wxConfigBase::Set(config);
        LaunchOptions options;
        options.searchPort = static_cast<std::uint16_t>(emulator->service("discovery").port);
        openFrame(options);
    }
    void TearDown() override {
        // The frame is torn down before the configuration is removed and deleted.
        FrameFixture::TearDown();
        delete wxConfigBase::Set(nullptr);
    }

    std::unique_ptr<e2e::Emulator> emulator;
};

TEST_F(SearchCommandTest, SearchMergesTheGatewaysFoundAndASecondSearchUpdatesThem) {
    // The session already holds one gateway that the emulator lacks. After the search there are
    // four devices, that one highlighted and without an interface.
    loadSession({configuredGateway("00:90:E8:00:00:09", "10.0.0.9")});
    {
        LogCapture log;
        // Three lines: each DA7110 answered twice, but is listed once; Cancel comes early.
        wxTEST_DIALOG(command(KelmotTopFrame::SearchButtonId), searchUntilListed(3));
        EXPECT_TRUE(log.contains("Syncing current device"));
        for (const char* mac : {"00:90:E8:00:00:01", "00:90:E8:00:00:02", "00:90:E8:00:00:03"})
            EXPECT_EQ(1u, log.count(std::string("Added a new Device (") + mac + ")\n")) << mac;
        EXPECT_TRUE(log.contains("hwID=4511"));
    }
    KelmotSettings& session = frame->getSession();
    EXPECT_EQ(4u, session.deviceCount());
    // The second gateway's contact address is the one the emulator gave it.
    EXPECT_EQ("127.0.4.2", contactOf(stored(session, "00:90:E8:00:00:02")));
    DeviceList* list = frame->getDeviceList();
    ASSERT_EQ(4, list->GetItemCount());
    EXPECT_EQ("00:90:E8:00:00:01", list->GetItemText(0, 1));
    EXPECT_EQ("127.0.4.1", list->GetItemText(0, 2));
    EXPECT_EQ("lo", list->GetItemText(0, 3));
    EXPECT_FALSE(list->isHighlighted(0));
    EXPECT_FALSE(list->isOutsideNetwork(0));
    EXPECT_TRUE(list->isHighlighted(3)) << "the device the search did not find";
    EXPECT_EQ("", list->GetItemText(3, 3));

    // Settings made between the searches survive the second one.
    selectRow(1);
    frame->getWorkingDevice().setModemAccounts(
        configuredGateway("00:90:E8:00:00:02", "10.0.0.2").getModemAccounts());
    {
        LogCapture log;
        wxTEST_DIALOG(command(KelmotTopFrame::SearchButtonId), searchUntilListed(3));
        for (const char* mac : {"00:90:E8:00:00:01", "00:90:E8:00:00:02", "00:90:E8:00:00:03"})
            EXPECT_EQ(1u, log.count(std::string("Updating existing Device (") + mac + ")\n"))
                << mac;
        EXPECT_FALSE(log.contains("Added a new Device"));
    }
    EXPECT_EQ(4u, session.deviceCount());
    EXPECT_EQ(1u, stored(session, "00:90:E8:00:00:02").getModemAccounts().accountCount());
    // After the search no device is being worked on: the working device's MAC is zero.
    EXPECT_TRUE(frame->getWorkingDevice().getMac().isZero());
}

TEST_F(SearchCommandTest, ASearchThatFindsNothingLeavesTheSessionAndPaintsEveryRowRed) {
    // The fixture's frame is replaced by one that searches port 9, where nothing answers.
    closeFrame();
    LaunchOptions nowhere;
    nowhere.searchAddress = "127.0.0.1";
    nowhere.searchPort = 9; // nothing answers there
    openFrame(nowhere);
    loadSession({gateway("00:90:E8:00:00:01"), gateway("00:90:E8:00:00:02")});
    // The previous search had found row 0. After a silent search both rows are highlighted, and
    // the session is unchanged.
    frame->getDeviceList()->setLastSearch({{macOf("00:90:E8:00:00:01"), FoundOn{"lo", false}}});
    const KelmotSettings before = frame->getSession();
    LogCapture log;
    wxTEST_DIALOG(command(KelmotTopFrame::SearchButtonId),
                  ExpectDialog<GwSearchDialog>([](GwSearchDialog* dialog) {
                      // Cancel is given after three ticks. The silence warning is still logged
                      // once.
                      pumpUntil([&] { return dialog->getTickCount() >= 3; });
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(1u, log.count("No gateway answered the search")) << "Cancel ends it too";
    EXPECT_EQ(before, frame->getSession());
    EXPECT_TRUE(frame->getDeviceList()->isHighlighted(0));
    EXPECT_TRUE(frame->getDeviceList()->isHighlighted(1));
}

class SearchTargetsOfTheWindowTest : public FrameFixture {
protected:
    // Nothing is set up here: each case writes its own configuration and opens its own frame.
    void SetUp() override {}
    void TearDown() override {
        FrameFixture::TearDown();
        delete wxConfigBase::Set(nullptr);
    }
};

// Only the targets are worked out here: nothing is sent.
TEST_F(SearchTargetsOfTheWindowTest, TheOptionElseTheSettingElseEveryBroadcastInterface) {
    // The expected targets are resolved from the same interface list the frame sees.
    const auto interfaces = listNetworkInterfaces();
    auto resolved = [&](const std::string& text) {
        SearchTargetList targets;
        std::string problem;
        EXPECT_TRUE(SearchTargets::resolve(text, interfaces, targets, problem)) << problem;
        return targets;
    };
    struct Case {
        const char* option;  // nullptr: not given
        const char* setting; // nullptr: not set
        const char* means;   // "": every interface that can broadcast
        const char* error;   // a piece of the logged error; "" for none
    } cases[] = {
        {"127.0.0.1", "10.1.1.1", "127.0.0.1", ""},
        {nullptr, "127.0.0.1, 127.0.5.0/30", "127.0.0.1,127.0.5.0/30", ""},
        {nullptr, "255.255.255.255", "255.255.255.255", ""},
        {nullptr, "", "", ""},
        {nullptr, nullptr, "", ""},
        {nullptr, "10.0.0.0/8", "", "The setting SEARCH_ADDRESS (10.0.0.0/8) is not a list"},
        {nullptr, "gateways.local", "", "'gateways.local' is neither an IPv4 address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option ? c.option : "-") + " / " +
                     (c.setting ? c.setting : "-"));
        // A fresh configuration for each case, with the setting written or deleted so that it is
        // absent.
        auto* config =
            new wxFileConfig("Kelmot", "Brackwell Technology Inc.", directory.path("Kelmot.conf"));
        if (c.setting)
            config->Write("SEARCH_ADDRESS", c.setting);
        else
            config->DeleteEntry("SEARCH_ADDRESS");
        delete wxConfigBase::Set(config);
        LaunchOptions options;
        if (c.option) options.searchAddress = c.option;
        openFrame(options);
        {
            LogCapture log;
            // An empty `means` expects the default targets, one for every interface that can
            // broadcast.
            const SearchTargetList expected =
                *c.means ? resolved(c.means) : SearchTargets::defaults(interfaces);
            EXPECT_TRUE(expected == frame->searchTargets());
            // A case with an error expects that piece of text in the log. Any other case expects
            // no "Error" at all.
            if (*c.error)
                EXPECT_TRUE(log.contains(c.error)) << log.text();
            else
                EXPECT_FALSE(log.contains("Error")) << log.text();
        }
        // Each case's frame is closed before the next case installs its own configuration.
        closeFrame();
    }
}
