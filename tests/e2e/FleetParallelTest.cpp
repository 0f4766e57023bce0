// Fleet runs on several gateways at once against one emulator of many gateways, some of
// them faulty: the same reports as one gateway at a time, each gateway's exchanges in
// their order, a cancel that ends the run at once, and package roll-outs. Overlap and
// order are read from the emulator's request log, which it writes in the order it serves.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fleet/FleetReportFile.h"
#include "fleet/FleetRunner.h"
#include "model/SessionFile.h"
#include "platform/Socket.h"
#include "platform/TempFileRegistry.h"
#include "platform/Trace.h"
#include "protocol/GatewayMessage.h"
#include "support/Emulator.h"
#include "support/SiteGateways.h"
#include "support/TempDir.h"
#include "support/TemporaryMode.h"

using namespace kelmot;
using namespace kelmot::e2e;

namespace {

// Two upper-case hex digits from the 1-based gateway number, so 11 gives 00:90:E8:00:00:0B;
// numbers above 255 would no longer fit.
std::string macNumber(int number) {
    char text[18];
    std::snprintf(text, sizeof text, "00:90:E8:00:00:%02X", number);
    return text;
}

// What the emulator printed while a run went on.
struct RunLog {
    // Every emulator line of a run, in the order it was read.
    std::vector<std::string> lines;

    /// The requests each gateway received, in order: what was asked, not the answer.
    std::map<std::string, std::vector<std::string>> requestsByMac() const {
        std::map<std::string, std::vector<std::string>> requests;
        for (const std::string& line : lines) {
            if (line.rfind("request ", 0) != 0) continue;
            // A request line is "request " (8 characters) followed by the 17-character MAC.
            const std::string mac = line.substr(8, 17);
            const std::size_t from = line.find("class=");
            // Keeps the text from "class=" up to " -> ", dropping the answer the emulator logged,
            // so two runs compare by what was asked; a line without " -> " keeps everything after
            // "class=".
            requests[mac].push_back(line.substr(from, line.find(" -> ") - from));
        }
        return requests;
    }

    /// Pairs of gateways served in turns: one got a request between two of the other's.
    std::size_t interleavedPairs() const {
        // For each MAC, the positions of its first and last request among the request lines only.
        std::map<std::string, std::pair<std::size_t, std::size_t>> span;
        std::size_t at = 0;
        for (const std::string& line : lines) {
            if (line.rfind("request ", 0) != 0) continue;
            const std::string mac = line.substr(8, 17);
            auto found = span.find(mac);
            if (found == span.end())
                span[mac] = {at, at};
            else
                found->second.second = at;
            ++at;
        }
        std::size_t pairs = 0;
        for (auto a = span.begin(); a != span.end(); ++a)
            for (auto b = std::next(a); b != span.end(); ++b)
                if (a->second.first < b->second.second && b->second.first < a->second.second)
                    ++pairs;
        return pairs;
    }

    std::size_t count(const std::string& text) const {
        std::size_t found = 0;
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) ++found;
        return found;
    }

    // Only a request line counts; status or close lines naming the MAC do not.
    bool mentions(const std::string& mac) const {
        for (const std::string& line : lines)
            if (line.rfind("request " + mac, 0) == 0) return true;
        return false;
    }
};

// One emulator with `gateways` gateways from `base` on one configuration port, their
// state kept in files.
class Fleet {
public:
    // port and state are declared before emulator, so both are already initialised when startSite
    // is handed them; link() later reads port.
    Fleet(const std::string& base, int gateways, const std::vector<std::string>& extra)
        : base(base), emulator(startSite(base, gateways, state.path(), extra, port)) {}

    // false when startSite gave no emulator, as well as when it reports a failure.
    bool ok() const { return emulator && emulator->ok(); }
    std::string errors() { return emulator ? emulator->errors() : "no emulator"; }
    // Gateway 1 is base itself, gateway n the address n - 1 after it.
    Ipv4Address address(int number) const { return addressAfter(base, number - 1); }

