// The search engine against a scripted transport: when requests go out, which answers are
// reported, dropped or capped, and what a failed send does.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "discovery/SearchSession.h"

using namespace kelmot;

namespace {

constexpr std::uint32_t LanAddress = 0xC0A8010A; // 192.168.1.10/24 on eth0
// Interface indexes that machine() gives its cards and that scripted answers name as the interface
// they arrived on.
constexpr unsigned Eth0 = 2;
constexpr unsigned Eth1 = 3;
constexpr unsigned Lo = 1;

// A SearchTransport that touches no network: each send is recorded and each receive is taken from
// a queue, both kept in a Shared the test owns, so the test can still read and script them after
// the session has taken the transport itself.
class ScriptedTransport : public SearchTransport {
public:
    struct Sent {
        SearchTarget target;
        std::uint16_t port;
    };
    struct Shared {
        std::vector<Sent> sent;
        std::deque<Datagram> waiting;
        bool open = false;
        std::vector<std::uint32_t> refused; ///< sends to these addresses fail
    };

    explicit ScriptedTransport(Shared& shared) : shared(shared) {}

    OpenResult open() override {
        shared.open = true;
        return OpenResult::Opened;
    }
    bool isOpen() const override { return shared.open; }
    void close() override { shared.open = false; }
    // Every datagram sent must be a whole request; a target whose address is listed in refused
    // fails without being recorded, so sent holds only the sends that worked.
    bool send(const std::uint8_t* bytes, std::size_t size, const SearchTarget& target,
              std::uint16_t port) override {
        EXPECT_EQ(DiscoveryDatagram::RequestSize, size);
        EXPECT_TRUE(DiscoveryDatagram::isRequest(bytes, size));
        for (std::uint32_t refused : shared.refused)
            if (refused == target.address) return false;
        shared.sent.push_back({target, port});
        return true;
    }
    // Gives 0 when the queue is empty, 1 for a queued datagram, and -1 for a queued datagram with
    // no bytes, so a script can make a read fail.
    int receive(Datagram& out) override {
        if (shared.waiting.empty()) return 0;
        out = std::move(shared.waiting.front());
        shared.waiting.pop_front();
        return out.bytes.empty() ? -1 : 1;
    }
    // Ignores the timeout and the cancel token: something is ready exactly when the queue is not
    // empty, so no test ever waits.
    int wait(int, const CancelToken*) override { return shared.waiting.empty() ? 0 : 1; }
    std::uint16_t localPort() const override { return shared.open ? 40000 : 0; }

private:
    Shared& shared;
};

NetworkInterface card(const std::string& name, unsigned index, std::uint32_t address, int prefix) {
    NetworkInterface made;
    made.name = name;
    made.index = index;
    made.up = true;
    made.canBroadcast = true;
    InterfaceAddress own;
    own.address = address;
    own.prefixLength = prefix;
    own.broadcast = address | ~own.netmask();
    made.addresses.push_back(own);
    return made;
}

std::vector<NetworkInterface> machine() {
    NetworkInterface lo = card("lo", Lo, 0x7F000001, 8);
    lo.loopback = true;
    lo.canBroadcast = false;
    return {lo, card("eth0", Eth0, LanAddress, 24), card("eth1", Eth1, 0x0A000001, 16)};
}

// The low 24 bits of n fill the last three bytes: 1 gives 00:90:E8:00:00:01.
MacAddress macNumber(unsigned n) {
    return MacAddress({0x00, 0x90, 0xE8, static_cast<std::uint8_t>(n >> 16),
                       static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
}

// The datagram's sender is the gateway's own announced address, so the notes below name that
// address as the source of a dropped answer; on is the index of the interface it arrived on.
SearchTransport::Datagram answer(const MacAddress& mac, std::uint32_t address, unsigned on,
                                 std::uint16_t hardware = DeviceType::DA7110) {
    GatewayAnnouncement gateway;
    gateway.hardwareId = hardware;
    gateway.mac = mac;
    gateway.address = Ipv4Address::fromHostOrder(address);
    const auto bytes = DiscoveryDatagram::answer(gateway);
    SearchTransport::Datagram datagram;
    datagram.bytes.assign(bytes.begin(), bytes.end());
    datagram.sender = address;
    datagram.senderPort = DiscoveryDatagram::DefaultPort;
    datagram.interfaceIndex = on;
    return datagram;
}

// shared is declared before session, so it is built first and destroyed last, and the transport's
// reference to it stays valid for the session's whole life.
struct Rig {
    ScriptedTransport::Shared shared;
    std::vector<std::pair<SearchSession::NoteLevel, std::string>> notes;
    SearchSession session;

    explicit Rig(SearchTargetList targets)
        : session(SearchSession::Options{std::move(targets), 4800, machine()},
                  std::make_unique<ScriptedTransport>(shared)) {
        session.setNoteHandler([this](SearchSession::NoteLevel level, const std::string& text) {
            notes.emplace_back(level, text);
        });
        EXPECT_EQ(SearchTransport::OpenResult::Opened, session.open());
    }

    // Lets the session send whatever is due at elapsedMs after the start and returns how many
    // requests have gone out in all, not in this call.
    std::size_t sentBy(std::int64_t elapsedMs) {
        session.sendDue(elapsedMs);
        return shared.sent.size();
    }
};

std::vector<SearchTarget> defaultTargets() {
    return SearchTargets::defaults(machine());
}

SearchTargetList block(const char* text) {
    SearchTargetList targets;
    std::string problem;
    EXPECT_TRUE(SearchTargets::resolve(text, machine(), targets, problem)) << problem;
    return targets;
}

} // namespace

TEST(SearchSession, TheRequestGoesOutThreeTimesAndBlocksArePaced) {
    {
        SCOPED_TRACE("every interface");
        Rig rig(defaultTargets());
        ASSERT_EQ(4u, rig.sentBy(0)); // broadcast and all-ones on eth0 and eth1
        // Rounds go out at 0, 1000 and 3000 ms, each the same four requests, and none after the
        // third.
        EXPECT_EQ(4u, rig.sentBy(999));
        EXPECT_EQ(8u, rig.sentBy(1000));
        EXPECT_EQ(8u, rig.sentBy(2999));
        EXPECT_EQ(12u, rig.sentBy(3000));
        EXPECT_EQ(12u, rig.sentBy(60000));
        // The whole first round went out at 0 ms, so sending ended then.
        EXPECT_EQ(0, rig.session.sendingEndsMs());
        // Index 1 is eth0's all-ones request, which follows eth0's subnet broadcast; it keeps the
        // interface index and carries port 4800.
        const SearchTarget first = rig.shared.sent[1].target;
        EXPECT_EQ(0xFFFFFFFFu, first.address);
        EXPECT_EQ(Eth0, first.interfaceIndex);
        EXPECT_EQ(4800, rig.shared.sent[1].port);
    }
    {
        SCOPED_TRACE("a /24 sweep");
        Rig rig(block("10.20.0.0/24"));
        // A round starts with a burst of 64 and then sends four a millisecond, 64 + 4 × 10 = 104
        // at 10 ms, and all 254 are out well before 500 ms; the second and third rounds start at
        // 1000 and 3000 ms as in the default, giving 508 and 762.
        EXPECT_EQ(64u, rig.sentBy(0));
        EXPECT_EQ(104u, rig.sentBy(10));
        EXPECT_EQ(254u, rig.sentBy(500));
        EXPECT_EQ(508u, rig.sentBy(1500));
        EXPECT_EQ(762u, rig.sentBy(5000));
    }
    {
        SCOPED_TRACE("a /16 sweep: a round starts once the one before has gone");
        Rig rig(block("10.30.0.0/16"));
        const std::int64_t round = 16368; // (65534 - 64) at four a millisecond
        // 64 + 4 × 1000 = 4064; at round - 1 the count is 64 + 4 × 16367 = 65532, two short, and
        // at round the first round is complete and the second starts at once with its burst of 64,
        // long after its 1000 ms.
        EXPECT_EQ(4064u, rig.sentBy(1000));
        EXPECT_EQ(65532u, rig.sentBy(round - 1));
        EXPECT_EQ(65534u + 64, rig.sentBy(round));
        EXPECT_EQ(round, rig.session.sendingEndsMs());
        // The third round starts when the second ends at 2 × round and finishes at 3 × round with
        // the last request.
        EXPECT_EQ(3u * 65534, rig.sentBy(3 * round));
    }
}

TEST(SearchSession, ASearchEndsAtItsLengthAndSaysWhatItDidNotReach) {
    {
        SCOPED_TRACE("paced by hand");
        Rig rig(block("10.30.0.0/16"));
        // Before any send every address is unreached; the count falls with each address the first
        // round sends.
        EXPECT_EQ(65534u, rig.session.addressesNotReached());
        EXPECT_EQ(4064u, rig.sentBy(1000));
        EXPECT_EQ(65534u - 4064, rig.session.addressesNotReached());
        rig.sentBy(16368);
        EXPECT_EQ(0u, rig.session.addressesNotReached()) << "the first round went out whole";
    }
    {
        SCOPED_TRACE("a run shorter than the sweep");
        Rig rig(block("10.30.0.0/16"));
        std::string problem;
        // A 100 ms run sends only about 64 + 4 × 100 requests, so most of the sweep stays counted
        // as not reached while addressCount keeps the whole list.
        ASSERT_TRUE(rig.session.run(
            std::chrono::milliseconds(100), [](const SearchAnswer&) {}, nullptr, problem))
            << problem;
        const std::size_t sent = rig.shared.sent.size();
        EXPECT_GT(65534u, sent) << "the run stopped at its length, not at the end of the list";
        EXPECT_EQ(65534u - sent, rig.session.addressesNotReached());
        EXPECT_EQ(65534u, rig.session.addressCount());
    }
}

TEST(SearchSession, AGatewayIsReportedOncePerInterfaceItAnsweredOn) {
    Rig rig(defaultTargets());
    rig.sentBy(0);
    const MacAddress first = macNumber(1);
    const MacAddress second = macNumber(2);
    // The first gateway twice on eth0, the second on eth0, the first on eth1, then the first on
    // eth0 again: only the first sighting of each MAC on each interface is reported.
    rig.shared.waiting = {answer(first, LanAddress + 1, Eth0), answer(first, LanAddress + 1, Eth0),
                          answer(second, LanAddress + 2, Eth0), answer(first, LanAddress + 1, Eth1),
                          answer(first, LanAddress + 1, Eth0)};
    // takeAnswers returns at most the number asked for and leaves the rest queued for the next
    // call.
    std::vector<SearchAnswer> answers = rig.session.takeAnswers(2);
    ASSERT_EQ(2u, answers.size());
    const std::vector<SearchAnswer> more = rig.session.takeAnswers(10);
    answers.insert(answers.end(), more.begin(), more.end());
    ASSERT_EQ(3u, answers.size());
    EXPECT_EQ("00:90:E8:00:00:01 192.168.1.11 (eth0)", answers[0].listLine());
    EXPECT_EQ("00:90:E8:00:00:02 192.168.1.12 (eth0)", answers[1].listLine());
    EXPECT_EQ("00:90:E8:00:00:01 192.168.1.11 (eth1)", answers[2].listLine());
    EXPECT_FALSE(answers[0].outsideNetwork);
    EXPECT_TRUE(answers[2].outsideNetwork);
    EXPECT_EQ("10.0.0.0/16", answers[2].interfaceNetworks);
    EXPECT_EQ("Gateway 00:90:E8:00:00:01 at 192.168.1.11 answered on eth1 (10.0.0.0/16) but is "
              "outside that network: this PC cannot reach it until eth1 has an address in its "
              "network or the gateway's address is changed",
              answers[2].outsideNetworkAdvice());
    // Every datagram counts as heard, duplicates too, while gatewaysKept counts distinct MACs;
    // duplicates leave no note.
    EXPECT_EQ(5u, rig.session.datagramsHeard());
    EXPECT_EQ(2u, rig.session.gatewaysKept());
    EXPECT_TRUE(rig.notes.empty());
}

TEST(SearchSession, AGatewayAskedForByAddressIsNotOutsideItsNetwork) {
    // A routed subnet answers through the router on eth0.
    Rig rig(block("10.20.0.0/24"));
    rig.sentBy(0);
    rig.shared.waiting = {answer(macNumber(1), 0x0A140005, Eth0),
                          answer(macNumber(2), 0x0A150005, Eth0)};
    const std::vector<SearchAnswer> answers = rig.session.takeAnswers(5);
    ASSERT_EQ(2u, answers.size());
    EXPECT_FALSE(answers[0].outsideNetwork) << "10.20.0.5 was asked for";
    EXPECT_TRUE(answers[1].outsideNetwork) << "10.21.0.5 was not";
}

TEST(SearchSession, AnswersThatCannotComeFromAGatewayAreDropped) {
    struct Case {
        const char* name;
        SearchTransport::Datagram datagram;
        const char* note; ///< "" when the answer is reported
        bool accepted;
    };
    const MacAddress mac = macNumber(7);
    // Cut to 23 bytes, too short for an answer; longOne is padded to 100 bytes and still read from
    // its start.
    SearchTransport::Datagram shortOne = answer(mac, LanAddress + 7, Eth0);
    shortOne.bytes.resize(23);
    SearchTransport::Datagram longOne = answer(mac, LanAddress + 7, Eth0);
    longOne.bytes.resize(100, 0xEE);
    const Case cases[] = {
        {"a gateway", answer(mac, LanAddress + 7, Eth0), "", true},
        {"a longer datagram, read from its start", longOne, "", true},
        {"a VU4511 is reported but not kept", answer(mac, LanAddress + 7, Eth0, DeviceType::VU4511),
         "", false},
        {"a VU4511 with an all-zero MAC is reported but not kept",
         answer(MacAddress(), LanAddress + 7, Eth0, DeviceType::VU4511), "", false},
        {"a DA7110 with an all-zero MAC", answer(MacAddress(), LanAddress + 7, Eth0),
         "Dropped the answer from 192.168.1.17:4800: it is a DA7110 with the MAC address "
         "00:00:00:00:00:00",
         false},
        {"loopback on the loopback interface", answer(mac, 0x7F000005, Lo), "", true},
        {"short", shortOne,
         "Dropped a 23-byte datagram from 192.168.1.17:4800: too short for an answer", false},
        {"address 0.0.0.0", answer(mac, 0, Eth0),
         "Dropped the answer from 0.0.0.0:4800: its address is 0.0.0.0", false},
        {"all-ones address", answer(mac, 0xFFFFFFFF, Eth0),
         "Dropped the answer from 255.255.255.255:4800: its address is 255.255.255.255", false},
        {"multicast address", answer(mac, 0xE0000001, Eth0),
         "Dropped the answer from 224.0.0.1:4800: its address 224.0.0.1 is multicast", false},
        {"an address in 0.0.0.0/8", answer(mac, 0x00000005, Eth0),
         "Dropped the answer from 0.0.0.5:4800: its address 0.0.0.5 lies in 0.0.0.0/8 (this "
         "network)",
         false},
        {"the last multicast address", answer(mac, 0xEFFFFFFF, Eth0),
         "Dropped the answer from 239.255.255.255:4800: its address 239.255.255.255 is multicast",
         false},
        {"a reserved address", answer(mac, 0xF0000001, Eth0),
         "Dropped the answer from 240.0.0.1:4800: its address 240.0.0.1 lies in 240.0.0.0/4 "
         "(reserved)",
         false},
        {"just below the reserved range", answer(mac, 0xDFFFFFFE, Eth0), "", true},
        {"just above 0.0.0.0/8", answer(mac, 0x01000001, Eth0), "", true},
        {"loopback address from a LAN", answer(mac, 0x7F000001, Eth0),
         "Dropped the answer from 127.0.0.1:4800: its address 127.0.0.1 is loopback but it came "
         "from eth0",
         false},
        {"multicast MAC", answer(MacAddress({0x01, 0x00, 0x5E, 0, 0, 1}), LanAddress + 7, Eth0),
         "Dropped the answer from 192.168.1.17:4800: its MAC address 01:00:5E:00:00:01 is "
         "multicast",
         false},
        {"all-ones MAC",
         answer(MacAddress({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), LanAddress + 7, Eth0),
         "Dropped the answer from 192.168.1.17:4800: its MAC address is FF:FF:FF:FF:FF:FF", false},
    };
    // A dropped datagram gives no answer and exactly one Debug note; a reported one gives one
    // answer and no note, with accepted false for a VU4511 whatever its MAC.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(defaultTargets());
        rig.shared.waiting = {c.datagram};
        const std::vector<SearchAnswer> answers = rig.session.takeAnswers(5);
        if (*c.note == '\0') {
            ASSERT_EQ(1u, answers.size());
            EXPECT_EQ(c.accepted, answers[0].accepted);
            EXPECT_TRUE(rig.notes.empty());
        } else {
            EXPECT_TRUE(answers.empty());
            ASSERT_EQ(1u, rig.notes.size());
            EXPECT_EQ(SearchSession::NoteLevel::Debug, rig.notes[0].first);
            EXPECT_EQ(c.note, rig.notes[0].second);
        }
    }
}

TEST(SearchSession, OneSearchKeepsAtMostFourThousandAndNinetySixGateways) {
    Rig rig(defaultTargets());
    const unsigned extra = 10;
    // MaxGateways + 10 distinct MACs, all at one address on eth0: the ten beyond the cap are
    // neither reported nor kept.
    for (unsigned n = 0; n < SearchSession::MaxGateways + extra; ++n)
        rig.shared.waiting.push_back(answer(macNumber(n + 1), LanAddress + 1, Eth0));
    // A gateway already kept is still reported on another interface.
    rig.shared.waiting.push_back(answer(macNumber(1), LanAddress + 1, Eth1));
    std::size_t reported = 0;
    // At most 1000 answers per take and at most 100 takes, so the loop ends even if the queue is
    // never drained.
    for (int take = 0; take < 100 && !rig.shared.waiting.empty(); ++take)
        reported += rig.session.takeAnswers(1000).size();
    // MaxGateways answers plus MAC 1 on eth1, reported because it was already kept.
    EXPECT_EQ(SearchSession::MaxGateways + 1, reported);
    EXPECT_EQ(SearchSession::MaxGateways, rig.session.gatewaysKept());
    ASSERT_EQ(1u, rig.notes.size()) << "said once";
    EXPECT_EQ(SearchSession::NoteLevel::Warning, rig.notes[0].first);
    // rfind from position 0 matches only at the start, so this checks the note's opening words.
    EXPECT_EQ(0u, rig.notes[0].second.rfind("More than 4096 gateways answered one search", 0));
}

TEST(SearchSession, AFailedSendStopsTheSearchOnlyWhenNothingWentOut) {
    {
        SCOPED_TRACE("one of two targets refused");
        Rig rig(block("10.0.0.5,10.0.0.6"));
        rig.shared.refused = {0x0A000005};
        EXPECT_TRUE(rig.session.sendDue(0));
        EXPECT_TRUE(rig.session.isOpen());
        EXPECT_EQ(1u, rig.shared.sent.size());
        ASSERT_EQ(1u, rig.notes.size());
        EXPECT_EQ(0u,
                  rig.notes[0].second.rfind("Could not send the search request to 10.0.0.5: ", 0))
            << rig.notes[0].second;
        EXPECT_TRUE(rig.session.sendDue(1000)) << "the repeat goes on";
        EXPECT_EQ(2u, rig.shared.sent.size());
    }
    {
        SCOPED_TRACE("every target refused");
        Rig rig(block("10.0.0.5,10.0.0.6"));
        // With nothing sent, sendDue reports failure, the session closes and there is nothing to
        // take.
        rig.shared.refused = {0x0A000005, 0x0A000006};
        EXPECT_FALSE(rig.session.sendDue(0));
        EXPECT_FALSE(rig.session.isOpen());
        EXPECT_TRUE(rig.session.takeAnswers(5).empty());
    }
}

TEST(SearchSession, TheSilenceHintNamesWhereTheSearchWent) {
    EXPECT_EQ("No gateway answered the search (sent to eth0, eth1). Check that the gateways are "
              "powered and cabled, and that this PC's firewall lets in UDP datagrams from port "
              "4800 (see Troubleshooting in the help).",
              Rig(defaultTargets()).session.silenceHint());
    const std::string routed = Rig(block("10.20.0.0/24")).session.silenceHint();
    // A sweep names its first three addresses and counts the rest: 254 - 3 = 251.
    EXPECT_NE(std::string::npos,
              routed.find("(sent to 10.20.0.1, 10.20.0.2, 10.20.0.3 and 251 more addresses)"))
        << routed;
}
