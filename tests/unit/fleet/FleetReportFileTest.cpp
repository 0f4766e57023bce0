// The report file of a fleet run: always a whole document while the run goes on, and the
// list of gateways a later run retries, refused cleanly when the file is not a report.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fleet/FleetReportFile.h"
#include "fleet/FleetRunner.h"
#include "model/ValueTypes.h"
#include "platform/TempFileRegistry.h"
#include "protocol/GatewayMessage.h"
#include "support/AddressTexts.h"
#include "support/DeviceFixtures.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace kelmot::test;
using Json = nlohmann::json;

namespace {

// Builds one gateway's report with a single package section: done when status is 0, otherwise
// failed with that status. An empty address or MAC leaves that field unset. NotReached returns
// right after markNotReached, with no section added.
GatewayReport reportOf(const std::string& address, const std::string& mac, int status,
                       GatewayState state = GatewayState::Finished) {
    GatewayReport report;
    if (!address.empty()) report.address = ipOf(address);
    if (!mac.empty()) report.mac = macOf(mac);
    if (state == GatewayState::NotReached) {
        report.markNotReached();
        return report;
    }
    report.state = state;
    report.add(status == 0 ? SectionReport::done(FleetSection::Package)
                           : SectionReport::failed(FleetSection::Package, status));
    return report;
}

// A report of one gateway whose entry holds `extra` nested lists: 3 + extra levels.
std::string nestedReport(int extra) {
    // The top object, the devices list and the entry make 3 levels, and the lists under "x" add
    // extra more. Extra 61 gives 64 levels; extra 62 gives 65.
    return R"({"command":"apply","devices":[{"address":"127.0.0.11","mac":null,"result":4,"x":)" +
           std::string(extra, '[') + std::string(extra, ']') + "}]}";
}

// Renders each target as "address mac". A raw address of 0 or a zero MAC shows as "-", as in "-
// 00:90:E8:00:00:05".
std::vector<std::string> namesOf(const std::vector<FleetRunner::Target>& targets) {
    std::vector<std::string> names;
    for (const FleetRunner::Target& target : targets)
        names.push_back((target.address.raw() == 0 ? std::string("-") : target.address.toString()) +
                        " " + (target.mac.isZero() ? std::string("-") : target.mac.toString()));
    return names;
}

} // namespace

TEST(FleetReportFileTest, TheRetryListHoldsTheFailedUnconfirmedAndUnreachedGatewaysInOrder) {
    TempDir dir;
    FleetRunSummary summary;
    summary.command = "rollout";
    summary.package = "fw.pkg";
    summary.slot = 5;
    FleetReportFile file(dir.path("run.json"), summary);
    // Six gateways: one fine, one timed out with no MAC, one unconfirmed, one fine, one that
    // failed with no address, and one not reached.
    const std::vector<GatewayReport> reports = {
        reportOf("127.0.0.11", "00:90:E8:00:00:01", 0),
        reportOf("127.0.0.12", "", GwStatus::Timeout),
        reportOf("127.0.0.13", "00:90:E8:00:00:03", 0, GatewayState::Unconfirmed),
        reportOf("127.0.0.14", "00:90:E8:00:00:04", 0),
        reportOf("", "00:90:E8:00:00:05", GwStatus::NoConnection),
        reportOf("127.0.0.16", "00:90:E8:00:00:06", 0, GatewayState::NotReached),
    };
    std::string error;
    ASSERT_TRUE(file.write(reports, error)) << error;
    // A single file in the directory shows the write left no temporary file behind.
    EXPECT_EQ(1u, dir.fileCount()) << "nothing but the report is left beside it";

    const Json document = Json::parse(TempDir::read(file.path()));
    EXPECT_EQ("rollout", document["command"]);
    EXPECT_EQ("fw.pkg", document["package"]);
    EXPECT_EQ(5, document["slot"]);
    // state is written only for gateways not Finished. A not-reached entry gets Cancelled as its
    // result.
    EXPECT_FALSE(document["devices"][0].contains("state"));
    EXPECT_EQ("unconfirmed", document["devices"][2]["state"]);
    EXPECT_EQ("not-reached", document["devices"][5]["state"]);
    EXPECT_EQ(GwStatus::Cancelled, document["devices"][5]["result"]);
    // The package section's data holds the summary's slot, 5, and an empty file.
    EXPECT_EQ((Json{{"slot", 5}, {"file", ""}}), document["devices"][0]["sections"][0]["data"]);

    std::vector<FleetRunner::Target> targets;
    // The retry list keeps the report's order. It takes the timed-out, unconfirmed, no-connection
    // and not-reached gateways and leaves out the two that finished with status 0.
    ASSERT_EQ(0, FleetReportFile::readRetryList(file.path(), targets, error)) << error;
    EXPECT_EQ((std::vector<std::string>{"127.0.0.12 -", "127.0.0.13 00:90:E8:00:00:03",
                                        "- 00:90:E8:00:00:05", "127.0.0.16 00:90:E8:00:00:06"}),
              namesOf(targets));

    // A rewrite replaces the whole report.
    ASSERT_TRUE(file.write({reports[0]}, error)) << error;
    // After a rewrite holding only the successful first gateway, the retry list is empty. The
    // directory still holds one file, and the registry lists no temporary file.
    ASSERT_EQ(0, FleetReportFile::readRetryList(file.path(), targets, error)) << error;
    EXPECT_TRUE(targets.empty());
    EXPECT_EQ(1u, dir.fileCount());
    EXPECT_EQ(0u, TempFileRegistry::count());
}

