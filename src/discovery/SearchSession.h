#pragma once
// The one gateway search engine. One UDP socket sends the discovery request to every
// target (again at 1 s and 3 s, against lost datagrams), and the answers come back with the
// interface each arrived on. The window takes them tick by tick without blocking; the
// command line waits for them until a deadline. Answers that cannot come from a gateway are
// dropped, a gateway is reported once per interface it answered on, and one search keeps
// at most MaxGateways gateways.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "discovery/DiscoveryDatagram.h"
#include "discovery/SearchTargets.h"
#include "model/Device.h"
#include "platform/NetworkInterfaces.h"

namespace kelmot {

class CancelToken;

/// What the search engine sends and receives through: a UDP socket in production, a
/// script in tests.
class SearchTransport {
public:
    /// One received datagram.
    struct Datagram {
        std::vector<std::uint8_t> bytes;
        std::uint32_t sender = 0; ///< host byte order
        std::uint16_t senderPort = 0;
        unsigned interfaceIndex = 0; ///< 0 when unknown
    };
    enum class OpenResult { Opened, NoSocket, BindFailed };

    virtual ~SearchTransport() = default;
    virtual OpenResult open() = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    /// Sends one datagram out of an interface (0: by the routes); false on failure.
    virtual bool send(const std::uint8_t* bytes, std::size_t size, const SearchTarget& target,
                      std::uint16_t port) = 0;
    /// Takes one waiting datagram without blocking: 1 taken, 0 none waiting, -1 a receive
    /// that brought nothing (an error or an empty datagram).
    virtual int receive(Datagram& out) = 0;
    /// Waits up to `timeoutMs` for a datagram: 1 ready, 0 time up, -1 failure,
    /// Socket::WaitCancelled when `cancel` fired.
    virtual int wait(int timeoutMs, const CancelToken* cancel) = 0;
    /// The local port (0 when closed).
    virtual std::uint16_t localPort() const = 0;
};

/// The production transport: UDP, broadcast allowed, a receive queue for a whole site,
/// bound to any address and a port of the system's choice, with the arrival interface.
std::unique_ptr<SearchTransport> makeUdpSearchTransport();

/// One accepted or refused answer, the first from its gateway on its interface.
struct SearchAnswer {
    GatewayAnnouncement gateway;
    std::uint32_t sender = 0; ///< host byte order
    std::uint16_t senderPort = 0;
    unsigned interfaceIndex = 0;
    std::string interfaceName; ///< empty when the system did not say
    /// Kept by a session: a DA7110 with a MAC address.
    bool accepted = false;
    /// The gateway's address lies outside every network of the interface it answered on,
    /// and the search did not ask for it by address (a gateway on a routed subnet, found by
    /// a block of addresses, answers through a router and is reachable).
    bool outsideNetwork = false;
    std::string interfaceNetworks; ///< "192.168.1.0/24" (comma-separated when several)

    /// "00:90:E8:00:00:01 192.168.1.10 (eth1)"; no brackets when the interface is unknown.
    std::string listLine() const;
    /// The log line for an answer outside its interface's networks.
    std::string outsideNetworkAdvice() const;
};

class SearchSession {
public:
    static constexpr std::size_t MaxGateways = 4096;
    /// When the request is sent again, after the first one.
    static constexpr int RepeatAtMs[] = {1000, 3000};
    /// A round sends this many requests at once (every interface, a few addresses), and
    /// the rest of a block at SendsPerSecond: a /24 goes in a twentieth of a second, a /16
    /// in about 16 s, and a slow link is never flooded.
    static constexpr int BurstSends = 64;
    static constexpr int SendsPerSecond = 4000;
    /// Datagrams read per call of takeAnswers at most, new or not, so a flood of repeats
    /// never holds the caller.
    static constexpr std::size_t MaxReadsPerTake = 256;

