/*
 * Runs programs for the tests with given input, a time limit and captured output, and clears away
 * the directories and mounts they use. runCommand does the work: it forks, wires up three pipes,
 * polls them until both outputs close or time runs out, and reaps the child. betweenMounts and
 * asUnprivilegedUser only build argument lists for such a run. ScratchDirectory undoes the mounts
 * below its directory before it removes the tree.
 */
#include "support/command.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sinedd::testing {

namespace fs = std::filesystem;

bool runningAsRoot() { return ::geteuid() == 0; }

// Tries a real unshare instead of judging by the user, since even root may be refused. If unshare
// is not installed, the exit code is 127, which also counts as no.
bool privateMountNamespaceWorks() {
    CommandOptions options;
    options.timeoutSeconds = 20;
    return runCommand({"unshare", "-m", "--propagation", "private", "true"}, options).exitCode == 0;
}

std::vector<std::string> betweenMounts(const std::string& prepare, const std::string& afterwards,
                                       const std::string& program) {
    // The program goes in as $0, so its path needs no quoting. Its exit code is saved before
    // `afterwards` can overwrite $?, and kMountingFailed reports that `prepare` failed. An empty
    // `afterwards` is left out whole, because a lone semicolon is a syntax error in sh.
    const std::string script = "{ " + prepare + "; } || exit " + std::to_string(kMountingFailed) +
                               "; \"$0\"; code=$?; " + (afterwards.empty() ? "" : afterwards + "; ") + "exit $code";
    // In a namespace of its own the mounts vanish with its last process; otherwise `afterwards`
    // has to undo them.
    if (privateMountNamespaceWorks()) return {"unshare", "-m", "--propagation", "private", "sh", "-c", script, program};
    return {"sh", "-c", script, program};
}

namespace {

// The mount points at or below `directory`, from the kernel's table (octal escapes undone).
std::vector<std::string> mountsUnder(const std::string& directory) {
    std::vector<std::string> found;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, escaped;
        if (!(fields >> id >> parent >> device >> root >> escaped)) continue;
        std::string point;
        for (std::size_t i = 0; i < escaped.size(); ++i) {
            if (escaped[i] == '\\' && i + 3 < escaped.size()) {
                // A space appears as \040, and 40 in octal is 32. Skipping three here and one in
                // the loop passes over the whole escape.
                point += static_cast<char>(std::stoi(escaped.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                point += escaped[i];
            }
        }
        // The added slash keeps /tmp/ab from passing as a point below /tmp/a.
        if (point == directory || point.rfind(directory + "/", 0) == 0) found.push_back(point);
    }
    return found;
}

// Owner's rights back on every directory, each before it is looked into.
void makeRemovable(const fs::path& directory) {
    ::chmod(directory.c_str(), 0700);
    std::error_code error;
    for (fs::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error)) {
        // symlink_status does not follow links, so a link to a directory elsewhere is not entered
        // and that directory keeps its rights.
        if (entry->symlink_status(error).type() == fs::file_type::directory) makeRemovable(entry->path());
    }
}

}  // namespace

ScratchDirectory::ScratchDirectory() : path_(makeTempDirectory()) {}

ScratchDirectory::~ScratchDirectory() {
    // Deepest first; a point mounted over twice is seen again on the next round.
    for (int round = 0; round < 8; ++round) {
        // Mounts go first, or the chmod and removal below would reach into the mounted file
        // systems. The bound on rounds ends the loop even when a mount cannot be undone.
        std::vector<std::string> points = mountsUnder(path_);
        if (points.empty()) break;
        // A path below another is always longer, so sorting by length puts /t/a/b before /t/a.
        std::sort(points.begin(), points.end(),
                  [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        for (const std::string& point : points) ::umount2(point.c_str(), MNT_DETACH);
    }
    makeRemovable(path_);
    removeTree(path_);
}

std::vector<std::string> asUnprivilegedUser(std::vector<std::string> argv) {
    if (!runningAsRoot()) return argv;
    // The command becomes the tail of setpriv's arguments. Clearing the groups matters because
    // root's supplementary groups could still grant access.
    argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    return argv;
}

CommandResult runCommand(const std::vector<std::string>& argv, const CommandOptions& options) {
    if (argv.empty()) throw std::invalid_argument("no command");
    int inPipe[2], outPipe[2], errPipe[2];
    // The copies made by dup2 lose the close-on-exec flag, so the program keeps only its standard
    // streams and none of the original pipe ends.
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(inPipe[0], 0);
        // Nothing then holds the output pipe's write end after exec, so the parent sees end of
        // file there and standardOutput stays empty.
        if (options.discardOutput) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
        } else {
            ::dup2(outPipe[1], 1);
        }
        ::dup2(errPipe[1], 2);
        // 126 means the directory could not be entered and 127 that the program could not be
        // started; a program may also exit with these codes itself.
        if (::chdir(options.directory.c_str()) != 0) ::_exit(126);
        for (const std::string& setting : options.environment) ::putenv(const_cast<char*>(setting.c_str()));
        ::signal(SIGPIPE, SIG_DFL);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::signal(SIGPIPE, SIG_IGN);

    CommandResult result;
    std::size_t written = 0;
    bool inputOpen = !options.input.empty();
    // With no input the program must see end of file at once, not wait for bytes.
    if (!inputOpen) ::close(inPipe[1]);
    bool outOpen = true, errOpen = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    // The loop waits for both outputs to close, not for the program's exit, so a background
    // process that inherited them can keep it going until the deadline.
    while (outOpen || errOpen) {
        pollfd fds[3];
        int count = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1;
        // Open pipes are packed to the front, and an index of -1 marks one not polled this round.
        // Once output has closed, errors take slot 0 and input slot 1.
        if (outOpen) fds[outIndex = count++] = {outPipe[0], POLLIN, 0};
        if (errOpen) fds[errIndex = count++] = {errPipe[0], POLLIN, 0};
        if (inputOpen) fds[inIndex = count++] = {inPipe[1], POLLOUT, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Checked every round, so steady output cannot put off the deadline. The killed child is
        // still reaped below.
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count())) < 0) continue;
        char buffer[65536];
        if (outIndex >= 0 && (fds[outIndex].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = ::read(outPipe[0], buffer, sizeof buffer);
            if (n <= 0) outOpen = false; else result.standardOutput.append(buffer, static_cast<std::size_t>(n));
        }
        if (errIndex >= 0 && (fds[errIndex].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = ::read(errPipe[0], buffer, sizeof buffer);
            if (n <= 0) errOpen = false; else result.standardError.append(buffer, static_cast<std::size_t>(n));
        }
        if (inIndex >= 0 && (fds[inIndex].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // SIGPIPE is ignored in the parent, so a program that has closed its input makes this
            // write return -1, which merely ends the input.
            const ssize_t n = (fds[inIndex].revents & POLLOUT)
                                  ? ::write(inPipe[1], options.input.data() + written, options.input.size() - written)
                                  : -1;
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 || written == options.input.size()) {
                ::close(inPipe[1]);
                inputOpen = false;
            }
        }
    }
    // Still open if the time ran out, or if the program closed its outputs before taking all its
    // input.
    if (inputOpen) ::close(inPipe[1]);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.peakResidentKiB = usage.ru_maxrss;
    return result;
}

}  // namespace sinedd::testing
