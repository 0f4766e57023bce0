// The gateway search against the emulator: kelmotctl search and raw datagrams.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "discovery/DiscoveryDatagram.h"
#include "support/Emulator.h"
#include "support/Loopback.h"
#include "support/RawGatewayClient.h"

using namespace kelmot;
using namespace kelmot::e2e;

namespace {

// Splits on '\n' with getline. A trailing newline adds no empty last element, and empty text gives
// an empty vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

int search(const Emulator& emulator, std::string& out, std::string& err,
           const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv = {
        KELMOTCTL_PATH, "search", "--address",
        "127.0.0.1",    "--port", std::to_string(emulator.service("discovery").port),
        "--seconds",    "1"};
    argv.insert(argv.end(), more.begin(), more.end());
    return runToEnd(argv, out, err);
}

/// One answer as the machine-readable outputs give it.
struct Found {
    // The fields hold the text exactly as the outputs print it. mac is the sort key byMac uses.
    std::string mac, type, address, interface;
    bool outsideNetwork = false;
    bool accepted = false;

    // All six fields take part, so EXPECT_EQ on two vectors checks both order and content.
    friend bool operator==(const Found& a, const Found& b) {
        return std::tie(a.mac, a.type, a.address, a.interface, a.outsideNetwork, a.accepted) ==
               std::tie(b.mac, b.type, b.address, b.interface, b.outsideNetwork, b.accepted);
    }
    // Lets gtest print a mismatching answer. The two flags appear only when true.
    friend std::ostream& operator<<(std::ostream& out, const Found& f) {
        return out << f.mac << " " << f.type << " " << f.address << " "
                   << f.interface << (f.outsideNetwork ? " outside" : "")
                   << (f.accepted ? " accepted" : "");
    }
};

// The top level must carry schema "kelmot/1", command "search" and an "answers" array. at() and
// get() throw on a missing key or wrong type, which fails the test.
std::vector<Found> fromJson(const std::string& text) {
    std::vector<Found> found;
    const nlohmann::json whole = nlohmann::json::parse(text); // throws: a failed test
    EXPECT_EQ("kelmot/1", whole.value("schema", "")) << text;
    EXPECT_EQ("search", whole.value("command", "")) << text;
    const nlohmann::json& document = whole.at("answers");
    EXPECT_TRUE(document.is_array()) << text;
    for (const nlohmann::json& item : document) {
        // Exactly six keys per answer, so an extra key fails the test as surely as a missing one.
        EXPECT_EQ(6u, item.size()) << item.dump();
        found.push_back({item.at("mac").get<std::string>(), item.at("type").get<std::string>(),
                         item.at("address").get<std::string>(),
                         item.at("interface").get<std::string>(),
                         item.at("outsideNetwork").get<bool>(), item.at("accepted").get<bool>()});
    }
    return found;
}

// RFC 4180 fields: quoted ones may hold commas, doubled quotes and line breaks.
std::vector<std::vector<std::string>> csvRecords(const std::string& text) {
    // Starts with one record holding one empty field, so the first character always has a field to
    // land in.
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The reference is taken afresh on each character, because emplace_back on records or
        // fields can move the strings.
        std::string& field = records.back().back();
        // A doubled quote inside a quoted field adds one quote and skips the second. For example,
        // "a""b" gives a"b: the first quote opens, the pair adds one quote, and the last quote
        // closes.
        if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
        } else if (c == '"') {
            // A single quote only toggles quoting and is never kept in the field. This lets a
            // quoted field carry commas and line breaks.
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            records.back().emplace_back();
        } else if (!quoted && c == '\n') {
            // A newline outside quotes starts a new record, again with one empty field.
            records.emplace_back(1);
        } else {
            field += c;
        }
    }
    // Text ending in '\n' leaves one trailing record with one empty field, which is dropped. Empty
    // text is dropped the same way and returns no records, which fromCsv then reports.
    if (records.back() == std::vector<std::string>(1)) records.pop_back(); // after the last \n
    return records;
}