    GatewayLink link(int timeoutMs, const std::string& tempDirectory) const {
        GatewayLink made;
        made.setPort(static_cast<std::uint16_t>(port));
        made.setTimeouts(timeoutMs, timeoutMs);
        made.setTempDirectory(tempDirectory);
        return made;
    }

    // An inclusive range of gateway numbers, each target with no MAC given.
    std::vector<FleetRunner::Target> targets(int first, int last) const {
        std::vector<FleetRunner::Target> list;
        for (int number = first; number <= last; ++number)
            list.push_back({address(number), MacAddress()});
        return list;
    }

    /// A file of a gateway's kept state.
    std::string stateFile(const std::string& mac, const std::string& name) const {
        // The gateway's directory inside the emulator's state, named from its MAC by stateDirName.
        return TempDir::read(state.path(stateDirName(mac) + "/" + name));
    }

    /// Runs `operation` on a thread of its own while this one reads the emulator's lines
    /// (so its output pipe never fills and stalls it), handing each to `seen`; every wait
    /// is bounded.
    RunLog run(const std::function<void()>& operation,
               const std::function<void(const std::string&)>& seen = {}) {
        RunLog log;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            operation();
            done = true;
        });
        std::string line;
        const auto give = [&](const std::string& text) {
            log.lines.push_back(text);
            if (seen) seen(text);
        };
        // A five-minute bound on reading while the operation runs; past it reading stops, and join
        // below still waits for the worker.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        // Short 50 ms reads, so done is noticed soon after the operation returns.
        while (!done && std::chrono::steady_clock::now() < deadline)
            if (emulator->output().readLine(line, Seconds(0.05))) give(line);
        worker.join();
        // The statuses a client sends as it lets go come after its operation returned.
        while (emulator->output().readLine(line, Seconds(0.5)))
            give(line);
        return log;
    }

private:
    std::string base;
    int port = 0;
    TempDir state;
    // Declared last, so it is destroyed first, before the state directory it writes into is
    // removed.
    std::unique_ptr<Emulator> emulator;
};

// The report of a roll-out of "fw-3.0.pkg" into slot 5, as the roll-out tests make it.
FleetRunSummary rolloutSummary() {
    FleetRunSummary summary;
    summary.command = "rollout";
    summary.package = "fw-3.0.pkg";
    summary.slot = 5;
    return summary;
}

// Puts every field the comparisons rely on into one line, so two runs compare as vectors of
// strings and a mismatch prints readably; of a section's differences only the count is shown.
std::string describe(const GatewayReport& report) {
    std::ostringstream out;
    out << report.address.toString() << " " << report.mac.toString() << " status " << report.status
        << " state " << static_cast<int>(report.state) << " note '" << report.note << "'";
    for (const SectionReport& s : report.sections)
        out << " | " << sectionName(s.section) << " " << static_cast<int>(s.state) << " "
            << s.status << " '" << s.note << "' " << s.fileName << " " << s.differences.size();
    return out.str();
}

std::vector<std::string> described(const std::vector<GatewayReport>& reports) {
    std::vector<std::string> lines;
    for (const GatewayReport& report : reports)
        lines.push_back(describe(report));
    return lines;
}

std::string withoutTimestamp(const std::string& text) {
    // The session files of two runs differ only in when they were written; zeroing every timestamp
    // lets them compare as text.
    return std::regex_replace(text, std::regex("timestamp=\"[0-9]+\""), "timestamp=\"\"");
}

// Progress calls: never two at once, counting up from 1.
struct ProgressCheck {
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::size_t> positions;
    std::vector<std::string> macs;

    FleetRunner::Progress callback() {
        return [this](std::size_t position, std::size_t, const GatewayReport& report) {
            // fetch_add returns the count before this call, so anything but 0 means another call
            // is still inside.
            if (inside.fetch_add(1) != 0) overlapped = true;
            positions.push_back(position);
            macs.push_back(report.mac.toString());
            inside.fetch_sub(1);
        };
    }

