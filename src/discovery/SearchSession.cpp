/*
 * Sends the discovery request through a UDP transport and turns the datagrams that come back into
 * answers. run opens the transport, sends the first burst with sendDue(0), then alternates short
 * waits with sendDue and takeAnswers until the deadline. The Schedule worked out from the target
 * count decides how many requests are due at each moment, and the counter `sent` records how far
 * through them the session is. takeAnswers reads without blocking and passes each datagram to
 * judge. judge drops implausible and repeated answers, using the `reported` and `gateways` sets,
 * which persist across calls for the whole session.
 */
#include "discovery/SearchSession.h"

#include <algorithm>
#include <array>

#include "model/CGNetworkSettings.h"
#include "model/NetworkSetting.h"
#include "platform/CancelToken.h"
#include "platform/Socket.h"

namespace kelmot {
namespace {

// takeAnswers gives up after this many receives that returned -1, so a socket that keeps failing
// cannot hold the caller in a loop.
constexpr int MaxEmptyReceives = 16;
// The first round plus one per entry of RepeatAtMs: 3 with the current {1000, 3000}.
constexpr int Rounds = 1 + static_cast<int>(std::size(SearchSession::RepeatAtMs));

std::string addressText(std::uint32_t hostOrder) {
    return Ipv4Address::fromHostOrder(hostOrder).toString();
}

// Owns at most one socket handle; the destructor closes it, and open and close may each be called
// again without harm.
class UdpSearchTransport : public SearchTransport {
public:
    ~UdpSearchTransport() override { close(); }

    OpenResult open() override {
        if (isOpen()) return OpenResult::Opened;
        SocketHandle created = Socket::create(false);
        if (created == NoSocket) return OpenResult::NoSocket;
        // A failed broadcast option only matters for a broadcast target, whose send says so.
        Socket::setBroadcast(created, true);
        // Every gateway of a site answers at once, three times over: the default queue
        // would drop the answers of the last of them.
        Socket::setReceiveBuffer(created, DiscoveryDatagram::SearchReceiveBufferBytes);
        Socket::setPacketInfo(created, true);
        // Receives never wait: an empty queue is a try-again, not a poll per datagram.
        Socket::setNonBlocking(created, true);
        // Address 0 and port 0 bind to any address on a port the system chooses; on failure the
        // handle is shut and closed here, so isOpen stays false.
        if (Socket::bind(created, 0, 0) != 0) {
            Socket::shutdownBoth(created);
            Socket::close(created);
            return OpenResult::BindFailed;
        }
        socket = created;
        return OpenResult::Opened;
    }

    bool isOpen() const override { return socket != NoSocket; }

    void close() override {
        if (!isOpen()) return;
        Socket::shutdownBoth(socket);
        Socket::close(socket);
        socket = NoSocket;
    }

    bool send(const std::uint8_t* bytes, std::size_t size, const SearchTarget& target,
              std::uint16_t port) override {
        return isOpen() && Socket::sendToVia(socket, bytes, size, target.address, port,
                                             target.interfaceIndex) >= 0;
    }

    // 0 means nothing is waiting (and also that the socket is closed), which ends the read loop in
    // takeAnswers; -1 means a receive that brought nothing.
    int receive(Datagram& out) override {
        if (!isOpen()) return 0;
        // Room beyond an answer, so a longer datagram is seen whole and read from its start.
        out.bytes.resize(512);
        const long got = Socket::receiveFromVia(socket, out.bytes.data(), out.bytes.size(),
                                                &out.sender, &out.senderPort, &out.interfaceIndex);
        if (got < 0 && Socket::isTryAgain(Socket::lastError())) return 0;
        // Any other error, or a zero-byte datagram, leaves `out` empty so no bytes from a previous
        // read stay in it.
        if (got <= 0) {
            out.bytes.clear();
            return -1;
        }
        out.bytes.resize(static_cast<std::size_t>(got));
        return 1;
    }

    // A closed transport reports -1, which ends the wait loop in run.
    int wait(int timeoutMs, const CancelToken* cancel) override {
        return isOpen() ? Socket::waitReadable(socket, timeoutMs, cancel) : -1;
    }

