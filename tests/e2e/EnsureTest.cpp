// kelmotctl state, ensure and apply --only-changed against emulated gateways: what reaches
// the gateways, what they hold afterwards, and what the JSON says of it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/FleetSite.h"

using namespace kelmot;
using namespace kelmot::e2e;
using Json = nlohmann::json;

namespace {

// The password is a marker: it must reach the gateway's chat.dial but never appear in kelmotctl's
// stdout or stderr.
constexpr const char* password = "m0dem-s3cret";

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Parsing runs with exceptions off, so text that is not JSON yields a discarded value; the failure
// is recorded and that value is still returned.
Json parsed(const std::string& out) {
    const Json document = Json::parse(out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << out;
    return document;
}

// The requests that changed something on a gateway (Update, Reboot), by file name.
std::vector<std::string> updates(const std::vector<std::string>& requests) {
    std::vector<std::string> names;
    for (const std::string& line : requests) {
        // Only lines naming function 2 (Update) count. The name lies between name=" (6 characters)
        // and the next quote, so name="firewall.cfg" yields firewall.cfg.
        if (line.find("function=2:Update") == std::string::npos) continue;
        const std::size_t name = line.find("name=\"");
        names.push_back(line.substr(name + 6, line.find('"', name + 6) - name - 6));
    }
    return names;
}

// Each item must be a JSON string; get<std::string> throws on any other type.
std::vector<std::string> strings(const Json& list) {
    std::vector<std::string> out;
    for (const Json& item : list)
        out.push_back(item.get<std::string>());
    return out;
}

class EnsureSite : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(site.ok()) << site.errors(); }

    // ensure GATEWAY FILE ARGS with `desired` as the file; the exit status.
    int ensure(int gateway, const std::string& desired, std::vector<std::string> args,
               std::string& out, std::string& err) {
        // Every call overwrites the same desired.json, so each run sees only the document it was
        // given.
        const std::string file = site.path("desired.json");
        writeFile(file, desired);
        // The command words go in front, so extra flags follow the file, as in: ensure ADDRESS
        // FILE --diff.
        args.insert(args.begin(), {"ensure", site.address(gateway), file});
        return site.kelmotctl(args, out, err);
    }

    Json state(int gateway) {
        std::string out, err;
        EXPECT_EQ(0, site.kelmotctl({"state", site.address(gateway)}, out, err)) << err;
        return parsed(out);
    }

    Site site{"127.0.64.1", 3, {"--fault", "00:90:E8:00:00:03:silent"}};
};

