// The configuration client on loopback against raw sockets doing the same work in the same
// run: a package upload against 512-byte sends of the same bytes, interface record round
// trips against a raw connect/send/receive/close loop, and the peak memory of a large
// upload against the idle process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "gateway/GatewayLink.h"
#include "platform/Socket.h"
#include "platform/Trace.h"
#include "protocol/Crc16.h"
#include "protocol/GwCfgCG.h"
#include "protocol/MessageCodec.h"
#include "support/RatioMain.h"

using namespace kelmot;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t loopback = 0x7F000001;
constexpr std::size_t uploadBytes = 8u << 20;
constexpr std::size_t memoryUploadBytes = 64u << 20;
constexpr std::size_t rawChunk = 512;
// The package slot both upload paths write to; the raw path encodes it as field 0x8000 +
// uploadSlot, so 1 gives 0x8001.
constexpr int uploadSlot = 1;

// A whole message: header, name, trailer, payload and CRC.
Bytes frame(GatewayMessage message, const Bytes& payload) {
    // Sized to GwEndpoint::BufferSize only so encodeHeader has room; `written` then trims it to
    // the header actually produced before the payload is appended.
    Bytes wire(GwEndpoint::BufferSize);
    std::size_t written = 0;
    encodeHeader(message, static_cast<std::int64_t>(payload.size()), wire.data(), wire.size(),
                 written);
    wire.resize(written);
    wire.insert(wire.end(), payload.begin(), payload.end());
    // The CRC covers header and payload together and goes out high byte first, the order
    // receiveMessage reassembles it in.
    const std::uint16_t crc = crc16(wire.data(), wire.size());
    wire.push_back(static_cast<std::uint8_t>(crc >> 8));
    wire.push_back(static_cast<std::uint8_t>(crc));
    return wire;
}

GatewayMessage direct(std::uint16_t classNumber, std::uint16_t field, std::uint16_t function,
                      const char* name) {
    GatewayMessage message;
    message.Class = classNumber;
    message.Field = field;
    message.Function = function;
    message.Source = GwSource::Direct;
    setFileName(message, name);
    GwEndpoint endpoint; // the engine stamps its identity into everything it sends
    message.ID = endpoint.id();
    return message;
}

// An empty message with source Status: what the upload Sink sends back, and whose length
// BM_UploadRaw reads to know when the acknowledgement is complete.
Bytes statusAnswer() {
    GatewayMessage status;
    status.Source = GwSource::Status;
    return frame(status, {});
}

Bytes interfaceRecordAnswer() {
    const Bytes record = {0, 0, 0, 0, 10, 0, 0, 2, 255, 255, 255, 0, 10, 0, 0, 1};
    // Framed with the same class and field the raw round trip requests with GetData, but as
    // PutData, the form the client receives as an answer.
    GatewayMessage answer = direct(GwClass::Network, 0x8200, GwFunction::PutData, "eth0");
    return frame(answer, record);
}

// Loops because a send may take fewer bytes than offered; `chunk` caps each call, so the raw
// upload's 8 MiB at 512 bytes makes about 16384 send calls. A zero or negative return stops it
// with false.
bool sendAll(SocketHandle socket, const std::uint8_t* bytes, std::size_t count, std::size_t chunk) {
    for (std::size_t at = 0; at < count;) {
        const long sent = Socket::send(socket, bytes + at, std::min(chunk, count - at));
        if (sent <= 0) return false;
        at += static_cast<std::size_t>(sent);
    }
    return true;
}

// Keeps receiving until exactly `count` bytes arrived; a zero return (peer closed) or an error
// gives false, so a short answer is a failure, not a partial success.
bool receiveExactly(SocketHandle socket, std::uint8_t* buffer, std::size_t count) {
    for (std::size_t at = 0; at < count;) {
        const long got = Socket::receive(socket, buffer + at, count - at);
        if (got <= 0) return false;
        at += static_cast<std::size_t>(got);
    }
    return true;
}