TEST(FleetReportFileTest, ARunRewritesItsReportAfterEveryGatewayWithTheRestNotReached) {
    TempDir dir;
    // A summary of just command and source.
    FleetReportFile file(dir.path("apply.json"), FleetRunSummary{"apply", "site.klx"});
    const std::vector<Device> devices = {
        fleetDevice("00:90:E8:00:00:01", "127.0.0.11", {eth0("10.0.0.5")}),
        fleetDevice("00:90:E8:00:00:02", ""),
        fleetDevice("00:90:E8:00:00:03", "127.0.0.13", {eth0("10.0.0.6")}),
    };
    std::vector<std::vector<std::string>> retries;
    FleetRunner runner(GatewayLink{});
    // One job, so gateways are handled in list order.
    runner.setJobs(1);
    const FleetRunner::Snapshot write = file.writer();
    // Each snapshot writes the report and reads it straight back, so retries records the retry
    // list as it stood after every write.
    runner.setSnapshot([&](const std::vector<GatewayReport>& reports) {
        write(reports);
        std::vector<FleetRunner::Target> targets;
        std::string error;
        EXPECT_EQ(0, FleetReportFile::readRetryList(file.path(), targets, error)) << error;
        retries.push_back(namesOf(targets));
    });
    runner.apply(devices, {FleetSection::Network}, true);
    // firstError stays empty only if every write through the writer succeeded.
    EXPECT_TRUE(file.firstError().empty()) << file.firstError();
    // Four snapshots for three devices. The first lists all three. The first gateway has dropped
    // out by the second and third, and the third device is gone only from the last. The second
    // device, which has no address, stays in every list.
    EXPECT_EQ(
        (std::vector<std::vector<std::string>>{
            {"127.0.0.11 00:90:E8:00:00:01", "- 00:90:E8:00:00:02", "127.0.0.13 00:90:E8:00:00:03"},
            {"- 00:90:E8:00:00:02", "127.0.0.13 00:90:E8:00:00:03"},
            {"- 00:90:E8:00:00:02", "127.0.0.13 00:90:E8:00:00:03"},
            {"- 00:90:E8:00:00:02"},
        }),
        retries);
    EXPECT_EQ(1u, dir.fileCount());
}

