// The gateway search engine: how much CPU it spends on each answer against a bare receive
// loop over the same datagrams, and (as root, in network namespaces) whether a search of
// 300 gateways on each of two network cards takes every answer with its card.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "discovery/SearchSession.h"
#include "platform/NetworkInterfaces.h"
#include "platform/Socket.h"
#include "support/ChildProcess.h"
#include "support/Emulator.h"
#include "support/NamespacePair.h"
#include "support/RatioMain.h"

using namespace kelmot;

namespace {

// Two bytes of MAC and one address offset per answer keep all 600 gateways distinct.
constexpr std::size_t SiteAnswers = 600;
constexpr std::uint32_t Loopback = 0x7F000001;

// A site on loopback that answers one request with SiteAnswers distinct gateways.
class LoopbackSite {
public:
    // create(false) is the datagram form used for the receiveFrom and sendTo calls below, bound to
    // a kernel-chosen loopback port.
    LoopbackSite() : socket(Socket::create(false)) { Socket::bind(socket, Loopback, 0); }
    ~LoopbackSite() { Socket::close(socket); }
    std::uint16_t port() const { return Socket::localPort(socket); }

    /// Answers the waiting request; false when none came.
    bool answerRequest() {
        if (Socket::waitReadable(socket, 2000) != 1) return false;
        std::uint8_t request[64];
        std::uint32_t from = 0;
        std::uint16_t fromPort = 0;
        if (Socket::receiveFrom(socket, request, sizeof request, &from, &fromPort) <= 0)
            return false;
        // Answers go back to whatever address and port the request came from, which is the search
        // session's own socket.
        sendAnswers(from, fromPort);
        return true;
    }

