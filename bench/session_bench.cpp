// Writing and reading a large session against a plain Expat pass over the same file:
// the model's own cost per element should stay small next to the parser's.
#include <benchmark/benchmark.h>

#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "platform/Trace.h"
#include "support/RatioMain.h"

using namespace kelmot;

namespace {

constexpr int kDevices = 10000;

// Builds one richly filled device whose MAC ends in the three low bytes of index, so ids below
// 2^24 stay distinct; index 70000 (0x011170) gives 00:90:E8:01:11:70.
Device makeDevice(int index) {
    Device d;
    MacAddress mac({0x00, 0x90, 0xE8, static_cast<std::uint8_t>(index >> 16),
                    static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index)});
    d.setMac(mac);
    DeviceType type;
    type.setCode(DeviceType::DA7110);
    d.setType(type);

    CGModemAccounts accounts;
    for (std::uint32_t n = 0; n < 4; ++n) {
        ModemAccount a;
        a.accountNum = n;
        // Even accounts get accountType true, and only account 3 is advanced.
        a.accountType = n % 2 == 0;
        a.advanced = n == 3;
        a.modemAPN = "internet.example";
        a.modemNumber = "0800123456";
        a.modemUsername = "user" + std::to_string(n);
        a.modemPassword = "secret" + std::to_string(n);
        accounts.setAccount(a);
    }
    d.setModemAccounts(accounts);

    CGNetworkSettings network;
    NetworkSetting seek;
    seek.networkIP = Ipv4Address::fromHostOrder(0x0A000000u + static_cast<std::uint32_t>(index));
    network.setInterface(seek);
    NetworkSetting eth;
    eth.deviceType = "eth";
    eth.configType = true;
    eth.networkIP =
        Ipv4Address::fromHostOrder(0xC0A80000u + static_cast<std::uint32_t>(index % 65536));
    eth.networkMask = Ipv4Address::fromHostOrder(0xFFFFFF00u);
    eth.networkGateway = Ipv4Address::fromHostOrder(0xC0A80001u);
    network.setInterface(eth);
    d.setNetworkSettings(network);

    CGApplications apps;
    // Ten slots, with the flag false for slots 0, 3, 6 and 9.
    for (std::uint32_t slot = 0; slot < 10; ++slot)
        apps.setEntry(
            ApplicationEntry{slot, slot % 3 != 0,
                             "package" + std::to_string(slot) + " 1.0." + std::to_string(slot)});
    d.setApplications(apps);

    // Starts from the device's own dial times rather than an empty set, then adds 24 intervals
    // starting at hour * 60 (1380 for hour 23).
    CGDialTimes times = d.getDialTimes();
    times.setDisplayInUTC(true);
    for (int hour = 0; hour < 24; ++hour)
        times.addInterval(DialInterval(hour * 60, 30));
    d.setDialTimes(times);

    CGFirewallSettings sharing;
    sharing.setNatEnabled(true);
    sharing.setSharedIF("ppp0");
    d.setFirewallSettings(sharing);
    return d;
}

// Built once, on first call, and shared by every benchmark; BM_WriteSession calls it before its
// timed loop, so building is never timed.
const KelmotSettings& bigSession() {
    static const KelmotSettings session = [] {
        KelmotSettings s;
        for (int i = 1; i <= kDevices; ++i)
            s.storeDevice(makeDevice(i));
        return s;
    }();
    return session;
}

const std::string& sessionPath() {
    static const std::string path = [] {
        std::string p = "/tmp/kelmot-bench-session.klx";
        std::string error;
        // A failed save is only printed: the path is still returned, and BM_ReadSession then skips
        // with "load failed".
        if (!SessionFile::save(bigSession(), p, error))
            std::fprintf(stderr, "save: %s\n", error.c_str());
        return p;
    }();
    return path;
}

void BM_WriteSession(benchmark::State& state) {
    const KelmotSettings& session = bigSession();
    for (auto _ : state)
        benchmark::DoNotOptimize(SessionFile::render(session));
}
BENCHMARK(BM_WriteSession)->Unit(benchmark::kMillisecond);

void BM_ReadSession(benchmark::State& state) {
    const std::string& path = sessionPath();
    for (auto _ : state) {
        // A fresh settings object each iteration, so every load starts from empty; the count check
        // below catches a load that returns true but drops devices.
        auto session = std::make_unique<KelmotSettings>();
        if (!SessionFile::load(path, *session)) state.SkipWithError("load failed");
        if (session->deviceCount() != static_cast<std::size_t>(kDevices))
            state.SkipWithError("lost devices");
        // Freeing the previous session is not part of reading one.
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadSession)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Empty handlers make Expat report every element and text run while doing no work, so the baseline
// is the parser alone.
void XMLCALL noStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL noEnd(void*, const XML_Char*) {}
void XMLCALL noText(void*, const XML_Char*, int) {}

// The same file through Expat alone, read in the same 256-byte chunks.
void BM_ExpatBaseline(benchmark::State& state) {
    const std::string& path = sessionPath();
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate("US-ASCII");
        XML_SetElementHandler(parser, noStart, noEnd);
        XML_SetCharacterDataHandler(parser, noText);
        std::FILE* file = std::fopen(path.c_str(), "rb");
        char buffer[256];
        for (;;) {
            std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
            // The last call passes zero bytes with isFinal set, which tells Expat the document has
            // ended; an error skips the benchmark but reading still runs to the end of the file.
            if (XML_Parse(parser, buffer, static_cast<int>(got), got == 0) == XML_STATUS_ERROR)
                state.SkipWithError("expat failed");
            if (got == 0) break;
        }
        std::fclose(file);
        XML_ParserFree(parser);
    }
}
BENCHMARK(BM_ExpatBaseline)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    // Silences traces before any benchmark runs.
    setTraceSink(silentTraceSink());
    int rc = kelmot::bench::runWithFigures(
        argc, argv,
        {{"session read / expat pass (cpu)", "BM_ReadSession", "BM_ExpatBaseline", 1.5, true}});
    // Calling sessionPath here writes the file if no benchmark did, so there is always a file to
    // remove; KELMOT_BENCH_KEEP leaves it in place.
    if (!std::getenv("KELMOT_BENCH_KEEP")) std::remove(sessionPath().c_str());
    return rc;
}
