// Times whole-process runs: timed_run <runs> <dir> <stdin-file> <stdout-file> <program> [args...]
// Runs the program <runs> times in <dir> with standard input from and standard output to the
// given files, and prints: median seconds, minimum seconds, peak resident memory in KiB.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: timed_run <runs> <dir> <stdin-file> <stdout-file> <program> [args...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<double> seconds;
    long peakKiB = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int in = ::open(argv[3], O_RDONLY);
            const int out = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || ::chdir(argv[2]) != 0) ::_exit(126);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::execv(argv[5], argv + 5);
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "run %d did not exit with code 0 (status %d)\n", run, status);
            return 1;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.6f %.6f %ld\n", seconds[seconds.size() / 2], seconds.front(), peakKiB);
    return 0;
}