// Reads one whole message and checks its CRC as it streams in; false when it does not hold.
bool receiveMessage(SocketHandle socket, std::vector<std::uint8_t>& buffer) {
    std::uint8_t head[12];
    if (!receiveExactly(socket, head, sizeof head)) return false;
    // Bytes 8 to 11 of the first 12 hold the payload size big-endian, read as a signed 32-bit
    // value so a set top bit shows up as negative and is rejected.
    const std::int64_t size =
        static_cast<std::int32_t>((std::uint32_t(head[8]) << 24) | (std::uint32_t(head[9]) << 16) |
                                  (std::uint32_t(head[10]) << 8) | head[11]);
    if (size < 0) return false;
    Crc16State state;
    std::uint16_t crc = crc16Update(head, sizeof head, state);
    // Everything after the 12 bytes already read except the two CRC bytes: the code takes the
    // non-payload part of a message as 32 bytes, so an empty payload leaves 20 bytes to read here.
    std::int64_t body = size + 32 - static_cast<std::int64_t>(sizeof head);
    while (body > 0) {
        // The body is read in pieces no larger than `buffer` and only fed to the CRC, never kept,
        // so a 64 MiB upload needs just the 64 KiB scratch buffer on this side.
        const long got =
            Socket::receive(socket, buffer.data(),
                            static_cast<std::size_t>(std::min<std::int64_t>(body, buffer.size())));
        if (got <= 0) return false;
        crc = crc16Update(buffer.data(), static_cast<std::size_t>(got), state);
        body -= got;
    }
    std::uint8_t sent[2];
    return receiveExactly(socket, sent, 2) && ((std::uint16_t(sent[0]) << 8) | sent[1]) == crc;
}

// A gateway stand-in that serves one connection at a time until it is destroyed: reads
// the request, checks it, and either acknowledges it with status 0 (uploads) or answers
// with an interface record and then takes the client's closing status (round trips).
class Sink {
public:
    enum class Mode { AcknowledgeUpload, AnswerRecord };

    // Binding to port 0 lets the kernel choose a free port, read back into listeningPort. The
    // serving thread starts in the body, after every member including the prebuilt status and
    // record exists.
    explicit Sink(Mode mode) : mode(mode), buffer(64 * 1024) {
        listener = Socket::create(true);
        Socket::setReuseAddress(listener, true);
        Socket::bind(listener, loopback, 0);
        Socket::listen(listener, 64);
        listeningPort = Socket::localPort(listener);
        thread = std::thread([this] { serve(); });
    }
    // serve polls `stopping` every 50 ms, so join returns after at most one poll plus any
    // connection in progress; the listener closes only after the thread ends, so serve never uses
    // a closed handle.
    ~Sink() {
        stopping = true;
        thread.join();
        Socket::close(listener);
    }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    std::uint16_t port() const { return listeningPort; }
    // Read by the benchmark thread while serve increments it, hence the atomic counter.
    int failures() const { return failed; }

private:
    void serve() {
        while (!stopping) {
            // The 50 ms wait bounds how long a stop request goes unnoticed; accept is only reached
            // once a connection is pending.
            if (Socket::waitReadable(listener, 50) != 1) continue;
            SocketHandle connection = Socket::accept(listener);
            if (connection == NoSocket) continue;
            // Connections are served strictly one after another and closed whatever the outcome; a
            // bad message only bumps the failure count.
            if (!answer(connection)) ++failed;
            Socket::close(connection);
        }
    }

    // For round trips the client must also send its closing status after the record; a client that
    // closes without it counts as a failure here.
    bool answer(SocketHandle connection) {
        if (!receiveMessage(connection, buffer)) return false;
        if (mode == Mode::AcknowledgeUpload)
            return sendAll(connection, status.data(), status.size(), status.size());
        return sendAll(connection, record.data(), record.size(), record.size()) &&
               receiveMessage(connection, buffer);
    }

    Mode mode;
    std::vector<std::uint8_t> buffer;
    // Built once per Sink and reused for every connection, so serving costs no encoding.
    const Bytes status = statusAnswer();
    const Bytes record = interfaceRecordAnswer();
    SocketHandle listener = NoSocket;
    std::uint16_t listeningPort = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> failed{0};
    std::thread thread;
};

// Writes `size` bytes to a new temporary file by repeating one 1 MiB block of varied bytes;
// returns an empty string if the file cannot be created. The file stays on disk for the caller to
// remove.
std::string writePackage(std::size_t size) {
    char pattern[] = "/tmp/kelmot-bench-pkg-XXXXXX";
    const int descriptor = ::mkstemp(pattern);
    if (descriptor < 0) return "";
    std::vector<std::uint8_t> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 131 + 7);
    for (std::size_t left = size; left > 0;) {
        const std::size_t n = std::min(left, block.size());
        if (::write(descriptor, block.data(), n) != static_cast<ssize_t>(n)) break;
        left -= n;
    }
    ::close(descriptor);
    return pattern;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Created on first use and shared by both upload benchmarks for the rest of the process; main
