// What the run writes, and the rule that none of it is ever one of its inputs or another of its
// outputs: checked before anything is written.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sinedd::season {

struct NamedOutput {
    std::string label;   // as a message names it: "--compare=all.svg", "out/a.season.csv"
    std::string path;
};

// The first clash among the outputs, the inputs and the file standard output goes to (when it
// is a file), as its message: "X is also an input", "X is also the input Y", "X is also Y".
// Files that exist are compared by device and inode, the others by their resolved paths.
std::optional<std::string> findClash(const std::vector<std::string>& inputs, const std::vector<NamedOutput>& outputs);

// A file named as a station's output whose first line is that output's header: this program's
// own, never a station.
bool isOwnOutput(const std::string& path);

}  // namespace sinedd::season