    std::uint16_t localPort() const override { return isOpen() ? Socket::localPort(socket) : 0; }

private:
    SocketHandle socket = NoSocket;
};

} // namespace

std::unique_ptr<SearchTransport> makeUdpSearchTransport() {
    return std::make_unique<UdpSearchTransport>();
}

std::string SearchAnswer::listLine() const {
    std::string line = gateway.mac.toString() + " " + gateway.address.toString();
    if (!interfaceName.empty()) line += " (" + interfaceName + ")";
    return line;
}

std::string SearchAnswer::outsideNetworkAdvice() const {
    const std::string on = interfaceName.empty() ? std::string("its interface") : interfaceName;
    return "Gateway " + gateway.mac.toString() + " at " + gateway.address.toString() +
           " answered on " + on + " (" + interfaceNetworks +
           ") but is outside that network: this PC cannot reach it until " + on +
           " has an address in its network or the gateway's address is changed";
}

// With no transport given, the session uses UDP. networksOf is filled in the same order as
// options.interfaces, so judge can index it by a pointer into that vector.
SearchSession::SearchSession(Options options, std::unique_ptr<SearchTransport> transport)
    : options(std::move(options)),
      transport(transport ? std::move(transport) : makeUdpSearchTransport()) {
    for (const NetworkInterface& candidate : this->options.interfaces)
        networksOf.push_back(candidate.networksText());
}

SearchSession::~SearchSession() {
    close();
}

SearchTransport::OpenResult SearchSession::open() {
    return transport->open();
}

bool SearchSession::isOpen() const {
    return transport->isOpen();
}

void SearchSession::close() {
    transport->close();
}

std::uint16_t SearchSession::localPort() const {
    return transport->localPort();
}

// Without a handler, notes are discarded.
void SearchSession::note(NoteLevel level, const std::string& text) const {
    if (notes) notes(level, text);
}

namespace {

// When each round begins and how long it sends: a round starts at its time, or once the
// one before has gone out, whichever is later.
struct Schedule {
    // Start time of each round in ms, and the time a round needs to pace out what follows its
    // burst.
    std::array<std::int64_t, Rounds> start{};
    std::int64_t length = 0;

    // For 256 targets, paced = 192 and length = ceil(192000/4000) = 48 ms, giving start = {0,
    // 1000, 3000}. For 65536 targets, length = 16368 ms, so round 1 slips to 16368 and round 2 to
    // 32736.
    explicit Schedule(std::size_t targets) {
        const std::int64_t paced = std::max<std::int64_t>(0, static_cast<std::int64_t>(targets) -
                                                                 SearchSession::BurstSends);
        length = (paced * 1000 + SearchSession::SendsPerSecond - 1) / SearchSession::SendsPerSecond;
        for (int round = 0; round < Rounds; ++round) {
            const std::int64_t nominal = round == 0 ? 0 : SearchSession::RepeatAtMs[round - 1];
            start[round] = round == 0 ? 0 : std::max(nominal, start[round - 1] + length);
        }
    }

