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

// True when a mount namespace of its own, private to it, can be made here: not as a user, and
// not in a chroot, whose root is no mount point to make private.
bool privateMountNamespaceWorks();

// Ends the command of betweenMounts when `prepare` fails.
constexpr int kMountingFailed = 120;

// The command line that runs the shell commands `prepare`, then `program`, then `afterwards`,
// and ends with the program's exit code (kMountingFailed when `prepare` fails). It runs in a
// private mount namespace when there is one, so that whatever `prepare` mounts goes away with
// the command; else in this one, where the mounts stay until the ScratchDirectory under them is
// removed.
std::vector<std::string> betweenMounts(const std::string& prepare, const std::string& afterwards,
                                       const std::string& program);

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes, however the test left it: modes taken away are given back and mounts on it
// or below it are detached first, so that a failing test leaves nothing behind either.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The command as the unprivileged user nobody when running as root, whom no permission stops;
// unchanged otherwise.
std::vector<std::string> asUnprivilegedUser(std::vector<std::string> argv);

}  // namespace sinedd::testing