TEST(FleetReportFileTest, UntilItsLastWriteTheReportSaysTheRunIsNotFinished) {
    TempDir dir;
    FleetReportFile file(dir.path("apply.json"), FleetRunSummary{"apply", "site.klx"});
    std::vector<GatewayReport> reports = {reportOf("127.0.0.11", "00:90:E8:00:00:01", 0),
                                          reportOf("127.0.0.12", "00:90:E8:00:00:02", 0)};
    // The second gateway is not reached, so even this unfinished write must put it in the retry
    // list.
    reports[1].markNotReached();
    // What a gateway sent lands in the notes: the file carries it escaped, never raw.
    reports[0].sections[0].note = "says \xC2\x9B"
                                  "2J and \x9B"
                                  "2J";

    // Writes once through the snapshot writer, as during a run.
    file.writer()(reports);
    Json document = Json::parse(TempDir::read(file.path()));
    // A snapshot marks the report unfinished and writes exitStatus as null rather than leaving it
    // out.
    EXPECT_EQ(false, document["finished"]);
    ASSERT_TRUE(document.contains("exitStatus"));
    EXPECT_TRUE(document["exitStatus"].is_null()) << "a run that may yet be killed has no status";
    // Reads the raw text, because the escaping shows only there, not after parsing.
    const std::string text = TempDir::read(file.path());
    // The expected text shows the note's bytes escaped in the file, not copied raw.
    EXPECT_NE(std::string::npos, text.find("says \\u009b2J and \xEF\xBF\xBD"
                                           "2J"))
        << text;

    std::vector<FleetRunner::Target> targets;
    std::string error;
    ASSERT_EQ(0, FleetReportFile::readRetryList(file.path(), targets, error)) << error;
    EXPECT_EQ((std::vector<std::string>{"127.0.0.12 00:90:E8:00:00:02"}), namesOf(targets));

    // The last word: finished, with the exit status; read back alike.
    reports[1] = reportOf("127.0.0.12", "00:90:E8:00:00:02", GwStatus::Timeout);
    // summary() gives access to the stored summary, so the exit status set here goes into the next
    // write.
    file.summary().exitStatus = GwStatus::Timeout;
    ASSERT_TRUE(file.write(reports, error)) << error;
    document = Json::parse(TempDir::read(file.path()));
    // A write() marks the report finished and carries the exit status. The retry list reads the
    // same as before.
    EXPECT_EQ(true, document["finished"]);
    EXPECT_EQ(GwStatus::Timeout, document["exitStatus"]);
    ASSERT_EQ(0, FleetReportFile::readRetryList(file.path(), targets, error)) << error;
    EXPECT_EQ((std::vector<std::string>{"127.0.0.12 00:90:E8:00:00:02"}), namesOf(targets));

    // Reports of earlier versions, and ones cut off by hand, carry neither or only one.
    for (const char* head :
         {R"("exitStatus":0)", R"("finished":false)", R"("finished":false,"exitStatus":null)"}) {
        SCOPED_TRACE(head);
        // Builds a report holding only exitStatus, only finished, or both with null. Each must
        // still parse and yield its one gateway.
        const std::string older = std::string(R"({"command":"diff",)") + head +
                                  R"(,"devices":[{"address":"127.0.0.11","mac":null,"result":4}]})";
        ASSERT_EQ(0, FleetReportFile::parseRetryList(older, targets, error)) << error;
        EXPECT_EQ((std::vector<std::string>{"127.0.0.11 -"}), namesOf(targets));
    }
}