    // Cumulative requests due over all rounds that have begun: each round counts its burst plus
    // the paced ones, capped at one per target. For 256 targets at 1010 ms: round 0 gives
    // min(64+4040, 256) = 256, round 1 gives 64+40 = 104, so 360 in all.
    std::size_t due(std::int64_t elapsedMs, std::size_t targets) const {
        std::size_t total = 0;
        for (int round = 0; round < Rounds; ++round) {
            if (elapsedMs < start[round]) break;
            const std::int64_t paced =
                SearchSession::BurstSends +
                (elapsedMs - start[round]) * SearchSession::SendsPerSecond / 1000;
            total += static_cast<std::size_t>(
                std::min<std::int64_t>(paced, static_cast<std::int64_t>(targets)));
        }
        return total;
    }
};

} // namespace

// This is only the first round's length, since that round starts at 0.
std::int64_t SearchSession::sendingEndsMs() const {
    return Schedule(options.targets.size()).length;
}

// Because `sent` counts across rounds and the target is taken at sent % count, every round walks
// the list in the same order.
bool SearchSession::sendDue(std::int64_t elapsedMs) {
    if (!isOpen() || options.targets.empty()) return false;
    const std::size_t count = options.targets.size();
    const std::size_t due = Schedule(count).due(elapsedMs, count);
    const auto request = DiscoveryDatagram::request();
    for (; sent < due; ++sent) {
        const SearchTarget target = options.targets[sent % count];
        if (transport->send(request.data(), request.size(), target, options.port)) {
            ++sendsOk;
            continue;
        }
        const std::string reason = Socket::errorText(Socket::lastError());
        sendFailure = reason;
        note(NoteLevel::Debug,
             "Could not send the search request to " + addressText(target.address) +
                 (target.interfaceName.empty() ? "" : " on " + target.interfaceName) + ": " +
                 reason);
        // This is reached only when the first round's last target has just failed and no send so
        // far succeeded. Earlier failures just move on to the next target.
        if (sendsOk == 0 && sent + 1 == count) {
            // Not one request of the first round went out: nothing can answer.
            ++sent;
            close();
            return false;
        }
    }
    return true;
}

const NetworkInterface* SearchSession::interfaceWithIndex(unsigned index) const {
    // Index 0 means the system did not say which interface the datagram arrived on.
    if (index == 0) return nullptr;
    for (const NetworkInterface& candidate : options.interfaces)
        if (candidate.index == index) return &candidate;
    return nullptr;
}

std::size_t SearchSession::addressesNotReached() const {
    const std::size_t count = options.targets.size();
    // Once the first round is fully due this is 0, whatever the later rounds have sent.
    return sent >= count ? 0 : count - sent;
}

bool SearchSession::accepted(const GatewayAnnouncement& gateway) {
    return gateway.hardwareId == DeviceType::DA7110 && !gateway.mac.isZero();
}

std::string SearchSession::implausible(const GatewayAnnouncement& gateway,
                                       const NetworkInterface* arrivedOn) {
    const std::uint32_t address = gateway.address.hostOrder();
    const auto& mac = gateway.mac.raw();
    if (address == 0) return "its address is 0.0.0.0";
    if (address == 0xFFFFFFFFu) return "its address is 255.255.255.255";
    if ((address >> 28) == 0xE) return "its address " + addressText(address) + " is multicast";
    if (const UnusableRange* range = SearchTargets::unusableRange(address))
        return "its address " + addressText(address) + " lies in " + range->text() + " (" +
               range->what + ")";
    if ((address >> 24) == 127 && arrivedOn && !arrivedOn->loopback)
        return "its address " + addressText(address) + " is loopback but it came from " +
               arrivedOn->name;
    if (std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0xFF; }))
        return "its MAC address is FF:FF:FF:FF:FF:FF";
    if (mac[0] & 1) return "its MAC address " + gateway.mac.toString() + " is multicast";
    // Every DA7110 has its own address: an all-zero one is a broken or forged answer, not a
    // gateway of another kind.
    if (gateway.hardwareId == DeviceType::DA7110 && gateway.mac.isZero())
        return "it is a DA7110 with the MAC address 00:00:00:00:00:00";
    return {};
}

bool SearchSession::judge(const SearchTransport::Datagram& datagram, SearchAnswer& answer) {
    const std::string from =
        addressText(datagram.sender) + ":" + std::to_string(datagram.senderPort);
    if (!DiscoveryDatagram::decodeAnswer(datagram.bytes.data(), datagram.bytes.size(),
                                         answer.gateway)) {
        note(NoteLevel::Debug, "Dropped a " + std::to_string(datagram.bytes.size()) +
                                   "-byte datagram from " + from + ": too short for an answer");
        return false;
    }
    const NetworkInterface* arrivedOn = interfaceWithIndex(datagram.interfaceIndex);
    const std::string why = implausible(answer.gateway, arrivedOn);
    if (!why.empty()) {
        note(NoteLevel::Debug, "Dropped the answer from " + from + ": " + why);
        return false;
    }
    const MacAddress& mac = answer.gateway.mac;
    // The same gateway on the same interface, such as the answer to a repeat round, is dropped
    // without a note.
    if (!reported.insert({mac, datagram.interfaceIndex}).second) return false;
    if (gateways.count(mac) == 0) {
        if (gateways.size() >= MaxGateways) {
            // The pair is taken back out, so `reported` only ever holds pairs of gateways that are
            // kept.
            reported.erase({mac, datagram.interfaceIndex});
            if (!capNoted)
                note(NoteLevel::Warning,
                     "More than " + std::to_string(MaxGateways) +
                         " gateways answered one search: the rest are ignored. A site this "
                         "large is unlikely; a device may be answering for many gateways.");
            // capNoted makes the warning appear once per session, however many gateways go over
            // the limit.
            capNoted = true;
            return false;
        }
        gateways.insert(mac);
    }
    answer.sender = datagram.sender;
    answer.senderPort = datagram.senderPort;
    answer.interfaceIndex = datagram.interfaceIndex;
    answer.accepted = accepted(answer.gateway);
    if (arrivedOn) {
        answer.interfaceName = arrivedOn->name;
        answer.interfaceNetworks =
            networksOf[static_cast<std::size_t>(arrivedOn - options.interfaces.data())];
        const std::uint32_t address = answer.gateway.address.hostOrder();
        answer.outsideNetwork = !arrivedOn->addresses.empty() && !arrivedOn->contains(address) &&
                                !options.targets.routesTo(address);
    }
    return true;
}