// removes it after the runs.
const std::string& uploadPath() {
    static const std::string path = writePackage(uploadBytes);
    return path;
}

void BM_UploadEngine(benchmark::State& state) {
    Sink sink(Sink::Mode::AcknowledgeUpload);
    // Configured as the window and kelmotctl configure it, whole-exchange deadline included.
    GatewayLink link;
    link.setPort(sink.port());
    for (auto _ : state) {
        // A fresh client per iteration, as BM_UploadRaw opens a fresh connection per iteration.
        const auto client = link.makeClient();
        if (client->putPackageFile(loopback, uploadSlot, uploadPath()) != 0)
            state.SkipWithError("upload failed");
    }
    if (sink.failures() > 0) state.SkipWithError("the sink saw a bad message");
    // Reported per iteration so the console shows throughput alongside time.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(uploadBytes));
}
// Five repetitions with aggregates only; MedianReporter keeps the median of them for main's
// figures.
BENCHMARK(BM_UploadEngine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_UploadRaw(benchmark::State& state) {
    const std::string& path = uploadPath();
    // Names the upload after the file's base name, the part after the last slash.
    const std::string name = path.substr(path.rfind('/') + 1);
    // The whole framed upload is built once outside the timed loop, so each iteration times only
    // connect, the 512-byte sends and the acknowledgement.
    const Bytes wire =
        frame(direct(GwClass::Package, 0x8000 + uploadSlot, GwFunction::Update, name.c_str()),
              readFile(path));
    Sink sink(Sink::Mode::AcknowledgeUpload);
    // Receives exactly as many bytes as statusAnswer produces into this 64-byte buffer.
    std::uint8_t answer[64];
    const std::size_t answerLength = statusAnswer().size();
    for (auto _ : state) {
        SocketHandle socket = Socket::create(true);
        const bool ok = Socket::connect(socket, loopback, sink.port()) == 0 &&
                        sendAll(socket, wire.data(), wire.size(), rawChunk) &&
                        receiveExactly(socket, answer, answerLength);
        Socket::close(socket);
        if (!ok) state.SkipWithError("raw upload failed");
    }
    if (sink.failures() > 0) state.SkipWithError("the sink saw a bad message");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(uploadBytes));
}
BENCHMARK(BM_UploadRaw)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RoundTripEngine(benchmark::State& state) {
    Sink sink(Sink::Mode::AnswerRecord);
    GatewayLink link;
    link.setPort(sink.port());
    for (auto _ : state) {
        const auto client = link.makeClient();
        NetworkSetting eth0;
        eth0.deviceType = "eth";
        if (client->fetchNetworkSetting(loopback, eth0) != 0) state.SkipWithError("fetch failed");
    }
    if (sink.failures() > 0) state.SkipWithError("the sink saw a bad message");
}
BENCHMARK(BM_RoundTripEngine)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RoundTripRaw(benchmark::State& state) {
    // The request and the closing status are framed once up front; the closing status reuses the
    // answer's class and field with source Status.
    const Bytes request = frame(direct(GwClass::Network, 0x8200, GwFunction::GetData, "eth0"), {});
    GatewayMessage statusBack = direct(GwClass::Network, 0x8200, GwFunction::PutData, "eth0");
    statusBack.Source = GwSource::Status;
    const Bytes status = frame(statusBack, {});
    const std::size_t answerLength = interfaceRecordAnswer().size();
    Sink sink(Sink::Mode::AnswerRecord);
    std::uint8_t answer[128];
    for (auto _ : state) {
        SocketHandle socket = Socket::create(true);
        const bool ok = Socket::connect(socket, loopback, sink.port()) == 0 &&
                        sendAll(socket, request.data(), request.size(), request.size()) &&
                        receiveExactly(socket, answer, answerLength) &&
                        sendAll(socket, status.data(), status.size(), status.size());
        // Shut down in both directions before closing, after the Sink has had the closing status
        // it waits for.
        Socket::shutdownBoth(socket);
        Socket::close(socket);
        if (!ok) state.SkipWithError("raw round trip failed");
    }
    if (sink.failures() > 0) state.SkipWithError("the sink saw a bad message");
}
BENCHMARK(BM_RoundTripRaw)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Keeps the median of each benchmark's repetitions, in seconds.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Median real time per benchmark function name, in seconds.
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                seconds[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // Forwarded so the usual console table is still printed.
        ConsoleReporter::ReportRuns(runs);
    }
};