TEST(FleetReportFileTest, AnythingButAFleetReportIsRefusedWithItsFault) {
    const std::string good =
        R"({"command":"apply","devices":[{"address":"127.0.0.11","mac":null,"result":4}]})";
    struct Case {
        const char* name;
        std::string text;
        std::string fault;
    };
    // Every case must give BadFormat, an error that contains fault, and unchanged targets. Depth
    // is refused past 64 levels, even for 100000 brackets. A long version is quoted by its first
    // 40 characters plus "...". Control characters in a version are shown escaped.
    const Case cases[] = {
        {"empty", "", "not a JSON document"},
        {"not JSON", "kelmot", "not a JSON document"},
        {"cut short", good.substr(0, good.size() / 2), "not a JSON document"},
        {"a list", "[1,2]", "no command"},
        {"no command", R"({"devices":[]})", "no command"},
        {"no devices", R"({"command":"apply"})", "no list of devices"},
        {"devices not a list", R"({"command":"apply","devices":{}})", "no list of devices"},
        {"entry not an object", R"({"command":"apply","devices":[7]})", "gateway 1"},
        {"no result",
         R"({"command":"diff","devices":[{"address":null,"mac":"00:90:E8:00:00:01"}]})", "result"},
        {"text result",
         R"({"command":"diff","devices":[{"address":null,"mac":"00:90:E8:00:00:01","result":"4"}]})",
         "result"},
        {"no address", R"({"command":"diff","devices":[{"mac":"00:90:E8:00:00:01","result":0}]})",
         "address"},
        {"bad address",
         R"({"command":"diff","devices":[{"address":"300.1.2.3","mac":null,"result":0}]})",
         "address"},
        {"bad mac", R"({"command":"diff","devices":[{"address":null,"mac":"00:90","result":0}]})",
         "gateway 1: '00:90' is not a MAC address"},
        {"nobody", R"({"command":"diff","devices":[{"address":null,"mac":null,"result":4}]})",
         "neither"},
        {"unknown state",
         R"({"command":"rollout","devices":[{"address":"127.0.0.1","mac":null,"result":0,"state":"lost"}]})",
         "state"},
        {"deep nesting", std::string(100000, '['), "nests deeper than 64 levels"},
        {"65 levels", std::string(65, '[') + std::string(65, ']'), "nests deeper than 64 levels"},
        {"a report nesting 65 levels", nestedReport(62), "nests deeper than 64 levels"},
        // A later version may mean anything by the same members: refused by the version it
        // names, before any of them is read.
        {"a later version",
         R"({"schema":"kelmot/2","command":"apply","devices":[{"address":"127.0.0.11","mac":null,"result":4}]})",
         "it is a \"kelmot/2\" report; this kelmotctl reads \"kelmot/1\" reports and older ones "
         "without \"schema\""},
        {"a later version of another layout", R"({"schema":"kelmot/2","gateways":[]})",
         "\"kelmot/2\" report"},
        {"an empty version", R"({"schema":"","command":"apply","devices":[]})", "a \"\" report"},
        {"a version that is a number", R"({"schema":1,"command":"apply","devices":[]})",
         "a 1 report"},
        {"a null version", R"({"schema":null,"command":"apply","devices":[]})", "a null report"},
        {"a long version", R"({"schema":")" + std::string(5000, 'v') + R"(","devices":[]})",
         "a \"" + std::string(40, 'v') + "\"... report"},
        {"a version with control characters",
         "{\"schema\":\"kelmot/1\\u001b[2J\",\"command\":\"apply\",\"devices\":[]}",
         "a \"kelmot/1\\u001b[2J\" report"},
    };
    std::vector<FleetRunner::Target> targets;
    std::string error;
    // Fills targets with one gateway first, so each refusal can be checked for leaving it
    // untouched.
    ASSERT_EQ(0, FleetReportFile::parseRetryList(good, targets, error)) << error;
    ASSERT_EQ(1u, targets.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FleetRunner::Target> untouched = targets;
        error.clear();
        EXPECT_EQ(GwStatus::BadFormat, FleetReportFile::parseRetryList(c.text, targets, error));
        EXPECT_NE(std::string::npos, error.find(c.fault)) << error;
        EXPECT_EQ(namesOf(untouched), namesOf(targets));
    }

    // As deep as a report may be, and brackets inside a string, which nest nothing; this
    // version's reports as well as older ones without one.
    const std::string current = R"({"schema":"kelmot/1",)" + good.substr(1);
    // Accepted are a report exactly 64 levels deep, one naming the current schema, and a command
    // of 100 '[' characters, which are string content and add no depth.
    for (const std::string& fine :
         {nestedReport(61), current,
          R"({"command":")" + std::string(100, '[') +
              R"(","devices":[{"address":"127.0.0.11","mac":null,"result":4}]})"}) {
        targets.clear();
        EXPECT_EQ(0, FleetReportFile::parseRetryList(fine, targets, error)) << error;
        EXPECT_EQ(1u, targets.size());
    }

    TempDir dir;
    // A file beyond the limit is refused by its size, before it is read.
    const std::string huge = dir.write("huge.json", good);
    // Grows the file to 16 MiB plus one byte, 16777217 bytes. It must be refused by its size with
    // SourceAccessFailed.
    std::filesystem::resize_file(huge, (std::uintmax_t{16} << 20) + 1);
    EXPECT_EQ(GwStatus::SourceAccessFailed, FleetReportFile::readRetryList(huge, targets, error));
    EXPECT_EQ(huge + " holds 16777217 bytes, more than the 16 MiB a fleet report may hold", error);
    // Pads the good report with spaces to exactly 16 MiB, the largest size still read.
    const std::string full =
        dir.write("full.json", good + std::string((std::size_t{16} << 20) - good.size(), ' '));
    EXPECT_EQ(0, FleetReportFile::readRetryList(full, targets, error)) << error;
    EXPECT_EQ(1u, targets.size()) << "a report of 16 MiB is read";

    // A missing file and a directory both fail with SourceAccessFailed. The error names the file,
    // or says the path is not a regular file.
    EXPECT_EQ(GwStatus::SourceAccessFailed,
              FleetReportFile::readRetryList(dir.path("none.json"), targets, error));
    EXPECT_NE(std::string::npos, error.find("none.json")) << error;
    EXPECT_EQ(GwStatus::SourceAccessFailed,
              FleetReportFile::readRetryList(dir.path(), targets, error));
    EXPECT_NE(std::string::npos, error.find("not a regular file")) << error;
    // A file cut off at 30 characters is a format fault, and its error starts with the file's
    // path.
    EXPECT_EQ(GwStatus::BadFormat, FleetReportFile::readRetryList(
                                       dir.write("half.json", good.substr(0, 30)), targets, error));
    EXPECT_EQ(0u, error.find(dir.path("half.json"))) << error;
}