TEST_F(EnsureSite, StateRoundTripsAndOnlyTheDifferingSectionsAreSentOnce) {
    std::string out, err;
    const Json before = state(1);
    EXPECT_EQ("kelmot/1", before["schema"]);
    EXPECT_EQ("00:90:E8:00:00:01", before["mac"]);
    EXPECT_EQ(0, before["result"]);
    for (const char* section : {"network", "sharing", "dialtimes", "applications"})
        EXPECT_TRUE(before["state"].contains(section)) << section;
    EXPECT_FALSE(before["state"].contains("modem")) << "no gateway reports its modem accounts";

    // state's own output is a desired state: the gateway already holds it.
    site.requests();
    // state's JSON is fed back as the desired document; since the gateway already holds it,
    // nothing may change.
    EXPECT_EQ(0, ensure(1, before.dump(), {}, out, err)) << err;
    Json run = parsed(out);
    EXPECT_EQ(false, run["changed"]);
    EXPECT_EQ(Json::array(), run["diff"]);
    EXPECT_EQ(before["state"], run["before"]);
    EXPECT_TRUE(updates(site.requests()).empty());

    // Two fields of two sections: those two sections go, nothing else.
    const std::string desired = R"({"sharing": {"natEnabled": true, "sharedIF": "eth1"},
        "dialtimes": {"intervals": [{"start": "23:00", "duration": 120}]},
        "network": {"eth0": {"configType": "STATIC"}}})";
    EXPECT_EQ(0, ensure(1, desired, {"--diff"}, out, err)) << err;
    run = parsed(out);
    EXPECT_EQ(true, run["changed"]);
    // eth0 already matches STATIC, so network is absent. The two sections that differ go as
    // firewall.cfg and modMgr.cfg.
    EXPECT_EQ((std::vector<std::string>{"sharing", "dialtimes"}), strings(run["sections"]));
    EXPECT_EQ((std::vector<std::string>{"firewall.cfg", "modMgr.cfg"}), updates(site.requests()));
    EXPECT_EQ(Json::array(), run["unconfirmed"]);
    EXPECT_EQ("eth1", run["after"]["sharing"]["sharedIF"]);
    // "23:00" comes back as minutes since midnight: 23 × 60 = 1380.
    EXPECT_EQ(Json::parse(R"([{"start": 1380, "duration": 120}])"),
              run["after"]["dialtimes"]["intervals"]);
    // With --diff, the field changes are written to stderr, one line each.
    EXPECT_NE(std::string::npos, err.find("sharing.sharedIF: '' -> 'eth1'\n")) << err;
    EXPECT_NE(std::string::npos, err.find("dialtimes.intervals: ")) << err;

    // What the gateway holds now, read afresh, and the rest as it was.
    const Json now = state(1);
    EXPECT_EQ(run["after"]["sharing"], now["state"]["sharing"]);
    EXPECT_EQ(run["after"]["dialtimes"], now["state"]["dialtimes"]);
    EXPECT_EQ(before["state"]["network"], now["state"]["network"]);
    EXPECT_EQ(before["state"]["applications"], now["state"]["applications"]);
    // stateFile reads what the emulated gateway stored: NAT now shared on eth1.
    EXPECT_EQ("NAT|eth1|\n", site.stateFile("00:90:E8:00:00:01", "firewall.cfg"));

    // The second run finds nothing to do.
    EXPECT_EQ(0, ensure(1, desired, {}, out, err)) << err;
    EXPECT_EQ(false, parsed(out)["changed"]);
    EXPECT_TRUE(updates(site.requests()).empty());

    // The document may come on standard input.
    writeFile(site.path("in.json"), desired);
    // Going through the shell lets the document arrive on standard input via "-"; the shell
    // command names the config port itself with --port.
    EXPECT_EQ(0, runToEnd({"/bin/sh", "-c",
                           std::string(KELMOTCTL_PATH) + " ensure " + site.address(1) +
                               " - --port " + site.configPort() + " < " + site.path("in.json")},
                          out, err))
        << err;
    EXPECT_EQ(false, parsed(out)["changed"]);
}

TEST_F(EnsureSite, CheckSendsNothingAndForetellsWhatTheRealRunLeaves) {
    std::string out, err;
    const std::string desired =
        R"({"sharing": {"natEnabled": false}, "network": {"eth0": {"networkMask": "255.255.0.0"}}})";
    site.requests();
    // --check reports check true and what would change, yet sends no Update.
    EXPECT_EQ(0, ensure(2, desired, {"--check"}, out, err)) << err;
    const Json check = parsed(out);
    EXPECT_EQ(true, check["check"]);
    EXPECT_EQ(true, check["changed"]);
    EXPECT_EQ((std::vector<std::string>{"network"}), strings(check["sections"]))
        << "sharing of lo is sharing off already";
    EXPECT_TRUE(updates(site.requests()).empty());
    // A second check still reports a change, which shows the first one wrote nothing.
    EXPECT_EQ(0, ensure(2, desired, {"--check"}, out, err));
    EXPECT_EQ(true, parsed(out)["changed"]) << "the check changed nothing";

    EXPECT_EQ(0, ensure(2, desired, {}, out, err)) << err;
    const Json run = parsed(out);
    // The real run must leave exactly the after state and diff that the check foretold, sending
    // only eth0.
    EXPECT_EQ(check["after"], run["after"]);
    EXPECT_EQ(check["diff"], run["diff"]);
    EXPECT_EQ((std::vector<std::string>{"eth0"}), updates(site.requests()));
    EXPECT_EQ("255.255.0.0", state(2)["state"]["network"]["eth0"]["networkMask"]);
}

