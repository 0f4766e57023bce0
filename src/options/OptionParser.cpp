/*
 * Splits a command line against a table of options, then hands each given option's value to its
 * reader. split walks the words once: a word longer than "-" that starts with '-' is looked up by
 * long or short name and gets its value after '=' (long names only) or from the next word. Other
 * words, and all words after "--", are kept in order as positional words. read then checks each
 * option against the command and runs its reader; parse does both with an empty command.
 */
#include "options/OptionParser.h"

#include <algorithm>
#include <utility>

namespace kelmot {
namespace {

bool looksLikeOption(const std::string& word) {
    // A lone "-" is a word: by custom it names standard input or output.
    return word.size() > 1 && word[0] == '-';
}

bool takenBy(const OptionEntry& entry, const std::string& command) {
    return entry.commands.empty() ||
           std::find(entry.commands.begin(), entry.commands.end(), command) != entry.commands.end();
}

} // namespace

bool SplitLine::has(const std::string& name) const {
    return std::any_of(options.begin(), options.end(),
                       [&name](const GivenOption& given) { return given.name == name; });
}

OptionParser::OptionParser(std::vector<OptionEntry> table) : table(std::move(table)) {}

// A linear search: `index` ends at the matching entry, or at table.size() when none matches.
const OptionEntry* OptionParser::find(const std::string& name, std::size_t& index) const {
    for (index = 0; index < table.size(); ++index)
        if (table[index].name == name ||
            (!table[index].shortName.empty() && table[index].shortName == name))
            return &table[index];
    return nullptr;
}

bool OptionParser::split(const std::vector<std::string>& args, SplitLine& line,
                         std::string& problem) const {
    SplitLine result;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& word = args[at];
        // "--" itself is dropped, and every later word is positional even when it starts with '-'.
        if (word == "--") {
            result.words.insert(result.words.end(), args.begin() + static_cast<long>(at) + 1,
                                args.end());
            break;
        }
        if (!looksLikeOption(word)) {
            result.words.push_back(word);
            continue;
        }
        // Only a long name carries its value after "=": "-o=x" would be ambiguous.
        const std::size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
        GivenOption given;
        given.written = word.substr(0, equals);
        const OptionEntry* entry = find(given.written, given.entry);
        if (!entry) {
            problem = "unknown option '" + given.written + "'";
            return false;
        }
        given.name = entry->name;
        if (equals != std::string::npos) {
            if (!entry->takesValue) {
                problem = "option '" + given.written + "' takes no value";
                return false;
            }
            given.value = word.substr(equals + 1);
        } else if (entry->takesValue) {
            if (at + 1 >= args.size()) {
                problem = "option '" + given.written + "' needs a value";
                return false;
            }
            // The next word is taken as it stands, so "-o --x" gives "-o" the value "--x".
            given.value = args[++at];
        }
        result.options.push_back(std::move(given));
    }
    // `line` is assigned only here, so a failed split leaves the caller's line unchanged.
    line = std::move(result);
    return true;
}

bool OptionParser::read(const SplitLine& line, const std::string& command,
                        std::string& problem) const {
    for (const GivenOption& given : line.options) {
        // given.entry indexes this parser's table, so `line` must come from this parser's split.
        const OptionEntry& entry = table.at(given.entry);
        if (!takenBy(entry, command)) {
            // An empty command means an option limited to commands was given where no command
            // applies.
            problem = command.empty()
                          ? "option '" + given.written + "' needs a command that takes it"
                          : command + " does not take option '" + given.written + "'";
            return false;
        }
        std::string detail;
        // An entry without a reader takes any value; a reader failing with no detail gives, say,
        // "--port: bad value 'x'".
        if (entry.read && !entry.read(given.value, detail)) {
            problem = given.written + ": " +
                      (detail.empty() ? "bad value '" + given.value + "'" : detail);
            return false;
        }
    }
    return true;
}

bool OptionParser::parse(const std::vector<std::string>& args, std::vector<std::string>& words,
                         std::string& problem) const {
    SplitLine line;
    if (!split(args, line, problem) || !read(line, std::string(), problem)) return false;
    words = std::move(line.words);
    return true;
}

} // namespace kelmot