std::vector<SearchAnswer> SearchSession::takeAnswers(std::size_t limit) {
    std::vector<SearchAnswer> answers;
    int empty = 0;
    // The buffer is reused for every read; receive resizes it each time.
    SearchTransport::Datagram datagram; // one buffer for every read
    for (std::size_t reads = 0;
         isOpen() && answers.size() < limit && reads < MaxReadsPerTake && empty < MaxEmptyReceives;
         ++reads) {
        const int got = transport->receive(datagram);
        if (got == 0) break;
        if (got < 0) {
            ++empty; // an error (say, a refused earlier send) or an empty datagram
            continue;
        }
        // heard counts every datagram that brought bytes, including those judge drops.
        ++heard;
        SearchAnswer answer;
        if (judge(datagram, answer)) answers.push_back(std::move(answer));
    }
    return answers;
}

bool SearchSession::run(std::chrono::milliseconds duration, const AnswerHandler& handler,
                        const CancelToken* cancel, std::string& problem) {
    // Opening an already open transport reports Opened, so run can follow an earlier open.
    switch (open()) {
    case SearchTransport::OpenResult::NoSocket:
        problem = "cannot open the search socket: " + Socket::errorText(Socket::lastError());
        return false;
    case SearchTransport::OpenResult::BindFailed:
        problem = "cannot bind the search socket: " + Socket::errorText(Socket::lastError());
        return false;
    case SearchTransport::OpenResult::Opened:
        break;
    }
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
            .count();
    };
    // The first round's burst goes out before any waiting. When even that round fails entirely,
    // sendDue has already closed the socket.
    if (!sendDue(0)) {
        problem = "cannot send the search request: " + sendFailure;
        return false;
    }
    // The search lasts what it was given: a list too long for it leaves addresses out
    // (addressesNotReached) rather than running on.
    const std::int64_t end = duration.count();
    const Schedule schedule(options.targets.size());
    const std::int64_t sendingEnds = schedule.start[Rounds - 1] + schedule.length;
    for (std::int64_t now = elapsed(); now < end && isOpen(); now = elapsed()) {
        if (cancel && cancel->cancelled()) break;
        // While requests are still due, wake often enough to send them on time.
        const std::int64_t slice =
            now < sendingEnds ? std::min<std::int64_t>(end - now, 20) : end - now;
        const int ready = transport->wait(static_cast<int>(slice), cancel);
        if (ready == Socket::WaitCancelled || ready < 0) break;
        // Sending happens on every wake, including a timeout, so the paced requests keep their
        // schedule even when nothing arrives.
        sendDue(elapsed());
        if (ready == 0) continue;
        for (const SearchAnswer& answer : takeAnswers(MaxReadsPerTake))
            handler(answer);
    }
    return true;
}

// Targets with interface index 0 are listed by address, the first three only, and the rest
// counted. Other targets are listed by interface name, each name once. With five routed targets,
// three addresses appear, followed by " and 2 more addresses".
std::string SearchSession::searchedInterfaces() const {
    std::vector<std::string> names;
    std::size_t routed = 0;
    for (const SearchTarget& target : options.targets) {
        if (target.interfaceIndex == 0) {
            if (routed++ < 3) names.push_back(addressText(target.address));
            continue;
        }
        if (std::find(names.begin(), names.end(), target.interfaceName) == names.end())
            names.push_back(target.interfaceName);
    }
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    if (routed > 3) text += " and " + std::to_string(routed - 3) + " more addresses";
    return text;
}

std::string SearchSession::silenceHint() const {
    return "No gateway answered the search (sent to " + searchedInterfaces() +
           "). Check that the gateways are powered and cabled, and that this PC's firewall "
           "lets in UDP datagrams from port " +
           std::to_string(options.port) + " (see Troubleshooting in the help).";
}

// reset puts the settings and the device in their default state, and only the contact address, the
// type and the MAC are set from the answer.
Device SearchSession::deviceFrom(const GatewayAnnouncement& answer) {
    NetworkSetting contact;
    contact.networkIP = answer.address;
    CGNetworkSettings network;
    network.reset();
    network.setInterface(contact);
    Device device;
    device.reset();
    device.setNetworkSettings(network);
    DeviceType type;
    type.setCode(answer.hardwareId);
    device.setType(type);
    device.setMac(answer.mac);
    return device;
}

} // namespace kelmot