TEST_F(EnsureSite, ModemAccountsFollowTheWriteOnlyRuleAndTheirPasswordsNeverShow) {
    std::string out, err;
    const std::string desired =
        std::string(R"({"modem": [{"accountNum": 0, "accountType": "POTS", "modemNumber": "1234",
        "modemUsername": "meter", "modemPassword": ")") +
        password + R"("}]})";
    site.requests();
    // changed (the default): nothing readable differs, so nothing goes, and it is said.
    EXPECT_EQ(0, ensure(1, desired, {}, out, err)) << err;
    Json run = parsed(out);
    EXPECT_EQ("changed", run["writeOnly"]);
    EXPECT_EQ(false, run["changed"]);
    EXPECT_EQ((std::vector<std::string>{"modem"}), strings(run["unverified"]));
    EXPECT_TRUE(updates(site.requests()).empty());

    // always: sent on every run, since nothing tells it is there already.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(0, ensure(1, desired, {"--write-only", "always", "--diff"}, out, err)) << err;
        run = parsed(out);
        EXPECT_EQ(true, run["changed"]);
        EXPECT_EQ((std::vector<std::string>{"modem"}), strings(run["sections"]));
        EXPECT_EQ((std::vector<std::string>{"chat.dial"}), updates(site.requests()));
        ASSERT_EQ(1u, run["diff"].size());
        // No gateway reports modem accounts, so the diff's before is null and its after shows the
        // password masked.
        EXPECT_TRUE(run["diff"][0]["before"].is_null());
        EXPECT_EQ("POTS number=1234 user=meter password=********", run["diff"][0]["after"]);
        EXPECT_EQ(std::string::npos, out.find(password));
        EXPECT_EQ(std::string::npos, err.find(password));
    }
    // The masking applies only to output; the stored chat.dial holds the real password.
    EXPECT_NE(std::string::npos, site.stateFile("00:90:E8:00:00:01", "chat.dial").find(password))
        << "the gateway itself receives the password";
}

TEST_F(EnsureSite, APackageGoesUpOnlyWhenItsSlotDoesNotHoldIt) {
    std::string out, err;
    const std::string package = site.path("meter-2.0.pkg");
    writeFile(package, "package bytes");
    const std::string desired =
        R"({"applications": [{"pkgNum": 3, "file": ")" + package + R"("}]})";
    site.requests();
    EXPECT_EQ(0, ensure(1, desired, {}, out, err)) << err;
    Json run = parsed(out);
    EXPECT_EQ((std::vector<std::string>{"package"}), strings(run["sections"]));
    EXPECT_EQ((std::vector<std::string>{"meter-2.0.pkg"}), updates(site.requests()));
    bool listed = false;
    // The slot counts as listed when its name starts with the file name; rfind at position 0 tests
    // just that prefix.
    for (const Json& slot : run["after"]["applications"])
        if (slot["pkgNum"] == 3)
            listed = slot["name"].get<std::string>().rfind("meter-2.0.pkg", 0) == 0;
    EXPECT_TRUE(listed) << run["after"].dump();

    // The slot now holds the package, so the same document sends nothing.
    EXPECT_EQ(0, ensure(1, desired, {}, out, err)) << err;
    EXPECT_EQ(false, parsed(out)["changed"]);
    EXPECT_TRUE(updates(site.requests()).empty());

    // A slot that differs with nothing to upload cannot be fixed: said, nothing sent.
    EXPECT_EQ(65, ensure(1, R"({"applications": [{"pkgNum": 0, "name": "other 1.0"}],
                                "sharing": {"sharedIF": "eth0", "natEnabled": true}})",
                         {}, out, err))
        << err;
    run = parsed(out);
    EXPECT_EQ((std::vector<std::string>{"applications.pkg0.name"}), strings(run["unconfirmed"]));
    EXPECT_EQ((std::vector<std::string>{"firewall.cfg"}), updates(site.requests()));

    // A package that cannot be read stops the run before any gateway hears of it.
    EXPECT_EQ(66, ensure(1, R"({"applications": [{"pkgNum": 3, "file": "/nonexistent/x.pkg"}]})",
                         {}, out, err));
    EXPECT_EQ("", out);
    EXPECT_NE(std::string::npos, err.find("/nonexistent/x.pkg")) << err;
    EXPECT_TRUE(site.requests().empty());
}