// A report names its gateways as the session reader and the command line would: every
// address and MAC reads as the one reader reads it, and any other is refused with the
// report's line and the value.
TEST(FleetReportFileTest, AddressesAndMacsReadAsTheOneReaderReadsThem) {
    // The report's own layout: two gateways, each key on a line of its own.
    const auto report = [](const Json& address, const Json& mac) {
        // The two-space indented dump puts each key on a line of its own, so an error's line
        // number points at the offending key.
        Json document = {{"command", "apply"}, {"devices", Json::array()}};
        document["devices"].push_back(
            {{"address", "127.0.0.11"}, {"mac", "00:90:E8:00:00:01"}, {"result", 4}});
        document["devices"].push_back({{"address", address}, {"mac", mac}, {"result", 4}});
        return document.dump(2);
    };
    const auto lineOf = [](const std::string& text, const std::string& key) {
        // Takes the key's last occurrence, which belongs to the second gateway. It counts the
        // newlines before it to give a 1-based line number.
        const std::size_t at = text.rfind("\"" + key + "\"");
        return "line " + std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n'));
    };
    // One pass per kind of value; the other field holds a good one (a MAC beside the
    // address, so that "0.0.0.0", no address, still names a gateway).
    struct Kind {
        // Each kind pairs a list of fixture texts with the reader's refusal function, whose
        // message the error must repeat after the line and "gateway 2: ".
        const char* key;
        const std::vector<AddressText>& texts;
        std::string (*refusal)(const std::string&);
    };
    const Kind kinds[] = {{"address", addressTexts(), &Ipv4Address::refusal},
                          {"mac", macTexts(), &MacAddress::refusal}};
    for (const Kind& kind : kinds) {
        const bool isAddress = std::string(kind.key) == "address";
        for (const AddressText& c : kind.texts) {
            SCOPED_TRACE(::testing::PrintToString(c.text) + " " + c.what);
            const std::string text =
                isAddress ? report(c.text, "00:90:E8:00:00:02") : report("127.0.0.12", c.text);
            std::vector<FleetRunner::Target> targets;
            std::string error;
            const int status = FleetReportFile::parseRetryList(text, targets, error);
            // A text that reads must parse to that form; it checks the second gateway's field. A
            // text that does not read must be refused with its line, the gateway number and the
            // reader's refusal.
            if (c.reads) {
                ASSERT_EQ(0, status) << error;
                ASSERT_EQ(2u, targets.size());
                EXPECT_EQ(c.reads,
                          isAddress ? targets[1].address.toString() : targets[1].mac.toString());
            } else {
                EXPECT_EQ(GwStatus::BadFormat, status);
                EXPECT_EQ(lineOf(text, kind.key) + ": gateway 2: " + kind.refusal(c.text), error);
            }
        }
    }
    // The file's name comes first, as for every other fault of a report.
    TempDir dir;
    std::vector<FleetRunner::Target> targets;
    std::string error;
    const std::string path =
        dir.write("report.json", report("127.000.001.013", "100:90:E8:00:00:01"));
    EXPECT_EQ(GwStatus::BadFormat, FleetReportFile::readRetryList(path, targets, error));
    EXPECT_EQ(path + ": line 11: gateway 2: '100:90:E8:00:00:01' is not a MAC address such as "
                     "00:90:E8:00:00:01",
              error);
}
