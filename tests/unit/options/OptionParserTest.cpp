// The one option grammar and its shared value readers, as a small program with two commands
// would use them: every command line below is read from scratch, and either gives the
// settings shown or fails with exactly the message shown.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "discovery/SearchTargets.h"
#include "options/OptionParser.h"
#include "options/OptionValue.h"
#include "platform/DottedQuad.h"

namespace {

using kelmot::OptionEntry;
using kelmot::OptionValue;
using Args = std::vector<std::string>;

// Defaults for every option. shown compares against a fresh instance, so an option given its
// default value does not appear in the result.
struct Settings {
    std::uint16_t port = 6051;
    int timeoutMs = 0;
    std::uint32_t address = 0;
    int jobs = 16;
    bool trace = false;
    std::string output;
    // Left unset when --targets is absent. When given, the list's text is kept exactly as written,
    // spaces included.
    std::optional<std::string> targets;
    // Read with a cap of 2.5 seconds, unlike timeoutMs, so "2.6" is refused.
    int shortMs = 0;
};

// Only what differs from the defaults, and the positional words: "port=6052 words=get,a".
std::string shown(const Settings& s, const Args& words) {
    // A fresh default Settings, so only fields that changed are listed, each followed by a space
    // before "words=".
    const Settings d;
    std::string text;
    auto add = [&text](const std::string& item) { text += item + " "; };
    if (s.port != d.port) add("port=" + std::to_string(s.port));
    if (s.timeoutMs != d.timeoutMs) add("timeout=" + std::to_string(s.timeoutMs));
    if (s.address != d.address)
        add("address=" + kelmot::inetNtoa(kelmot::hostToNetwork(s.address)));
    if (s.jobs != d.jobs) add("jobs=" + std::to_string(s.jobs));
    if (s.trace) add("trace");
    if (!s.output.empty()) add("output=" + s.output);
    if (s.targets) add("targets=" + *s.targets);
    if (s.shortMs != d.shortMs) add("short=" + std::to_string(s.shortMs));
    std::string list;
    for (const std::string& word : words)
        list += (list.empty() ? "" : ",") + word;
    return text + "words=" + list;
}

// The first positional word is the command, as in kelmotctl.
bool parseLine(const Args& args, std::string& result) {
    // The readers built below write into these fields, so each call starts from the defaults and
    // no case sees another's values.
    Settings settings;
    // Each entry holds a long name, a short alias ("" for none), whether a value follows, the
    // reader, and the commands that accept it. An empty command list lets every command take the
    // option.
    const kelmot::OptionParser parser({
        {"--port", "", true, OptionValue::portInto(settings.port), {"get", "put"}},
        {"--timeout", "", true, OptionValue::secondsInto(settings.timeoutMs), {}},
        {"--short", "", true, OptionValue::secondsInto(settings.shortMs, 2.5), {}},
        {"--address", "", true, OptionValue::addressInto(settings.address), {}},
        {"--jobs", "", true, OptionValue::numberInto(1, 256, settings.jobs), {"put"}},
        {"--trace", "", false, OptionValue::flagInto(settings.trace), {}},
        {"--output", "-o", true, OptionValue::textInto(settings.output), {}},
        {"--targets", "", true, kelmot::SearchTargets::listInto(settings.targets), {}},
    });
    kelmot::SplitLine line;
    // split finds spelling problems before any value is read. That is why "--port 70000 --bogus"
    // reports --bogus and not the bad port.
    if (!parser.split(args, line, result)) return false;
    // The command is the first positional word wherever it stands, and "" when there are none.
    const std::string command = line.words.empty() ? "" : line.words[0];
    // Checks each option against the command and parses its value. On failure, result holds the
    // whole message.
    if (!parser.read(line, command, result)) return false;
    // On success, result is replaced by the settings text.
    result = shown(settings, line.words);
    return true;
}

} // namespace