    // Positions must arrive as 1, 2, ... total in call order, whatever order the gateways finish
    // in.
    void expectCounted(std::size_t total) const {
        EXPECT_FALSE(overlapped) << "two progress calls at once";
        ASSERT_EQ(total, positions.size());
        for (std::size_t at = 0; at < total; ++at)
            EXPECT_EQ(at + 1, positions[at]);
    }
};

// Forty gateways: six of them misbehave on every request.
const std::vector<std::string> faultyForty = {
    "--fault", macNumber(3) + ":silent",     "--fault", macNumber(11) + ":bad-crc",
    "--fault", macNumber(17) + ":status:12", "--fault", macNumber(23) + ":redirect:2",
    "--fault", macNumber(29) + ":silent",    "--fault", macNumber(37) + ":bad-crc"};
// Long enough for a healthy gateway on a loaded machine, short enough for the silent ones.
constexpr int faultTimeoutMs = 3000;

} // namespace

TEST(FleetParallel, BackupOfFortyGatewaysEightAtATimeMatchesOneAtATime) {
    Fleet fleet("127.0.21.1", 40, faultyForty);
    ASSERT_TRUE(fleet.ok()) << fleet.errors();
    ScopedTraceSink quiet(silentTraceSink());
    TempDir scratch;
    // The fifth gateway listed again right after it: its MAC address repeats, so it is left
    // out, whichever of the two finishes first.
    std::vector<FleetRunner::Target> targets = fleet.targets(1, 40);
    // Inserted at index 5, right after the fifth gateway at index 4: 41 targets, with the repeat
    // at reports[5].
    targets.insert(targets.begin() + 5, {fleet.address(5), MacAddress()});

    struct Run {
        std::vector<GatewayReport> reports;
        KelmotSettings session;
        RunLog log;
        ProgressCheck progress;
    };
    Run runs[2];
    const int jobs[2] = {1, 8};
    for (int i = 0; i < 2; ++i) {
        // A fresh runner per run; its callback points at that run's ProgressCheck, which lives in
        // runs until the end of the test.
        FleetRunner runner(fleet.link(faultTimeoutMs, scratch.path()), runs[i].progress.callback());
        runner.setJobs(jobs[i]);
        runs[i].log = fleet.run([&] { runs[i].reports = runner.backup(targets, runs[i].session); });
        SCOPED_TRACE("jobs " + std::to_string(jobs[i]));
        // One progress call per target, the repeat included: 41.
        runs[i].progress.expectCounted(targets.size());
    }
    const Run& one = runs[0];
    Run& eight = runs[1];

    EXPECT_EQ(described(one.reports), described(eight.reports));
    EXPECT_EQ(withoutTimestamp(SessionFile::render(one.session)),
              withoutTimestamp(SessionFile::render(eight.session)));
    // 40 gateways less the five that fail; gateway 23's two-hop redirect still succeeds.
    EXPECT_EQ(35u, eight.session.deviceCount()) << "40 gateways, 5 failing";
    ASSERT_EQ(41u, eight.reports.size());
    // The repeat is refused with UnknownDevice and still reported under the fifth gateway's MAC.
    EXPECT_EQ(GwStatus::UnknownDevice, eight.reports[5].status) << "the repeated MAC address";
    EXPECT_EQ(macNumber(5), eight.reports[5].mac.toString());
    // With the repeat gone, gateway n's report is at index n - 1.
    eight.reports.erase(eight.reports.begin() + 5);
    // The status:12 fault on gateway 17 shows up as NoRoom; the silent gateways time out.
    const std::map<int, int> failures = {{3, GwStatus::Timeout},
                                         {11, GwStatus::CrcMismatch},
                                         {17, GwStatus::NoRoom},
                                         {29, GwStatus::Timeout},
                                         {37, GwStatus::CrcMismatch}};
    for (int number = 1; number <= 40; ++number) {
        const auto failure = failures.find(number);
        EXPECT_EQ(failure == failures.end() ? 0 : failure->second,
                  eight.reports[static_cast<std::size_t>(number - 1)].status)
            << number;
    }

    // Each gateway was asked the same things in the same order either way (but the fifth,
    // listed twice: eight at a time reach it twice at once); one at a time never served two
    // gateways in turns, eight at a time did.
    auto asked = one.log.requestsByMac();
    auto askedEight = eight.log.requestsByMac();
    // All 40 MACs appear in the eight-at-a-time log, the silent and failing gateways included.
    EXPECT_EQ(40u, askedEight.size());
    // The fifth gateway is dropped from both maps: its requests differ with two workers at it at
    // once.
    asked.erase(macNumber(5));
    askedEight.erase(macNumber(5));
    EXPECT_EQ(asked, askedEight);
    EXPECT_EQ(0u, one.log.interleavedPairs());
    EXPECT_GT(eight.log.interleavedPairs(), 0u) << "no two gateways were worked on at once";
    // While a silent gateway kept one worker waiting, the others went on.
    std::size_t servedMeanwhile = 0;
    bool waiting = false;
    // Counts requests to other gateways logged after gateway 3's silent request and before the
    // tool's status to it, that is while one worker waited out its time-out.
    for (const std::string& line : eight.log.lines) {
        if (line.rfind("request " + macNumber(3), 0) == 0 && line.find("-> silence") != line.npos)
            waiting = true;
        else if (waiting && line.rfind("status-from-tool " + macNumber(3), 0) == 0)
            break;
        else if (waiting && line.rfind("request ", 0) == 0)
            ++servedMeanwhile;
    }
    EXPECT_GT(servedMeanwhile, 0u);
}

