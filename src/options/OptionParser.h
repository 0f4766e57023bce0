#pragma once
// The one command-line grammar of Kelmot's programs: every option is declared once in a
// table, and may be given before, after or among the positional words, as "--name value"
// or "--name=value"; "--" ends the options.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kelmot {

/// One option of a program's table.
struct OptionEntry {
    /// Reads one value (a flag's is empty) into the program's settings; false with what is
    /// wrong with it in `problem`, which the parser puts after the option's name.
    using Reader = std::function<bool(const std::string& value, std::string& problem)>;

    std::string name;      ///< "--output"
    std::string shortName; ///< "-o", or empty; takes its value from the next word only
    bool takesValue = false;
    Reader read;
    /// The commands that take the option; empty: every command, and programs without any.
    std::vector<std::string> commands;
};

/// An option as one command line gave it.
struct GivenOption {
    std::size_t entry = 0; ///< its index in the table
    std::string name;      ///< the table's name ("--output"), whichever name was written
    std::string written;   ///< as written ("-o"), for messages
    std::string value;
};

/// A command line split into its options, in the order given, and its positional words.
struct SplitLine {
    std::vector<GivenOption> options;
    std::vector<std::string> words;

    /// Whether the option named `name` in the table was given, by either of its names.
    bool has(const std::string& name) const;
};

/// A table-driven parser; problems are one line that names the option concerned.
class OptionParser {
public:
    explicit OptionParser(std::vector<OptionEntry> table);

    /// Splits `args` (the words after the program's name). False with the problem for an
    /// option the table does not know, a missing value, and a value given to a flag.
    bool split(const std::vector<std::string>& args, SplitLine& line, std::string& problem) const;

    /// Hands every option of `line` to its reader, in the order given. False with the
    /// problem, at the first option `command` does not take or whose value does not read.
    bool read(const SplitLine& line, const std::string& command, std::string& problem) const;

    /// split() and read() at once, for a program without commands.
    bool parse(const std::vector<std::string>& args, std::vector<std::string>& words,
               std::string& problem) const;

private:
    const OptionEntry* find(const std::string& name, std::size_t& index) const;

    std::vector<OptionEntry> table;
};

} // namespace kelmot
