// Times whole runs of the program on a pseudo-terminal of 80 x 25 whose output goes into a
// terminal emulator, as a user's terminal would take it:
//
//   terminal_timing <runs> <dir> <program>
//
// <dir> holds BENCH.CSV; the answers are the default thresholds and BENCH, then one key.
// Prints the median seconds, the bytes the terminal received, and the emulator's last row.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <vterm.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kAnswers = "\r\rBENCH\rx";

struct Timing {
    double seconds = 0;
    long bytes = 0;
    int status = 0;
    std::string lastRow;
};

Timing onTerminal(const char* program, const std::filesystem::path& directory) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::exit(2);
    // As for the redirected runs: what an earlier run wrote is on the disk first.
    ::sync();
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
        ::close(master);
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::setenv("TERM", "xterm-256color", 1);
        ::execl(program, program, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Timing timing;
    bool answered = false;
    char buffer[1 << 16];
    VTerm* emulator = vterm_new(25, 80);
    vterm_set_utf8(emulator, 1);
    VTermScreen* screen = vterm_obtain_screen(emulator);
    vterm_screen_reset(screen, 1);
    for (;;) {
        // The answers go in once the program has its terminal in raw mode, as typed keys.
        if (!answered) {
            termios modes{};
            ::tcgetattr(slave, &modes);
            if ((modes.c_lflag & ICANON) == 0) {
                if (::write(master, kAnswers, std::char_traits<char>::length(kAnswers)) < 0) std::exit(2);
                answered = true;
            }
        }
        // A short wait: the raw mode and the end of the program are noticed within a
        // millisecond, so that the harness's own waiting does not count as the program's time.
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 1) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                timing.bytes += n;
                vterm_input_write(emulator, buffer, static_cast<std::size_t>(n));
            }
        }
        if (::waitpid(child, &timing.status, WNOHANG) == child) break;
    }
    timing.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Whatever the program wrote last, the emulator takes it all: with the slave side closed,
    // the master reads what is left and then fails.
    ::close(slave);
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
        timing.bytes += n;
        vterm_input_write(emulator, buffer, static_cast<std::size_t>(n));
    }
    timing.lastRow.clear();
    for (int column = 0; column < 80; ++column) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{24, column}, &cell);
        timing.lastRow += cell.chars[0] >= 32 && cell.chars[0] < 127 ? static_cast<char>(cell.chars[0]) : ' ';
    }
    vterm_free(emulator);
    ::close(master);
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <runs> <dir> <program>\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::filesystem::path directory = std::filesystem::absolute(argv[2]);
    const std::string program = std::filesystem::absolute(argv[3]).string();
    std::vector<double> seconds;
    Timing last;
    for (int run = 0; run < runs; ++run) {
        last = onTerminal(program.c_str(), directory);
        if (!WIFEXITED(last.status) || WEXITSTATUS(last.status) != 0) {
            std::fprintf(stderr, "the run on the terminal ended with status %d\n", last.status);
            return 1;
        }
        seconds.push_back(last.seconds);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.6f %ld %s\n", seconds[seconds.size() / 2], last.bytes, last.lastRow.c_str());
    return 0;
}