TEST(FleetParallel, ApplyEightAtATimeKeepsEachGatewaysOrderWithEth0Last) {
    Fleet fleet("127.0.24.1", 40, faultyForty);
    ASSERT_TRUE(fleet.ok()) << fleet.errors();
    ScopedTraceSink quiet(silentTraceSink());
    TempDir scratch;
    KelmotSettings session;
    FleetRunner backup(fleet.link(faultTimeoutMs, scratch.path()));
    // The backup fills the session with every gateway that answered; the faulty ones are left out
    // of it.
    fleet.run([&] { backup.backup(fleet.targets(1, 40), session); });
    // The faulty gateways join the session by hand, as manual entry would add them.
    Device model;
    // The first stored device serves as a template for the faulty ones.
    ASSERT_TRUE(session.findDevice(session.macList().front(), model));
    // Copies of the template with the faulty gateway's MAC and address, so the selection below
    // yields all 40 devices.
    for (int number : {3, 11, 17, 23, 29, 37}) {
        Device faulty = model;
        MacAddress mac;
        mac.fromString(macNumber(number));
        faulty.setMac(mac);
        CGNetworkSettings network = faulty.getNetworkSettings();
        NetworkSetting seek0;
        seek0.networkIP = fleet.address(number);
        // The copy keeps the template's settings but for its MAC and this interface record, which
        // sets only the address.
        network.setInterface(seek0);
        faulty.setNetworkSettings(network);
        session.storeDevice(faulty);
    }
    std::vector<Device> devices;
    MacAddress missing;
    // Selects from the session with an empty list; all 40 devices are expected back.
    ASSERT_TRUE(FleetRunner::selectDevices(session, {}, devices, missing));
    ASSERT_EQ(40u, devices.size());

    const std::set<FleetSection> sections = {FleetSection::Network, FleetSection::Sharing,
                                             FleetSection::DialTimes};
    std::vector<GatewayReport> reports[2];
    RunLog logs[2];
    const int jobs[2] = {1, 8};
    for (int i = 0; i < 2; ++i) {
        FleetRunner runner(fleet.link(faultTimeoutMs, scratch.path()));
        runner.setJobs(jobs[i]);
        logs[i] = fleet.run([&] { reports[i] = runner.apply(devices, sections, false); });
    }
    EXPECT_EQ(described(reports[0]), described(reports[1]));
    EXPECT_EQ(logs[0].requestsByMac(), logs[1].requestsByMac());
    EXPECT_GT(logs[1].interleavedPairs(), 0u);
    // Index 16 is gateway 17, whose status:12 fault reads as NoRoom.
    EXPECT_EQ(GwStatus::NoRoom, reports[1][16].status);
    // Index 22 is gateway 23, whose two-hop redirect still completes.
    EXPECT_EQ(GwStatus::NoError, reports[1][22].status) << "the redirected gateway";

    // Sharing (class 8), the dial schedule (class 0), then the eth0 record (class 2).
    for (const auto& [mac, requests] : logs[1].requestsByMac()) {
        // The gateways whose apply fails are skipped; gateway 23 stays in, as its redirect
        // succeeds.
        if (mac == macNumber(3) || mac == macNumber(11) || mac == macNumber(17) ||
            mac == macNumber(29) || mac == macNumber(37))
            continue;
        std::vector<std::string> classes;
        for (const std::string& request : requests)
            if (classes.empty() || classes.back() != request.substr(6, 1))
                classes.push_back(request.substr(6, 1));
        EXPECT_EQ((std::vector<std::string>{"8", "0", "2"}), classes) << mac;
    }
}

