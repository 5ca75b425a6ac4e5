// Running any command (the program under another user, in another mount namespace, with its
// output thrown away) and learning what it cost: for end-to-end tests beyond plain runs.
#pragma once

#include <string>
#include <vector>

#include "support/process.hpp"

namespace sinedd::testing {

struct CommandOptions {
    std::string directory = ".";
    std::string input;                     // the bytes of standard input
    bool discardOutput = false;            // standard output to /dev/null instead of collected
    int timeoutSeconds = 120;
    std::vector<std::string> environment;  // NAME=value, added to this process's environment
};

struct CommandResult : ProcessResult {
    long peakResidentKiB = 0;   // the largest resident set the command reached
};

// argv[0] is looked up in PATH when it holds no slash.
CommandResult runCommand(const std::vector<std::string>& argv, const CommandOptions& options);

// True when the process may mount file systems and switch users (it runs as root).
bool runningAsRoot();

// The command as the unprivileged user nobody when running as root, whom no permission stops;
// unchanged otherwise.
std::vector<std::string> asUnprivilegedUser(std::vector<std::string> argv);

}  // namespace sinedd::testing