// The first record must be the header in this exact order. Rows without six fields are reported
// and skipped. The two flags must read "true" or "false".
std::vector<Found> fromCsv(const std::string& text) {
    const auto records = csvRecords(text);
    EXPECT_FALSE(records.empty());
    if (records.empty()) return {};
    EXPECT_EQ((std::vector<std::string>{"mac", "type", "address", "interface", "outsideNetwork",
                                        "accepted"}),
              records.front());
    std::vector<Found> found;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const auto& r = records[i];
        EXPECT_EQ(6u, r.size()) << text;
        if (r.size() != 6) continue;
        for (std::size_t flag : {4u, 5u})
            EXPECT_TRUE(r[flag] == "true" || r[flag] == "false") << r[flag];
        found.push_back({r[0], r[1], r[2], r[3], r[4] == "true", r[5] == "true"});
    }
    return found;
}

// Sorts by MAC alone, so the expected lists compare regardless of the order in which answers
// arrived. The MACs here are unique, so an unstable sort is enough.
std::vector<Found> byMac(std::vector<Found> found) {
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.mac < b.mac; });
    return found;
}

} // namespace

// Three DA7110 gateways plus one VU4511 and one of type 0x1071, each answering twice. Output must
// still list each kept gateway once.
TEST(Discovery, SearchListsEachDa7110OnceAndRefusesOtherTypes) {
    Emulator emulator({"--gateways", "3", "--add-type", "VU4511", "--add-type", "0x1071",
                       "--answer-twice", "--discovery-port", "0", "--config-port", "0"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    std::string out, err;
    ASSERT_EQ(0, search(emulator, out, err)) << err;
    EXPECT_EQ((std::vector<std::string>{"00:90:E8:00:00:01 DA7110 127.0.0.11 lo",
                                        "00:90:E8:00:00:02 DA7110 127.0.0.12 lo",
                                        "00:90:E8:00:00:03 DA7110 127.0.0.13 lo"}),
              lines(out));
    // Each refused gateway answered twice to each of the repeated requests: one line each.
    std::vector<std::string> refused = lines(err);
    // Duplicate answers still give exactly one refusal line per refused gateway on stderr.
    ASSERT_EQ(2u, refused.size()) << err;
    EXPECT_NE(std::string::npos, refused[0].find("00:90:E8:00:00:04 VU4511 127.0.0.14 lo"));
    // A hardware ID with no known name is printed as unknown(0x...).
    EXPECT_NE(std::string::npos, refused[1].find("00:90:E8:00:00:05 unknown(0x1071) 127.0.0.15"));
}

// Two DA7110 gateways and one VU4511 from 127.0.3.1. Datagrams of 7, 9 and 24 bytes must get no
// answer within 300 ms. 24 bytes is the answer size checked below.
TEST(Discovery, AnswersOnlyEightByteRequestsWithOneAnswerPerGateway) {
    Emulator emulator({"--gateways", "2", "--add-type", "VU4511", "--discovery-port", "0",
                       "--config-port", "0", "--base-address", "127.0.3.1"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    int port = emulator.service("discovery").port;
    UdpSocket searcher;
    std::string bytes, from;

    for (std::size_t size : {7u, 9u, 24u}) {
        searcher.sendTo("127.0.0.1", port, std::string(size, '\1'));
        EXPECT_FALSE(searcher.receive(bytes, from, 300)) << size << "-byte datagram answered";
    }

    // A proper request, after which answers are read until 500 ms pass with nothing.
    auto request = DiscoveryDatagram::request();
    searcher.sendTo("127.0.0.1", port, std::string(request.begin(), request.end()));
    std::vector<GatewayAnnouncement> answers;
    while (searcher.receive(bytes, from, 500)) {
        ASSERT_EQ(24u, bytes.size());
        GatewayAnnouncement gateway;
        ASSERT_TRUE(DiscoveryDatagram::decodeAnswer(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), gateway));
        answers.push_back(gateway);
    }
    ASSERT_EQ(3u, answers.size());
    EXPECT_EQ(0x7110, answers[0].hardwareId);
    EXPECT_EQ("127.0.3.1", answers[0].address.toString());
    EXPECT_EQ("00:90:E8:00:00:02", answers[1].mac.toString());
    EXPECT_EQ(0x4511, answers[2].hardwareId);
    EXPECT_EQ("127.0.3.3", answers[2].address.toString());
}

TEST(Discovery, ThreeHundredGatewaysAreAllFound) {
    Emulator emulator({"--gateways", "300", "--discovery-port", "0", "--config-port", "0",
                       "--base-address", "127.1.0.1"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    // One config service per gateway.
    EXPECT_EQ(300u, emulator.count("config"));
    std::string out, err;
    ASSERT_EQ(0, search(emulator, out, err)) << err;
    std::vector<std::string> found = lines(out);
    ASSERT_EQ(300u, found.size());
    EXPECT_EQ("00:90:E8:00:01:2C DA7110 127.1.1.44 lo", found.back());

    // Index 299 is the last gateway. A getSysInfo request to it must come back complete, with a
    // good CRC and a payload starting "UPTIME|".
    Bound last = emulator.service("config", 299);
    RawGatewayClient client(last.address, last.port);
    client.send(request(GwClass::System, GwFunction::GetData, 0, "getSysInfo"));
    Reply reply = client.read();
    ASSERT_TRUE(reply.complete);
    EXPECT_TRUE(reply.crcOk);
    EXPECT_EQ(0u, reply.payload.find("UPTIME|"));
}

// Each answer appears once in JSON and CSV despite --answer-twice. The refused VU4511 is listed
// with accepted false.
TEST(Discovery, JsonAndCsvGiveEveryAnswerWithItsInterfaceAndVerdict) {
    Emulator emulator({"--gateways", "2", "--add-type", "VU4511", "--answer-twice",
                       "--discovery-port", "0", "--config-port", "0", "--base-address",
                       "127.0.5.1"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    const std::vector<Found> expected = {
        {"00:90:E8:00:00:01", "DA7110", "127.0.5.1", "lo", false, true},
        {"00:90:E8:00:00:02", "DA7110", "127.0.5.2", "lo", false, true},
        {"00:90:E8:00:00:03", "VU4511", "127.0.5.3", "lo", false, false},
    };
    // Pairs each option with its reader, and SCOPED_TRACE names the format in any failure.
    const struct {
        const char* option;
        std::function<std::vector<Found>(const std::string&)> read;
    } formats[] = {{"--json", fromJson}, {"--csv", fromCsv}};
    for (const auto& format : formats) {
        SCOPED_TRACE(format.option);
        std::string out, err;
        ASSERT_EQ(0, search(emulator, out, err, {format.option})) << err;
        EXPECT_EQ(expected, byMac(format.read(out))) << out;
        // The refused gateway is still reported where the text output reports it.
        EXPECT_EQ("kelmotctl: refused 00:90:E8:00:00:03 VU4511 127.0.5.3 lo (only DA7110 "
                  "gateways are kept)\n",
                  err);
    }
}

// Two emulators share one discovery port number, the second listening on 127.0.0.2. --first-mac
// keeps the MACs from colliding, and the target list is comma-and-space separated.
TEST(Discovery, AListOfTwoAddressesFindsTheGatewaysBehindEach) {
    Emulator first({"--gateways", "2", "--discovery-port", "0", "--config-port", "0",
                    "--base-address", "127.0.6.1"});
    ASSERT_TRUE(first.ok()) << first.errors();
    const std::string port = std::to_string(first.service("discovery").port);
    Emulator second({"--gateways", "1", "--first-mac", "00:90:E8:00:01:01", "--discovery-address",
                     "127.0.0.2", "--discovery-port", port, "--config-port", "0", "--base-address",
                     "127.0.6.11"});
    ASSERT_TRUE(second.ok()) << second.errors();

    std::string out, err;
    ASSERT_EQ(0, runToEnd({KELMOTCTL_PATH, "search", "--address", "127.0.0.1, 127.0.0.2", "--port",
                           port, "--seconds", "1"},
                          out, err))
        << err;
    std::vector<std::string> found = lines(out);
    // Sorted because the order of answers from the two emulators is not fixed.
    std::sort(found.begin(), found.end());
    EXPECT_EQ((std::vector<std::string>{"00:90:E8:00:00:01 DA7110 127.0.6.1 lo",
                                        "00:90:E8:00:00:02 DA7110 127.0.6.2 lo",
                                        "00:90:E8:00:01:01 DA7110 127.0.6.11 lo"}),
              found);
    // Nothing refused and no warning, so stderr stays empty.
    EXPECT_EQ("", err);
}

// The expected 65535 fits the /16 counted without its first and last address, 65,534, plus
// 127.0.0.1. The usage case with 65,537 (65,534 + 3) fits the same count.
TEST(Discovery, ASearchEndsAtItsLengthAndSaysHowManyAddressesItDidNotReach) {
    Emulator emulator({"--gateways", "1", "--discovery-port", "0", "--config-port", "0",
                       "--base-address", "127.0.58.1"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    // The gateway's address comes first; the rest of the /16 on loopback is more than one
    // second of requests.
    std::string out, err;
    ASSERT_EQ(0,
              runToEnd({KELMOTCTL_PATH, "search", "--address", "127.0.0.1, 127.59.0.0/16", "--port",
                        std::to_string(emulator.service("discovery").port), "--seconds", "1"},
                       out, err, Seconds(20)))
        << err;
    EXPECT_EQ("00:90:E8:00:00:01 DA7110 127.0.58.1 lo\n", out);
    // The message must be the whole stderr line, and group 1 captures how many addresses went
    // unreached.
    const std::regex said("^kelmotctl: the search ended before reaching ([0-9]+) of its 65535 "
                          "addresses: give it more seconds or fewer addresses$");
    std::smatch found;
    const std::vector<std::string> printed = lines(err);
    ASSERT_EQ(1u, printed.size()) << err;
    ASSERT_TRUE(std::regex_match(printed[0], found, said)) << err;
    // One second cannot cover the /16, so well over 50000 addresses must remain unreached.
    EXPECT_LT(50000, std::stoi(found[1])) << "about 4,000 requests go out in a second";
}

TEST(Discovery, TargetListsThatDoNotParseAreUsageErrors) {
    // Each case must exit with 64 (EX_USAGE), start stderr with "kelmotctl: " and its message,
    // follow it with a usage line, and print nothing on stdout. The same checks apply to search's
    // --address and to backup's --search-address.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"search", "--address", "10.0.0.0/8"},
         "--address: '10.0.0.0/8' names more than 65,536 addresses"},
        {{"search", "--address", "127.0.0.1,bogus"},
         "--address: 'bogus' is neither an IPv4 address"},
        {{"search", "--address", "127.0.0.1/33"},
         "--address: '127.0.0.1/33' has no prefix length from 0 to 32"},
        {{"search", "--address", "127.0.0.1,,127.0.0.2"}, "--address: an empty item"},
        {{"search", "--address", ""}, "--address: no search target is given"},
        {{"search", "--address="}, "--address: no search target is given"},
        {{"search", "--json", "--csv"}, "--json and --csv cannot be given together"},
        {{"backup", "-o", "unused.klx", "--search-address", "192.168.0.0/15"},
         "--search-address: '192.168.0.0/15' names more than 65,536 addresses"},
        {{"backup", "-o", "unused.klx", "--search-address", "127.0.0.1,256.0.0.1"},
         "--search-address: '256.0.0.1' is neither an IPv4 address"},
        {{"search", "--address", "127.0.0.0/16, 127.1.0.1, 127.1.0.2, 127.1.0.3"},
         "--address: the search target list names 65,537 addresses, more than the 65,536 one "
         "search may send to"},
        {{"backup", "-o", "unused.klx", "--search-address", "127.0.0.1, 224.0.0.1"},
         "--search-address: '224.0.0.1' lies in 224.0.0.0/4 (multicast): no gateway has such an "
         "address"},
        {{"search", "--address", "0.0.0.0"},
         "--address: '0.0.0.0' lies in 0.0.0.0/8 (this network): no gateway has such an address"},
        {{"search", "--seconds", "0"}, "--seconds: '0' is not a positive number of seconds"},
        {{"search", "--seconds", "3601"}, "--seconds: '3601' is more than 3600 seconds"},
        {{"search", "--port", " 80"}, "--port: ' 80' is not a port from 1 to 65535"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {KELMOTCTL_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, err;
        EXPECT_EQ(64, runToEnd(argv, out, err)) << c.message;
        // find returning 0 places the message at the very start. The message may be only the start
        // of the line, as with "is neither an IPv4 address".
        EXPECT_EQ(0u, err.find(std::string("kelmotctl: ") + c.message)) << err;
        EXPECT_NE(std::string::npos, err.find("\nusage: kelmotctl")) << err;
        EXPECT_EQ("", out);
    }
}