TEST(FleetParallel, ACancelEndsEveryExchangeAtOnceAndReportsTheRestNotReached) {
    std::vector<std::string> silent;
    // Gateways 5 to 40 never answer; only 1 to 4 can finish.
    for (int number = 5; number <= 40; ++number)
        silent.insert(silent.end(), {"--fault", macNumber(number) + ":silent"});
    Fleet fleet("127.0.22.1", 40, silent);
    ASSERT_TRUE(fleet.ok()) << fleet.errors();
    ScopedTraceSink quiet(silentTraceSink());
    // Named scratch files, so that one left behind would show.
    test::ScopedTemporaryMode named(test::TemporaryMode::Named);
    TempDir scratch, reportDir, packageDir;
    const std::string package = packageDir.write("fw-3.0.pkg", std::string(5000, 'k'));

    // Time-outs far beyond the run: only the cancel can end the silent exchanges.
    ProgressCheck progress;
    // With a 120 s time-out, no silent exchange ends by itself during the run.
    FleetRunner runner(fleet.link(120000, scratch.path()), progress.callback());
    runner.setJobs(8);
    auto cancel = std::make_shared<CancelToken>();
    runner.setCancelToken(cancel);
    FleetReportFile reportFile(reportDir.path("rollout.json"), rolloutSummary());
    runner.setSnapshot(reportFile.writer());

    std::vector<GatewayReport> reports;
    int status = -1;
    std::string error;
    std::size_t silences = 0;
    const RunLog log = fleet.run(
        [&] { status = runner.rollout(5, package, fleet.targets(1, 40), reports, error); },
        [&](const std::string& line) {
            // Every worker waits on a silent gateway now.
            if (line.find("-> silence") != line.npos && ++silences == 8) cancel->cancel();
        });
    // The run itself succeeds; the cancel shows only in the reports.
    ASSERT_EQ(0, status) << error;
    ASSERT_EQ(40u, reports.size());
    for (std::size_t at = 0; at < reports.size(); ++at) {
        SCOPED_TRACE(describe(reports[at]));
        const std::string mac = macNumber(static_cast<int>(at + 1));
        if (at < 4) {
            EXPECT_EQ(0, reports[at].status);
            EXPECT_EQ(GatewayState::Finished, reports[at].state);
        } else if (at < 12) {
            // In flight when cancelled: ended by the cancel, not by a time-out.
            EXPECT_EQ(GwStatus::Cancelled, reports[at].status);
            EXPECT_EQ(GatewayState::Finished, reports[at].state);
            // Each cancelled exchange closed its connection exactly once.
            EXPECT_EQ(1u, log.count("closed-by-tool " + mac));
        } else {
            EXPECT_EQ(GwStatus::Cancelled, reports[at].status);
            EXPECT_TRUE(reports[at].notReached());
            EXPECT_TRUE(reports[at].sections.empty());
            EXPECT_FALSE(log.mentions(mac)) << "a gateway after the cancel was contacted";
        }
    }
    // Only the 12 gateways that were started get a progress call; the 28 never reached get none.
    progress.expectCounted(12);

    EXPECT_EQ(0u, scratch.fileCount()) << "a payload file was left behind";
    EXPECT_EQ(0u, TempFileRegistry::count());
    // The report file is the only file left, so no partly written copy of it remains.
    EXPECT_EQ(1u, reportDir.fileCount()) << "only the report, no half-written copy";
    EXPECT_TRUE(reportFile.firstError().empty()) << reportFile.firstError();
    std::vector<FleetRunner::Target> retry;
    ASSERT_EQ(0, FleetReportFile::readRetryList(reportFile.path(), retry, error)) << error;
    // 36 retries: every gateway from 5 to 40, in target order.
    ASSERT_EQ(36u, retry.size());
    for (std::size_t at = 0; at < retry.size(); ++at)
        EXPECT_EQ(fleet.address(static_cast<int>(at + 5)).toString(), retry[at].address.toString());
}

