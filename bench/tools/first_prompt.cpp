// Time from the start of a process to the first appearance of a text on its standard output:
// first_prompt <runs> <dir> <text> <program> [args...]. Prints the median seconds. The program
// gets a standard input that never delivers a byte and is killed once the text appears.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: first_prompt <runs> <dir> <text> <program> [args...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::string text = argv[3];
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return 1;
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(argv[2]) != 0) ::_exit(126);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::execv(argv[4], argv + 4);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        std::string seen;
        char buffer[4096];
        while (seen.find(text) == std::string::npos) {
            pollfd ready{out[0], POLLIN, 0};
            if (::poll(&ready, 1, 10000) <= 0) break;
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(in[1]);
        ::close(out[0]);
        if (seen.find(text) == std::string::npos) {
            std::fprintf(stderr, "the text never appeared\n");
            return 1;
        }
        seconds.push_back(elapsed);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.6f\n", seconds[seconds.size() / 2]);
    return 0;
}
