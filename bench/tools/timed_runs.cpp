// Times whole-process runs of several commands, taking turns, so that a change in the machine's
// load falls on all of them alike:
//   timed_runs [--fresh] <runs> <dir> <stdin-file>
//              -- <name> <stdout-file> [+<file-it-writes>...] <program> [args...] [-- ...]
// Each round runs every command once, in <dir>, with standard input from <stdin-file> and
// standard output to the command's own file. Prints a line per command: its name, the median and
// the minimum seconds, the peak resident memory in KiB, and the read and write system calls and
// the bytes read of its last run.
// With --fresh, the files a command writes (its standard output's and those named with +) are
// removed before each of its runs, outside the timed part: a run then creates them, instead of
// emptying the tens of megabytes that the run before left there, which on ext4 costs a freeing of
// the old blocks at the emptying and a write-out started at the closing.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Command {
    std::string name;
    std::string output;
    std::vector<std::string> otherOutputs;
    std::vector<char*> argv;
    std::vector<double> seconds;
    long peakKiB = 0;
    long reads = 0, writes = 0, bytesRead = 0;
};

// The system calls of a child that has ended and is not reaped yet.
void countSystemCalls(pid_t pid, Command& command) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long value = 0;
    while (io >> key >> value) {
        if (key == "syscr:") command.reads = value;
        if (key == "syscw:") command.writes = value;
        if (key == "rchar:") command.bytesRead = value;
    }
}

bool runOnce(Command& command, const char* directory, const char* input, bool fresh) {
    if (fresh) {
        ::unlink(command.output.c_str());
        for (const std::string& file : command.otherOutputs) ::unlink(file.c_str());
    }
    // What the run before wrote is on the disk first: its writing-back would otherwise fall on
    // this run's time (the commands write files of tens of megabytes, which the system writes
    // back after they have ended).
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(input, O_RDONLY);
        const int out = ::open(command.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || ::chdir(directory) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::execv(command.argv[0], command.argv.data());
        ::_exit(127);
    }
    siginfo_t ended{};
    ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    countSystemCalls(pid, command);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    command.seconds.push_back(seconds);
    command.peakKiB = std::max(command.peakKiB, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not exit with code 0 (status %d)\n", command.name.c_str(), status);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool fresh = argc > 1 && std::strcmp(argv[1], "--fresh") == 0;
    if (fresh) {
        --argc;
        ++argv;
    }
    if (argc < 8 || std::strcmp(argv[4], "--") != 0) {
        std::fprintf(stderr, "usage: timed_runs [--fresh] <runs> <dir> <stdin-file> -- <name> <stdout-file> "
                             "[+<file-it-writes>...] <program> [args...] [-- ...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<Command> commands;
    for (int i = 4; i < argc && std::strcmp(argv[i], "--") == 0;) {
        ++i;
        if (argc - i < 3) {
            std::fprintf(stderr, "timed_runs: a command needs a name, an output file and a program\n");
            return 2;
        }
        Command command;
        command.name = argv[i++];
        command.output = argv[i++];
        while (i < argc && argv[i][0] == '+') command.otherOutputs.emplace_back(argv[i++] + 1);
        if (i == argc || std::strcmp(argv[i], "--") == 0) {
            std::fprintf(stderr, "timed_runs: %s has no program\n", command.name.c_str());
            return 2;
        }
        while (i < argc && std::strcmp(argv[i], "--") != 0) command.argv.push_back(argv[i++]);
        command.argv.push_back(nullptr);
        commands.push_back(std::move(command));
    }
    for (int run = 0; run < runs; ++run) {
        for (Command& command : commands) {
            if (!runOnce(command, argv[2], argv[3], fresh)) return 1;
        }
    }
    for (Command& command : commands) {
        std::sort(command.seconds.begin(), command.seconds.end());
        std::printf("%s %.6f %.6f %ld %ld %ld %ld\n", command.name.c_str(), command.seconds[command.seconds.size() / 2],
                    command.seconds.front(), command.peakKiB, command.reads, command.writes, command.bytesRead);
    }
    return 0;
}