// Finds a line such as the VmHWM line of /proc/self/status; strtol skips the spaces and stops at
// the unit, giving the number in KiB, or -1 when the field is absent.
long statusField(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

struct MemoryFigure {
    // -1 marks a value that was never measured; main prints the figure only when all three are set
    // and status is 0.
    long idleKiB = -1;
    long peakKiB = -1;
    int status = -1;
};

// Uploads a large package from a child process, so the figure is not the high-water mark of
// whatever ran before; the child starts its peak afresh once it is ready to send.
MemoryFigure measureUploadMemory() {
    MemoryFigure figure;
    const std::string path = writePackage(memoryUploadBytes);
    int channel[2];
    if (path.empty() || ::pipe(channel) != 0) return figure;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        MemoryFigure measured;
        {
            // Sink and client both live in the child, so its peak covers both ends of the upload;
            // the braces end the Sink, joining its thread, before the result is written.
            Sink sink(Sink::Mode::AcknowledgeUpload);
            GwCfgCG client;
            client.setPort(sink.port());
            // Writing 5 to clear_refs resets the peak resident size the next VmHWM read reports.
            std::ofstream("/proc/self/clear_refs") << "5";
            measured.idleKiB = statusField("VmHWM");
            measured.status = client.putPackageFile(loopback, uploadSlot, path);
            measured.peakKiB = statusField("VmHWM");
        }
        // The struct goes through the pipe as raw bytes, which works because parent and child are
        // the same forked program; _exit then ends the child without running the parent's exit
        // handlers.
        const bool written = ::write(channel[1], &measured, sizeof measured) == sizeof measured;
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    if (child > 0) {
        // A short or failed read leaves every field at -1; when fork failed nothing is read at
        // all.
        if (::read(channel[0], &figure, sizeof figure) != sizeof figure) figure = MemoryFigure{};
        ::waitpid(child, nullptr, 0);
    }
    ::close(channel[0]);
    std::remove(path.c_str());
    return figure;
}

} // namespace

int main(int argc, char** argv) {
    setTraceSink(silentTraceSink());
    // Measured first, while the process is still small.
    const MemoryFigure memory = measureUploadMemory();

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::remove(uploadPath().c_str());

    std::printf("\n");
    using kelmot::bench::printFigureLine;
    using kelmot::bench::printUnmeasuredLine;
    const auto& s = reporter.seconds;
    if (s.count("BM_UploadEngine") && s.count("BM_UploadRaw")) {
        const double engine = s.at("BM_UploadEngine");
        const double raw = s.at("BM_UploadRaw");
        // Times are in seconds, so raw / engine at or above 0.80 means the client takes at most
        // 1.25 times the raw time; 0.045 s raw against 0.050 s engine gives 0.9 and passes.
        printFigureLine("8 MiB upload time (s), raw/engine", engine, raw, raw / engine, ">=0.80",
                        raw / engine >= 0.8);
    } else {
        printUnmeasuredLine("8 MiB upload time (s), raw/engine", ">=0.80");
    }
    if (s.count("BM_RoundTripEngine") && s.count("BM_RoundTripRaw")) {
        // Inverting the median time per round trip gives round trips per second; the client must
        // reach at least half the raw rate.
        const double engine = 1.0 / s.at("BM_RoundTripEngine");
        const double raw = 1.0 / s.at("BM_RoundTripRaw");
        printFigureLine("interface record round trips/s", engine, raw, engine / raw, ">=0.50",
                        engine / raw >= 0.5);
    } else {
        printUnmeasuredLine("interface record round trips/s", ">=0.50");
    }
    if (memory.status == 0 && memory.idleKiB > 0 && memory.peakKiB > 0) {
        // Growth from the idle peak to the upload peak in MiB: idle 8192 KiB and peak 20480 KiB
        // give 12 MiB, within the 16 MiB bound.
        const double growthMiB = static_cast<double>(memory.peakKiB - memory.idleKiB) / 1024.0;
        printFigureLine("64 MiB upload peak RSS (MiB), +MiB", memory.peakKiB / 1024.0,
                        memory.idleKiB / 1024.0, growthMiB, "<=+16", growthMiB <= 16.0);
    } else {
        std::printf("64 MiB upload peak RSS: not measured (status %i)\n", memory.status);
        printUnmeasuredLine("64 MiB upload peak RSS (MiB), +MiB", "<=+16");
    }
    // Returns 0 whether or not the figures meet their bounds; the outcome is only printed.
    return 0;
}