// Every line is parsed from scratch, and the result must equal exactly either the settings text or
// the error message.
TEST(OptionParser, CommandLines) {
    struct Case {
        Args args;
        bool ok;
        std::string result; ///< the settings, or the whole problem
    };
    // Some rules shown by the cases below. The last --port wins. "--output=" leaves output empty,
    // so it is not shown. A lone "-" is a word. "-o=x" is unknown because short aliases have no
    // "=" form. 0.0004 seconds rounds up to 1 ms. 1000000 seconds is the most accepted. Address
    // groups may have leading zeros but at most three digits.
    const Case cases[] = {
        // Where options may stand, and the two ways of giving a value.
        {{"get", "--port", "6052", "a"}, true, "port=6052 words=get,a"},
        {{"--port", "6052", "get", "a"}, true, "port=6052 words=get,a"},
        {{"get", "a", "--port=6052"}, true, "port=6052 words=get,a"},
        {{"--trace", "get", "a", "--timeout=0.25", "b"}, true, "timeout=250 trace words=get,a,b"},
        {{"get", "--port", "1", "--port", "2"}, true, "port=2 words=get"},
        {{"-o", "out.klx", "put"}, true, "output=out.klx words=put"},
        {{"put", "--output=a=b"}, true, "output=a=b words=put"},
        {{"put", "--output="}, true, "words=put"},
        {{"put", "-o", "-"}, true, "output=- words=put"},
        {{"put", "-"}, true, "words=put,-"},
        // "--" ends the options; everything after it is a word.
        {{"get", "--", "--port", "6052"}, true, "words=get,--port,6052"},
        {{"--trace", "--", "get", "--"}, true, "trace words=get,--"},
        // Spelling problems, found before any value is read.
        {{"get", "--bogus"}, false, "unknown option '--bogus'"},
        {{"get", "-x"}, false, "unknown option '-x'"},
        {{"get", "-o=x"}, false, "unknown option '-o=x'"},
        {{"get", "--port"}, false, "option '--port' needs a value"},
        {{"put", "-o"}, false, "option '-o' needs a value"},
        {{"get", "--trace=yes"}, false, "option '--trace' takes no value"},
        {{"get", "--trace="}, false, "option '--trace' takes no value"},
        {{"--port", "70000", "--bogus"}, false, "unknown option '--bogus'"},
        // An option the command does not take, named with the command.
        {{"get", "--jobs", "4"}, false, "get does not take option '--jobs'"},
        {{"--jobs=4", "get"}, false, "get does not take option '--jobs'"},
        {{"--port", "6052"}, false, "option '--port' needs a command that takes it"},
        // Ports: 1 to 65535, digits only.
        {{"get", "--port", "65535"}, true, "port=65535 words=get"},
        {{"get", "--port", "1"}, true, "port=1 words=get"},
        {{"get", "--port", "0"}, false, "--port: '0' is not a port from 1 to 65535"},
        {{"get", "--port", "65536"}, false, "--port: '65536' is not a port from 1 to 65535"},
        {{"get", "--port", "-1"}, false, "--port: '-1' is not a port from 1 to 65535"},
        {{"get", "--port", "+80"}, false, "--port: '+80' is not a port from 1 to 65535"},
        {{"get", "--port", " 80"}, false, "--port: ' 80' is not a port from 1 to 65535"},
        {{"get", "--port", "80x"}, false, "--port: '80x' is not a port from 1 to 65535"},
        {{"get", "--port="}, false, "--port: '' is not a port from 1 to 65535"},
        {{"get", "--port", "4294967297"},
         false,
         "--port: '4294967297' is not a port from 1 to 65535"},
        // A value is quoted with every byte a terminal would act on escaped.
        {{"get", "--port", "\x1b]0;x\x07"},
         false,
         "--port: '\\x1B]0;x\\x07' is not a port from 1 to 65535"},
        // Numbers.
        {{"put", "--jobs", "256"}, true, "jobs=256 words=put"},
        {{"put", "--jobs", "0"}, false, "--jobs: '0' is not a number from 1 to 256"},
        {{"put", "--jobs", "257"}, false, "--jobs: '257' is not a number from 1 to 256"},
        {{"put", "--jobs", "12345678901"},
         false,
         "--jobs: '12345678901' is not a number from 1 to 256"},
        {{"put", "--jobs", "1.5"}, false, "--jobs: '1.5' is not a number from 1 to 256"},
        // Durations: positive decimal seconds, fractions allowed, whole milliseconds.
        {{"get", "--timeout", "2"}, true, "timeout=2000 words=get"},
        {{"get", "--timeout", ".5"}, true, "timeout=500 words=get"},
        {{"get", "--timeout", "5."}, true, "timeout=5000 words=get"},
        {{"get", "--timeout", "0.0004"}, true, "timeout=1 words=get"},
        {{"get", "--timeout", "1000000"}, true, "timeout=1000000000 words=get"},
        {{"get", "--timeout", "1000000.5"},
         false,
         "--timeout: '1000000.5' is more than 1000000 seconds"},
        {{"get", "--short", "2.5"}, true, "short=2500 words=get"},
        {{"get", "--short", "2.6"}, false, "--short: '2.6' is more than 2.5 seconds"},
        {{"get", "--timeout", "0"}, false, "--timeout: '0' is not a positive number of seconds"},
        {{"get", "--timeout", "0.000"},
         false,
         "--timeout: '0.000' is not a positive number of seconds"},
        {{"get", "--timeout", "-1"}, false, "--timeout: '-1' is not a positive number of seconds"},
        {{"get", "--timeout", "1e3"},
         false,
         "--timeout: '1e3' is not a positive number of seconds"},
        {{"get", "--timeout", "0x10"},
         false,
         "--timeout: '0x10' is not a positive number of seconds"},
        {{"get", "--timeout", "inf"},
         false,
         "--timeout: 'inf' is not a positive number of seconds"},
        {{"get", "--timeout", "."}, false, "--timeout: '.' is not a positive number of seconds"},
        {{"get", "--timeout", "1.2.3"},
         false,
         "--timeout: '1.2.3' is not a positive number of seconds"},
        {{"get", "--timeout", " 1"}, false, "--timeout: ' 1' is not a positive number of seconds"},
        // Addresses: strict dotted quads, decimal even with leading zeros.
        {{"get", "--address", "127.0.0.11"}, true, "address=127.0.0.11 words=get"},
        {{"get", "--address", "010.0.0.001"}, true, "address=10.0.0.1 words=get"},
        {{"get", "--address", "255.255.255.255"}, true, "address=255.255.255.255 words=get"},
        {{"get", "--address", "127.1"}, false, "--address: '127.1' is not a dotted IPv4 address"},
        {{"get", "--address", "0x7f.0.0.1"},
         false,
         "--address: '0x7f.0.0.1' is not a dotted IPv4 address"},
        {{"get", "--address", "256.0.0.1"},
         false,
         "--address: '256.0.0.1' is not a dotted IPv4 address"},
        {{"get", "--address", "1.2.3.4.5"},
         false,
         "--address: '1.2.3.4.5' is not a dotted IPv4 address"},
        {{"get", "--address", "1.2.3."}, false, "--address: '1.2.3.' is not a dotted IPv4 address"},
        {{"get", "--address", "0001.2.3.4"},
         false,
         "--address: '0001.2.3.4' is not a dotted IPv4 address"},
        {{"get", "--address", "1.2.3.4 "},
         false,
         "--address: '1.2.3.4 ' is not a dotted IPv4 address"},
        // Search target lists: the one list reader, kept as written.
        {{"get", "--targets", "10.0.0.0/24, 127.0.0.1"},
         true,
         "targets=10.0.0.0/24, 127.0.0.1 words=get"},
        {{"get", "--targets=127.1"},
         false,
         "--targets: '127.1' is neither an IPv4 address nor a block such as 10.20.0.0/24"},
        {{"get", "--targets", ""}, false, "--targets: no search target is given"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args)
            joined += "[" + arg + "] ";
        SCOPED_TRACE(joined);
        std::string result;
        // On a mismatch, result is printed so the message can be read.
        EXPECT_EQ(c.ok, parseLine(c.args, result)) << result;
        EXPECT_EQ(c.result, result);
    }
}
