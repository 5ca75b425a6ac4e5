// Times one run of the program over a long weather file twice: with standard input and
// output redirected, and on a pseudo-terminal whose output is read as fast as it comes.
//
//   terminal_timing <program> [days]      (100000 days unless given)
//
// Prints both wall-clock times, the bytes each run wrote, and their ratio.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kAnswers = "\r\rWX\rx";

void writeWeatherFile(const std::filesystem::path& path, long days) {
    std::ofstream out(path, std::ios::binary);
    out << "Station 7,45.5,-120.25,350,2000,1,2,3\r\nCalDate,DOY,Tmax,Tmin\r\n";
    for (long day = 0; day < days; ++day) {
        const long doy = day % 365 + 1;
        out << (doy % 12 + 1) << '/' << (doy % 28 + 1) << "/2000," << doy << ',' << 60 + day % 30 << '.'
            << day % 10 << ',' << 30 + day % 20 << ".5\r\n";
    }
}

struct Timing {
    double seconds = 0;
    long bytes = 0;
    int status = 0;
};

Timing redirected(const char* program, const std::filesystem::path& directory) {
    const std::filesystem::path answers = directory / "answers";
    std::ofstream(answers, std::ios::binary) << kAnswers;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) std::exit(2);
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const int input = ::open(answers.c_str(), O_RDONLY);
        ::dup2(input, STDIN_FILENO);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        if (::chdir(directory.c_str()) != 0) ::_exit(126);
        ::execl(program, program, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    Timing timing;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) timing.bytes += n;
    ::waitpid(child, &timing.status, 0);
    timing.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(pipeEnds[0]);
    return timing;
}

Timing onTerminal(const char* program, const std::filesystem::path& directory) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::exit(2);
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
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 10) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) timing.bytes += n;
        }
        if (::waitpid(child, &timing.status, WNOHANG) == child) break;
    }
    timing.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(master);
    ::close(slave);
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [days]\n", argv[0]);
        return 2;
    }
    // The runs start in their own directory, so the program is named by its whole path.
    const std::string programPath = std::filesystem::absolute(argv[1]).string();
    const char* program = programPath.c_str();
    const long days = argc > 2 ? std::atol(argv[2]) : 100000;
    char pattern[] = "/tmp/sinedd-timing-XXXXXX";
    const std::filesystem::path directory = ::mkdtemp(pattern);
    writeWeatherFile(directory / "WX.CSV", days);

    const Timing plain = redirected(program, directory);
    const Timing terminal = onTerminal(program, directory);
    std::printf("days %ld\n", days);
    std::printf("redirected  %8.3f s  %10ld bytes  status %d\n", plain.seconds, plain.bytes, plain.status);
    std::printf("terminal    %8.3f s  %10ld bytes  status %d\n", terminal.seconds, terminal.bytes, terminal.status);
    std::printf("ratio       %8.2f\n", terminal.seconds / plain.seconds);
    std::filesystem::remove_all(directory);
    return 0;
}