TEST_F(EnsureSite, FailuresAndRefusedDocumentsAreToldApart) {
    std::string out, err;
    // A silent gateway: the exchange's status, with the JSON still printed.
    EXPECT_EQ(4, ensure(3, R"({"sharing": {"natEnabled": false}})", {}, out, err));
    Json run = parsed(out);
    EXPECT_EQ(4, run["result"]);
    EXPECT_FALSE(run["cause"].get<std::string>().empty());
    EXPECT_TRUE(run["before"].is_null());
    EXPECT_EQ(false, run["changed"]);
    EXPECT_EQ(4, site.kelmotctl({"state", site.address(3)}, out, err));
    EXPECT_TRUE(parsed(out)["state"].is_null());

    // A document for another gateway is never applied to this one.
    site.requests();
    // The document's mac differs from the gateway's, so ensure exits 10 and its note names both
    // MACs.
    EXPECT_EQ(10, ensure(1, R"({"mac": "00:90:E8:00:00:02", "sharing": {"natEnabled": false}})", {},
                         out, err));
    EXPECT_NE(std::string::npos,
              parsed(out)["note"].get<std::string>().find("is 00:90:E8:00:00:01, not "
                                                          "00:90:E8:00:00:02"));
    EXPECT_TRUE(updates(site.requests()).empty());

    // Each document here is refused with exit 66 and the stderr phrase given beside it.
    const struct {
        std::string document;
        std::string said;
    } refused[] = {
        {"not json", "it is not a JSON document"},
        {R"({"sharng": {}})", "the document: unknown member 'sharng'"},
        {R"({"network": {"eth1": {}}})", "network: unknown interface 'eth1'"},
        {R"({"network": {"eth0": {"networkIP": "10.0.0"}}})",
         "network.eth0.networkIP: '10.0.0' is not a dotted IPv4 address"},
        {R"({"dialtimes": {"onBootDial": 16}})", "dialtimes.onBootDial: 16 is outside 0 to 15"},
        {R"({"schema": "kelmot/2"})", "schema: 'kelmot/2' is not a schema this kelmotctl reads"},
        {R"({"modem": [{"accountNum": 1, "accountType": "POTS", "modemNumber": "1", "modemPassword": "a|b"}]})",
         "modemPassword of account 1 holds"},
        {R"({"command": "diff", "devices": []})", "it is a 'diff' report, not a desired state"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(66, ensure(1, c.document, {}, out, err));
        EXPECT_NE(std::string::npos, err.find(c.said)) << err;
        EXPECT_EQ("", out);
    }
    // Because every refusal happens before any exchange, the log holds no requests at all.
    EXPECT_TRUE(site.requests().empty()) << "a refused document reaches no gateway";
}

// The session is a backup of gateways 1 and 2; changing gateway 1's sharing afterwards makes that
// the only difference.
TEST_F(EnsureSite, ApplyOnlyChangedSendsWhatDiffersAndNothingElse) {
    std::string out, err;
    const std::string session = site.path("site.klx");
    ASSERT_EQ(0,
              site.kelmotctl({"backup", "-o", session, site.address(1), site.address(2)}, out, err))
        << err;
    ASSERT_EQ(0, site.gatewayCommand(1, {"put-sharing", "eth0"}));
    site.requests();

    // --dry-run sends no Update, even though one section differs.
    EXPECT_EQ(0, site.kelmotctl({"apply", session, "--only-changed", "--dry-run"}, out, err))
        << err;
    EXPECT_TRUE(updates(site.requests()).empty());

    EXPECT_EQ(0, site.kelmotctl({"apply", session, "--only-changed", "--json"}, out, err)) << err;
    EXPECT_EQ((std::vector<std::string>{"firewall.cfg"}), updates(site.requests()));
    const Json report = parsed(out);
    ASSERT_EQ(2u, report["devices"].size());
    // Only gateway 1's sharing section lacks "skipped". Every other section must be skipped as
    // "unchanged", except modem, whose reason is not checked.
    for (const Json& device : report["devices"])
        for (const Json& section : device["sections"]) {
            const bool sent =
                device["address"] == site.address(1) && section["section"] == "sharing";
            SCOPED_TRACE(device["address"].get<std::string>() + " " +
                         section["section"].get<std::string>());
            EXPECT_EQ(!sent, section.contains("skipped"));
            if (section["section"] != "modem" && !sent) EXPECT_EQ("unchanged", section["skipped"]);
        }
    // Applying the backup puts sharing back on lo.
    EXPECT_EQ("NAT|lo|\n", site.stateFile("00:90:E8:00:00:01", "firewall.cfg"));

    // Everything alike now: a second run sends nothing; diff agrees.
    EXPECT_EQ(0, site.kelmotctl({"apply", session, "--only-changed"}, out, err)) << err;
    EXPECT_TRUE(updates(site.requests()).empty());
    // diff exits 0 once every section matches the session.
    EXPECT_EQ(0, site.kelmotctl({"diff", session}, out, err)) << err;

    // --write-only without --only-changed is a usage error and exits 64.
    EXPECT_EQ(64, site.kelmotctl({"apply", session, "--write-only", "always"}, out, err));
    EXPECT_NE(std::string::npos, err.find("--write-only goes with --only-changed")) << err;
}

} // namespace
