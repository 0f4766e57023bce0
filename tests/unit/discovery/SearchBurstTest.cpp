// Both ways of searching against a site whose gateways all answer at once: a burst of 300 answers
// that lands before the searcher reads any of them must be kept whole.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "discovery/DiscoveryDatagram.h"
#include "discovery/SearchSession.h"
#include "platform/NetworkInterfaces.h"
#include "platform/Socket.h"
#include "support/ScopedSocket.h"

using namespace kelmot;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t SiteSize = 300;
constexpr std::uint32_t FirstGateway = 0x0A620001; // 10.98.0.1, never contacted

GatewayAnnouncement gatewayNumber(int n) {
    GatewayAnnouncement gateway;
    gateway.hardwareId = DeviceType::DA7110;
    gateway.mac = MacAddress(
        {0x00, 0x90, 0xE8, 0x00, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    gateway.address = Ipv4Address::fromHostOrder(FirstGateway + static_cast<std::uint32_t>(n));
    return gateway;
}

// Answers the first request on a loopback port with every gateway's answer in one burst,
// as a site's gateways do, and says when the whole burst has been sent.
class BurstSite {
public:
    BurstSite() : socket(Socket::create(false)) {
        if (socket.valid() && Socket::bind(socket.get(), Loopback, 0) == 0)
            responder = std::thread([this] { answerOnce(); });
    }
    ~BurstSite() {
        if (responder.joinable()) responder.join();
    }

    std::uint16_t port() const { return Socket::localPort(socket.get()); }

    /// Waits (bounded) until the burst is out; false when it never went.
    bool waitUntilSent() {
        std::unique_lock<std::mutex> lock(mutex);
        return done.wait_for(lock, 5s, [this] { return sent; });
    }

private:
    void answerOnce() {
        if (Socket::waitReadable(socket.get(), 5000) != 1) return;
        std::uint8_t request[64];
        std::uint32_t from = 0;
        std::uint16_t fromPort = 0;
        if (Socket::receiveFrom(socket.get(), request, sizeof request, &from, &fromPort) !=
            static_cast<long>(DiscoveryDatagram::RequestSize))
            return;
        for (int n = 0; n < static_cast<int>(SiteSize); ++n) {
            const auto answer = DiscoveryDatagram::answer(gatewayNumber(n));
            Socket::sendTo(socket.get(), answer.data(), answer.size(), from, fromPort);
        }
        std::lock_guard<std::mutex> lock(mutex);
        sent = true;
        done.notify_all();
    }

    ScopedSocket socket;
    std::thread responder;
    std::mutex mutex;
    std::condition_variable done;
    bool sent = false;
};

using Found = std::set<std::pair<std::string, std::string>>;

// The loopback target; with `viaLo` it leaves by the loopback interface's index (as a
// broadcast leaves by each interface's), otherwise by the routes.
SearchSession::Options loopbackOptions(const BurstSite& site, bool viaLo) {
    SearchSession::Options options;
    options.interfaces = listNetworkInterfaces();
    SearchTarget target{Loopback, 0, {}};
    if (viaLo)
        for (const NetworkInterface& candidate : options.interfaces)
            if (candidate.loopback) target = {Loopback, candidate.index, candidate.name};
    EXPECT_TRUE(!viaLo || target.interfaceIndex != 0) << "no loopback interface";
    options.targets = {target};
    options.port = site.port();
    return options;
}

void keep(Found& found, const SearchAnswer& answer) {
    EXPECT_EQ("lo", answer.interfaceName) << "the interface each answer arrived on";
    found.emplace(answer.gateway.mac.toString(), answer.gateway.address.toString());
}

// The command-line search, whose handler is held up by the first answer until the burst is
// out (a slow terminal does the same).
Found searchBlocking(BurstSite& site) {
    Found found;
    SearchSession search(loopbackOptions(site, false));
    std::string problem;
    bool ran = search.run(
        2500ms,
        [&](const SearchAnswer& answer) {
            if (found.empty()) {
                EXPECT_TRUE(site.waitUntilSent());
            }
            keep(found, answer);
        },
        nullptr, problem);
    EXPECT_TRUE(ran) << problem;
    return found;
}

// The window's way, read five answers a tick only after the burst is out.
Found searchByTicks(BurstSite& site) {
    Found found;
    SearchSession search(loopbackOptions(site, true));
    EXPECT_EQ(SearchTransport::OpenResult::Opened, search.open());
    EXPECT_TRUE(search.sendDue(0));
    EXPECT_TRUE(site.waitUntilSent());
    for (int tick = 0; tick < 100 && found.size() < SiteSize; ++tick) {
        auto answers = search.takeAnswers(5);
        if (answers.empty()) std::this_thread::sleep_for(10ms);
        for (const SearchAnswer& answer : answers)
            keep(found, answer);
    }
    return found;
}

} // namespace

TEST(SearchBurst, EveryAnswerOfThreeHundredGatewaysIsKept) {
    const std::pair<const char*, std::function<Found(BurstSite&)>> searchers[] = {
        {"blocking", searchBlocking},
        {"by ticks", searchByTicks},
    };
    Found expected;
    for (int n = 0; n < static_cast<int>(SiteSize); ++n)
        expected.emplace(gatewayNumber(n).mac.toString(), gatewayNumber(n).address.toString());

    for (const auto& searcher : searchers) {
        SCOPED_TRACE(searcher.first);
        BurstSite site;
        ASSERT_NE(0, site.port());
        const Found found = searcher.second(site);
        std::vector<std::string> lost;
        for (const auto& gateway : expected)
            if (!found.count(gateway)) lost.push_back(gateway.first + " " + gateway.second);
        EXPECT_TRUE(lost.empty()) << lost.size() << " answers lost, the first " << lost.front();
        EXPECT_EQ(expected.size(), found.size()) << "answers that no gateway sent";
    }
}