TEST(FleetParallel, RolloutConfirmsEachSlotAndTellsWhatWentWrongWhere) {
    // Gateway 2 answers with status 12, gateway 5 never answers, and gateways 3 and 4 give fixed
    // package status answers; the expected table below shows what the read-back makes of them.
    Fleet fleet("127.0.23.1", 5,
                {"--fault", macNumber(2) + ":status:12", "--raw-answer",
                 macNumber(3) + ":package-status:\\x05\\x01other.pkg|\\x00\\x01appmgr|",
                 "--raw-answer", macNumber(4) + ":package-status:\\x00\\x01appmgr|", "--fault",
                 macNumber(5) + ":silent"});
    ASSERT_TRUE(fleet.ok()) << fleet.errors();
    ScopedTraceSink quiet(silentTraceSink());
    TempDir scratch, reportDir, packageDir;
    std::string bytes;
    // The bytes repeat every 251, not a power of two, so pieces at different offsets differ and
    // the final comparison checks their order as well as their content.
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>(i % 251);
    const std::string package = packageDir.write("fw-3.0.pkg", bytes);

    std::vector<FleetRunner::Target> targets = fleet.targets(1, 5);
    targets.push_back({fleet.address(10), MacAddress()}); // nothing listens there
    FleetRunner runner(fleet.link(faultTimeoutMs, scratch.path()));
    runner.setJobs(8);
    FleetReportFile reportFile(reportDir.path("rollout.json"), rolloutSummary());
    runner.setSnapshot(reportFile.writer());

    // The package is read and checked before any gateway is contacted.
    std::vector<GatewayReport> reports;
    std::string error;
    struct Refusal {
        int slot;
        std::string path;
        int status;
    };
    // A missing file and a directory both give 16; slots 256 and -1 give 6.
    for (const Refusal& refusal :
         {Refusal{5, packageDir.path("none.pkg"), 16}, Refusal{5, packageDir.path(), 16},
          Refusal{256, package, 6}, Refusal{-1, package, 6}}) {
        SCOPED_TRACE(refusal.path + " slot " + std::to_string(refusal.slot));
        error.clear();
        const RunLog log = fleet.run([&] {
            EXPECT_EQ(refusal.status,
                      runner.rollout(refusal.slot, refusal.path, targets, reports, error));
        });
        EXPECT_FALSE(error.empty());
        // No request line means no gateway was contacted for a refused package.
        EXPECT_EQ(0u, log.count("request ")) << "a gateway was contacted";
        EXPECT_TRUE(reports.empty());
    }

    int status = -1;
    fleet.run([&] { status = runner.rollout(5, package, targets, reports, error); });
    ASSERT_EQ(0, status) << error;
    struct Expected {
        int status;
        GatewayState state;
        SectionState readBack;
        bool listed;
        std::string slotName;
    };
    // One row per target, in target order: gateway 1 confirmed, 2 refused with NoRoom, 3 and 4
    // unconfirmed by the read-back, 5 timed out, and .10 not connected.
    const Expected expected[] = {
        {0, GatewayState::Finished, SectionState::Done, true, "fw-3.0.pkg (5000 bytes)"},
        {GwStatus::NoRoom, GatewayState::Finished, SectionState::Skipped, false, ""},
        {0, GatewayState::Unconfirmed, SectionState::Done, true, "other.pkg"},
        {0, GatewayState::Unconfirmed, SectionState::Done, false, ""},
        {GwStatus::Timeout, GatewayState::Finished, SectionState::Skipped, false, ""},
        {GwStatus::NoConnection, GatewayState::Finished, SectionState::Skipped, false, ""},
    };
    ASSERT_EQ(6u, reports.size());
    for (std::size_t at = 0; at < reports.size(); ++at) {
        SCOPED_TRACE(describe(reports[at]));
        EXPECT_EQ(targets[at].address.toString(), reports[at].address.toString());
        EXPECT_EQ(expected[at].status, reports[at].status);
        EXPECT_EQ(expected[at].state, reports[at].state);
        // Every target reports both the upload and the read-back, even one that failed; there the
        // read-back is Skipped.
        ASSERT_EQ(2u, reports[at].sections.size());
        EXPECT_EQ(FleetSection::Package, reports[at].sections[0].section);
        EXPECT_EQ("fw-3.0.pkg", reports[at].sections[0].fileName);
        const SectionReport& readBack = reports[at].sections[1];
        EXPECT_EQ(FleetSection::Applications, readBack.section);
        EXPECT_EQ(expected[at].readBack, readBack.state);
        EXPECT_EQ(expected[at].listed, readBack.slotListed);
        EXPECT_EQ(expected[at].slotName, readBack.slotName);
    }
    // The emulator kept the upload as slot-5.pkg in gateway 1's state.
    EXPECT_EQ(bytes, fleet.stateFile(macNumber(1), "slot-5.pkg")) << "the package arrived whole";

    // The report file tells what each slot showed.
    const nlohmann::json document = nlohmann::json::parse(TempDir::read(reportFile.path()));
    const auto readBackOf = [&](std::size_t at) { return document["devices"][at]["sections"][1]; };
    EXPECT_EQ((nlohmann::json{{"slot", 5}, {"name", "fw-3.0.pkg (5000 bytes)"}}),
              readBackOf(0)["data"]);
    // A finished gateway has no "state" key; an unconfirmed one is marked "unconfirmed".
    EXPECT_FALSE(document["devices"][0].contains("state"));
    EXPECT_EQ("unconfirmed", document["devices"][2]["state"]);
    EXPECT_EQ("other.pkg", readBackOf(2)["data"]["name"]);
    EXPECT_EQ("slot 5 names another package", readBackOf(2)["note"]);
    // A slot the read-back did not list has a null name.
    EXPECT_TRUE(readBackOf(3)["data"]["name"].is_null());
    EXPECT_EQ((nlohmann::json{{"slot", 5}, {"file", "fw-3.0.pkg"}}),
              document["devices"][1]["sections"][0]["data"]);
    EXPECT_EQ(GwStatus::NoRoom, document["devices"][1]["result"]);

    std::vector<FleetRunner::Target> retry;
    ASSERT_EQ(0, FleetReportFile::readRetryList(reportFile.path(), retry, error)) << error;
    std::vector<std::string> retried;
    for (const FleetRunner::Target& target : retry)
        retried.push_back(target.address.toString());
    // Every target but gateway 1: the failed ones, the unconfirmed 3 and 4, and .10.
    EXPECT_EQ((std::vector<std::string>{"127.0.23.2", "127.0.23.3", "127.0.23.4", "127.0.23.5",
                                        "127.0.23.10"}),
              retried);
}