    enum class NoteLevel { Debug, Warning };
    using NoteHandler = std::function<void(NoteLevel, const std::string&)>;
    using AnswerHandler = std::function<void(const SearchAnswer&)>;

    struct Options {
        SearchTargetList targets;
        std::uint16_t port = DiscoveryDatagram::DefaultPort;
        /// What answers are judged by (their interface names and networks).
        std::vector<NetworkInterface> interfaces;
    };

    explicit SearchSession(Options options, std::unique_ptr<SearchTransport> transport = {});
    ~SearchSession();
    SearchSession(const SearchSession&) = delete;
    SearchSession& operator=(const SearchSession&) = delete;

    /// Where notes about dropped answers (Debug) and the gateway limit (Warning) go.
    void setNoteHandler(NoteHandler handler) { notes = std::move(handler); }

    /// Opens the socket when none is open.
    SearchTransport::OpenResult open();
    bool isOpen() const;
    /// Sends what is due `elapsedMs` after the search began (0 starts it: the first round).
    /// A failed send is noted and the others go on; when every send so far has failed the
    /// socket is closed and false returned.
    bool sendDue(std::int64_t elapsedMs);
    /// When the first round's last request goes out (ms after the start): a search should
    /// listen at least a little beyond it. Repeats due after the search has ended are
    /// simply not sent.
    std::int64_t sendingEndsMs() const;
    /// Takes up to `limit` new answers (accepted or not) that are already waiting.
    std::vector<SearchAnswer> takeAnswers(std::size_t limit);
    /// The whole search, blocking: sends, and calls `handler` for each new answer, until
    /// `duration` has passed, however long the list (addressesNotReached() then says what
    /// its first round left out), or `cancel` fires. False with the reason in `problem`
    /// when the socket cannot be opened or no request could be sent.
    bool run(std::chrono::milliseconds duration, const AnswerHandler& handler,
             const CancelToken* cancel, std::string& problem);
    void close();
    std::uint16_t localPort() const;

    /// The destinations that have not had a request yet: the rest of the first round.
    std::size_t addressesNotReached() const;
    /// The number of destinations of one round.
    std::size_t addressCount() const { return options.targets.size(); }
    /// Datagrams received so far (any, dropped or not).
    std::size_t datagramsHeard() const { return heard; }
    /// Distinct gateways (by MAC address) kept so far.
    std::size_t gatewaysKept() const { return gateways.size(); }
    /// The interfaces the search sends out of, by name ("eth0, wlan0"); "the routes' choice"
    /// when it leaves that to the system.
    std::string searchedInterfaces() const;
    /// The hint for a search that heard nothing at all.
    std::string silenceHint() const;

    /// The device an answer describes: the MAC, the type of the hardware id ("unknown"
    /// when not in the table) and the answer's address as its "seek0" contact.
    static Device deviceFrom(const GatewayAnnouncement& answer);
    /// Whether a session keeps the gateway: a DA7110 with a MAC address.
    static bool accepted(const GatewayAnnouncement& gateway);
    /// Why an answer cannot come from a gateway (empty when it can): the address or MAC it
    /// names, judged with the interface it arrived on.
    static std::string implausible(const GatewayAnnouncement& gateway,
                                   const NetworkInterface* arrivedOn);

private:
    bool judge(const SearchTransport::Datagram& datagram, SearchAnswer& answer);
    const NetworkInterface* interfaceWithIndex(unsigned index) const;
    void note(NoteLevel level, const std::string& text) const;

    Options options;
    std::unique_ptr<SearchTransport> transport;
    NoteHandler notes;
    std::size_t sent = 0; ///< requests due so far, over all rounds
    std::size_t sendsOk = 0;
    std::size_t heard = 0;
    bool capNoted = false;
    std::string sendFailure; ///< the system's reason for the last failed send
    std::set<MacAddress> gateways;
    std::set<std::pair<MacAddress, unsigned>> reported;
    std::vector<std::string> networksOf; ///< each interface's networksText()
};

} // namespace kelmot
