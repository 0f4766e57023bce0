#pragma once
// A command's outputs must never land on what it reads or on each other: a report written
// over the session file would leave the site's records as JSON. The names are compared
// before any gateway is contacted.

#include <string>
#include <vector>

namespace kelmotctl {

/// A file a command reads; `what` names it in the refusal ("the session file").
struct ReadFile {
    std::string what;
    std::string path; ///< empty: the command reads no such file
};

/// A file a command writes: `name` as the thing written ("the report"), `what` as a file
/// another output might land on ("the report file").
struct WrittenFile {
    std::string name;
    std::string what;
    std::string path; ///< empty: the command writes no such file
};

/// The refusal for the first output that is the same file as an input or as an earlier
/// output ("refusing to write the report over the session file S"); empty when none is.
std::string outputClash(const std::vector<ReadFile>& inputs,
                        const std::vector<WrittenFile>& outputs);

} // namespace kelmotctl