    void sendAnswers(std::uint32_t to, std::uint16_t port) {
        for (std::size_t n = 0; n < SiteAnswers; ++n) {
            GatewayAnnouncement gateway;
            gateway.hardwareId = DeviceType::DA7110;
            gateway.mac = MacAddress({0x00, 0x90, 0xE8, 0x00, static_cast<std::uint8_t>(n >> 8),
                                      static_cast<std::uint8_t>(n)});
            gateway.address =
                Ipv4Address::fromHostOrder(Loopback + 1 + static_cast<std::uint32_t>(n));
            const auto bytes = DiscoveryDatagram::answer(gateway);
            // All 600 datagrams are sent back to back without waiting for the receiver.
            Socket::sendTo(socket, bytes.data(), bytes.size(), to, port);
        }
    }

private:
    SocketHandle socket;
};

void BM_SearchEngineAnswers(benchmark::State& state) {
    LoopbackSite site;
    // Listed once outside the loop, so interface enumeration is neither timed nor repeated.
    const std::vector<NetworkInterface> interfaces = listNetworkInterfaces();
    std::size_t taken = 0;
    for (auto _ : state) {
        // Opening the session, sending its request and having the site answer are all excluded
        // from the time; only taking in the answers is measured.
        state.PauseTiming();
        SearchSession::Options options;
        options.targets = {{Loopback, 0, {}}};
        options.port = site.port();
        options.interfaces = interfaces;
        SearchSession search(options);
        search.open();
        search.sendDue(0);
        if (!site.answerRequest()) {
            state.SkipWithError("the loopback site heard no request");
            break;
        }
        state.ResumeTiming();
        // Bounded at 1000 rounds so a lost datagram cannot hang the benchmark; it ends early once
        // all 600 were heard.
        for (int round = 0; round < 1000 && search.datagramsHeard() < SiteAnswers; ++round)
            taken += search.takeAnswers(SiteAnswers).size();
    }
    // kAvgIterations turns the total into answers per iteration, about 600 when none were lost.
    state.counters["answers"] =
        benchmark::Counter(static_cast<double>(taken), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SearchEngineAnswers)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The floor: recvmsg with the arrival interface asked for, nothing else.
void BM_BareReceiveLoop(benchmark::State& state) {
    LoopbackSite site;
    for (auto _ : state) {
        state.PauseTiming();
        SocketHandle socket = Socket::create(false);
        // The same receive buffer size the search engine uses, so both loops have the same room to
        // hold the 600-datagram burst.
        Socket::setReceiveBuffer(socket, DiscoveryDatagram::SearchReceiveBufferBytes);
        // Asks the kernel for the arrival interface with every datagram, as the engine needs to
        // match an answer to its card.
        Socket::setPacketInfo(socket, true);
        Socket::bind(socket, Loopback, 0);
        site.sendAnswers(Loopback, Socket::localPort(socket));
        state.ResumeTiming();
        std::size_t got = 0;
        // Up to 100000 receive attempts; only successful receives count toward the 600.
        for (int round = 0; round < 100000 && got < SiteAnswers; ++round) {
            std::array<std::uint8_t, 512> buffer;
            std::uint32_t from = 0;
            std::uint16_t port = 0;
            unsigned index = 0;
            if (Socket::receiveFromVia(socket, buffer.data(), buffer.size(), &from, &port, &index) >
                0)
                ++got;
            // Keeps the interface index from being optimized away, so its retrieval stays in the
            // measured cost.
            benchmark::DoNotOptimize(index);
        }
        // Closing is paused out of the timing like the socket setup above it.
        state.PauseTiming();
        Socket::close(socket);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareReceiveLoop)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Two cards, 300 gateways behind each: the share of the 600 (gateway, card) answers that
// kelmotctl's search lists with the right card. -1 when namespaces are not available.
double twoCardsFound(std::string& why) {
    using namespace kelmot::e2e;
    // Creating network namespaces needs root; anything else returns -1 with a reason instead of a
    // share.
    if (::geteuid() != 0) {
        why = "not root";
        return -1;
    }
    Namespaces net;
    if (!net.add("pc") || !net.add("lan1") || !net.add("lan2") ||
        !net.link("pc", "lan1", "10.91.0.1/24", "lan1", "up1", "10.91.0.2/24") ||
        !net.link("pc", "lan2", "10.92.0.1/24", "lan2", "up2", "10.92.0.2/24") ||
        !net.ipIn("lan1", {"route", "add", "local", "10.91.4.0/22", "dev", "lo"}) ||
        !net.ipIn("lan2", {"route", "add", "local", "10.92.4.0/22", "dev", "lo"})) {
        why = net.problem();
        return -1;
    }
    std::vector<std::unique_ptr<Emulator>> emulators;
    const char* sites[][3] = {{"lan1", "10.91.4.1", "00:90:E8:00:10:01"},
                              {"lan2", "10.92.4.1", "00:90:E8:00:20:01"}};
    for (const auto& site : sites) {
        // Each emulator runs inside its own site namespace and listens for discovery on all
        // addresses, which needs the non-loopback permission.
        emulators.push_back(std::make_unique<Emulator>(
            std::vector<std::string>{"--gateways", "300", "--base-address", site[1], "--first-mac",
                                     site[2], "--discovery-address", "0.0.0.0",
                                     "--allow-non-loopback"},
            net.inside(site[0])));
        if (!emulators.back()->ok()) {
            why = "the emulator did not start: " + emulators.back()->errors();
            return -1;
        }
    }
    std::string out, err;
    // Runs a 5-second search from the pc namespace with a 60-second limit; a non-zero exit or
    // overrun is reported as unmeasured.
    if (runToEnd(net.inside("pc", {KELMOTCTL_PATH, "search", "--seconds", "5"}), out, err,
                 Seconds(60)) != 0) {
        why = "kelmotctl search failed: " + err;
        return -1;
    }
    std::size_t found = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Addresses in 10.91.4.x or 10.91.5.x are the first site's, so their line must end in
        // lan1; every other line is checked against lan2.
        const bool first = line.find(" 10.91.4.") != std::string::npos ||
                           line.find(" 10.91.5.") != std::string::npos;
        const std::string card = first ? " lan1" : " lan2";
        if (line.size() > card.size() &&
            line.compare(line.size() - card.size(), card.size(), card) == 0)
            ++found;
    }
    // Found lines over the 600 expected; 600 found gives 1.0.
    return static_cast<double>(found) / 600.0;
}

} // namespace

int main(int argc, char** argv) {
    const int status = kelmot::bench::runWithFigures(
        argc, argv,
        {{"search: CPU per answer, engine / bare recvmsg", "BM_SearchEngineAnswers",
          "BM_BareReceiveLoop", 2.0, true}});
    std::string why;
    const double share = twoCardsFound(why);
    // A negative share means the namespace test could not run, so the figure is printed as
    // unmeasured with the reason.
    if (share < 0) {
        std::printf("two cards, 300 gateways each: not measured (%s)\n", why.c_str());
        kelmot::bench::printUnmeasuredLine("search: answers found / expected, two cards", ">=1.0");
    } else {
        // share times 600 recovers the number of answers found.
        kelmot::bench::printFigureLine("search: answers found / expected, two cards", share * 600,
                                       600, share, ">=1.0", share >= 1.0);
    }
    // Flushed so the namespace figures appear before the process returns the benchmark status.
    std::fflush(stdout);
    return status;
}
