// Signals sent to a run whose standard streams are pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/emulation.hpp"
#include "support/live_run.hpp"
#include "support/process.hpp"
#include "support/run_texts.hpp"

namespace sinedd::testing {
namespace {

using namespace std::chrono_literals;

const std::string kDay = "1/1/2000,1,50.2,30.1\r\n";
const std::string kScreenDay = " 1/1/2000,   1,  50.2,  30.1,  40.2,   0.0,  40.2\r\n";
constexpr auto kDeadline = 60s;

std::size_t countOf(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
    return count;
}

// One run of the program in a directory of its own, its standard input a pipe held by the test,
// its standard output another (or /dev/null when the test does not read it).
class SignalledRun {
public:
    explicit SignalledRun(const std::string& weatherFile)
        : SignalledRun([&](const std::string& directory) { writeFile(directory + "/SITE1.CSV", weatherFile); }) {}
    // `prepare` puts the run's files into its directory.
    explicit SignalledRun(const std::function<void(const std::string&)>& prepare, bool discardOutput = false)
        : directory_(makeTempDirectory()) {
        try {
            prepare(directory_);
        } catch (...) {
            removeTree(directory_);
            throw;
        }
        const StartedProgram started = startProgram(directory_, true, discardOutput);
        pid_ = started.pid;
        input_ = started.input;
        output_ = started.output;
    }
    ~SignalledRun() {
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        removeTree(directory_);
    }

    void type(const std::string& bytes) {
        ASSERT_EQ(::write(input_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void signal(int number) { ASSERT_EQ(::kill(pid_, number), 0); }
    void closeOutput() {
        ::close(output_);
        output_ = -1;
    }

    // Reads standard output until it satisfies the test, or it ends, or the deadline passes.
    bool readUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds within = kDeadline) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (!done(output)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{output_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            char bytes[65536];
            const ssize_t n = ::read(output_, bytes, sizeof bytes);
            if (n <= 0) return done(output);
            output.append(bytes, static_cast<std::size_t>(n));
        }
        return true;
    }
    bool shows(const std::string& text, std::chrono::milliseconds within = kDeadline) {
        return readUntil([&](const std::string& out) { return out.find(text) != std::string::npos; }, within);
    }

    // Reads standard output to its end and gives the exit code (1000 + n when killed by signal n).
    int finish() {
        if (output_ >= 0) readUntil([](const std::string&) { return false; });
        return exitWithoutReading();
    }
    // Waits for the end of the process without reading its output (-1 when it does not end).
    int exitWithoutReading(std::chrono::milliseconds within = kDeadline) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(10ms);
        }
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
    bool stopped() {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        for (;;) {
            const pid_t got = ::waitpid(pid_, &status, WUNTRACED | WNOHANG);
            if (got == pid_) return WIFSTOPPED(status);
            if (got < 0 || std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
    }
    std::string report() const { return readFile(directory_ + "/SITE1.SIN"); }

    // Until the program is asleep in a wait for its descriptors (poll or ppoll), or the deadline
    // passes: a signal sent then must wake that very wait, not a safe point reached later.
    bool waitsForInput() const {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        for (;;) {
            std::ifstream call("/proc/" + std::to_string(pid_) + "/syscall");
            long number = -1;
            call >> number;
            std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
            std::string line;
            std::getline(stat, line);
            const std::size_t close = line.rfind(')');
            const bool sleeping = close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
#ifdef SYS_poll
            if (sleeping && number == SYS_poll) return true;
#endif
            if (sleeping && number == SYS_ppoll) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
    }

    // How many bytes the program has read so far, through any descriptor (0 when not known).
    long bytesRead() const {
        std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
        for (std::string field; io >> field;) {
            long value = 0;
            io >> value;
            if (field == "rchar:") return value;
        }
        return 0;
    }
    // Until the program has read more than `count` bytes, or the deadline passes.
    bool readsPast(long count) const {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (bytesRead() <= count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    std::string output;

private:
    std::string directory_;
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool waited_ = false;
};

// SIGTERM in the middle of the day loop, held there by an output pipe left unread: the run ends
// with the report's whole lines, whether the reader then reads on or never reads again (the
// write it is blocked in gives way).
TEST(Signals, TerminationMidRunKeepsTheReportsWholeLines) {
    constexpr int kDays = 50000;
    const std::string weather = kStationHeader + repeated(kDay, kDays);
    for (const bool readerReadsOn : {true, false}) {
        SCOPED_TRACE(readerReadsOn ? "the reader reads on" : "the reader never reads again");
        SignalledRun run(weather);
        run.type("\r\rSITE1\r");
        ASSERT_TRUE(run.readUntil([](const std::string& out) { return countOf(out, kScreenDay) >= 100; }));
        std::this_thread::sleep_for(200ms);
        run.signal(SIGTERM);
        ASSERT_EQ(readerReadsOn ? run.finish() : run.exitWithoutReading(), 143);

        const std::string report = run.report();
        ASSERT_EQ(report.compare(0, kSite1ReportHead.size(), kSite1ReportHead), 0);
        const std::string days = report.substr(kSite1ReportHead.size());
        ASSERT_EQ(days.size() % kScreenDay.size(), 0u) << "the report ends inside a line";
        const std::size_t written = days.size() / kScreenDay.size();
        EXPECT_EQ(countOf(days, kScreenDay), written);
        EXPECT_LT(written, kDays) << "the run went on to its end";
        if (readerReadsOn) {
            const std::size_t shown = countOf(run.output, kScreenDay);
            EXPECT_GE(written + 1, shown) << "a day shown on the screen is missing from the report";
            EXPECT_LE(written, shown);
            EXPECT_EQ(run.output.find("Press any key"), std::string::npos);
        }
    }
}

TEST(Signals, AKeyWaitWakesUpForATermination) {
    SKIP_UNDER_EMULATION("/proc shows the emulator's own system calls, not the wait of the program it runs");
    struct Row {
        int number;
        const char* typed;
        const char* waitsAfter;
        std::string report;
    };
    const Row rows[] = {
        {SIGHUP, "", "Lower Threshold Temperature ", ""},
        {SIGTERM, "1", "Lower Threshold Temperature ", ""},
        {SIGQUIT, "\r\rSITE1\r", "Press any key to finish \r\n", kSite1ReportHead + kScreenDay},
    };
    for (const Row& row : rows) {
        SignalledRun run(kStationHeader + kDay);
        run.type(row.typed);
        ASSERT_TRUE(run.shows(row.waitsAfter)) << run.output;
        ASSERT_TRUE(run.waitsForInput()) << "the program never sat in its wait";
        run.signal(row.number);
        EXPECT_EQ(run.finish(), 128 + row.number) << "signal " << row.number;
        const std::size_t at = run.output.find(row.waitsAfter);
        EXPECT_EQ(run.output.substr(at + std::strlen(row.waitsAfter)), "") << "signal " << row.number;
        if (!row.report.empty()) {
            EXPECT_EQ(run.report(), row.report);
        }
    }
}

TEST(Signals, InterruptDoesNotStopTheRun) {
    SignalledRun run(kStationHeader + kDay);
    ASSERT_TRUE(run.shows("Lower Threshold Temperature "));
    run.signal(SIGINT);
    std::this_thread::sleep_for(50ms);
    run.type("\r\rSITE1\r ");
    EXPECT_EQ(run.finish(), 0);
    EXPECT_NE(run.output.find(kScreenDay + "Press any key to finish \r\n"), std::string::npos) << run.output;
}

TEST(Signals, ASuspendedRunGoesOnWhenContinued) {
    SignalledRun run(kStationHeader + kDay);
    ASSERT_TRUE(run.shows("Lower Threshold Temperature "));
    run.signal(SIGTSTP);
    ASSERT_TRUE(run.stopped());
    run.signal(SIGCONT);
    run.type("\r\rSITE1\r ");
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(run.report(), kSite1ReportHead + kScreenDay);
}

TEST(Signals, AClosedStandardOutputEndsTheRunWith141) {
    SignalledRun run(kStationHeader + kDay);
    ASSERT_TRUE(run.shows("Lower Threshold Temperature "));
    run.closeOutput();
    run.type("\r\rSITE1\r ");
    EXPECT_EQ(run.finish(), 141) << "not killed by SIGPIPE, and no other end";
}

// --- A stop while the weather file or the report waits or never ends ----------------------------

// A stop is acted on within a fraction of a second; this bound only keeps a deaf run from
// holding the suite up, it is no measure of speed.
constexpr auto kStopBound = 10s;

// The listing needs one regular weather file to show; the run's own is something else.
void listedBeside(const std::string& directory) { writeFile(directory + "/LISTED.CSV", ""); }

// Bytes in a pipe or first-in-first-out file not yet read from it.
int unread(int fd) {
    int count = -1;
    return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// The weather file is a first-in-first-out file whose writer (the test, reading and writing it
// so that the program meets no end) falls silent after a day.
TEST(Stops, ASilentWeatherFifoIsStoppedAtOnce) {
    int writer = -1;
    SignalledRun run(
        [&](const std::string& directory) {
            listedBeside(directory);
            const std::string fifo = directory + "/SITE1.CSV";
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
            writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        });
    ASSERT_GE(writer, 0);
    const std::string bytes = kStationHeader + kDay;
    ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    run.type("\r\rSITE1\r");
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (unread(writer) != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(unread(writer), 0) << "the run did not read its weather file";
    // A drained pipe is not yet a day written: on a slow machine the day is shown a while after
    // its bytes left the pipe, before the read that waits for more.
    ASSERT_TRUE(run.shows(kScreenDay)) << "the run did not show its day";
    run.signal(SIGTERM);
    EXPECT_EQ(run.exitWithoutReading(kStopBound), 143);
    EXPECT_EQ(run.report(), kSite1ReportHead + kScreenDay);
    ::close(writer);
}

// Zero bytes are dropped wherever they stand: a file of nothing else, or a long run of them
// after a day, keeps the reader going for as long as they last.
TEST(Stops, EndlessZeroBytesAreStoppedAtOnce) {
    struct Row {
        const char* what;
        std::function<void(const std::string&)> prepare;
        std::string report;
    };
    const Row rows[] = {
        {"a link to /dev/zero",
         [](const std::string& directory) {
             listedBeside(directory);
             std::filesystem::create_symlink("/dev/zero", directory + "/SITE1.CSV");
         },
         ""},
        {"a gigabyte of zero bytes after a day",
         [](const std::string& directory) {
             writeFile(directory + "/SITE1.CSV", kStationHeader + kDay);
             std::filesystem::resize_file(directory + "/SITE1.CSV", 1ull << 30);
         },
         kSite1ReportHead + kScreenDay},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SignalledRun run(row.prepare, true);
        // The key after the answers would end the handler's wait, were the stop not seen first.
        run.type("\r\rSITE1\rx");
        ASSERT_TRUE(run.readsPast(4 << 20)) << "the run did not read its weather file";
        run.signal(SIGTERM);
        EXPECT_EQ(run.exitWithoutReading(kStopBound), 143);
        EXPECT_EQ(run.report(), row.report);
    }
}

// The report is a first-in-first-out file whose reader never reads: once it is full, the run
// waits in a write, and the stop must end that wait and every later one.
TEST(Stops, AReportNobodyReadsIsStoppedAtOnce) {
    int reader = -1;
    int capacity = 0;
    std::string expected = kSite1ReportHead;
    SignalledRun run(
        [&](const std::string& directory) {
            const std::string fifo = directory + "/SITE1.SIN";
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
            reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            capacity = ::fcntl(reader, F_GETPIPE_SZ);
            ASSERT_GT(capacity, 0);
            const int days = capacity / 40;
            expected += repeated(kScreenDay, days);
            writeFile(directory + "/SITE1.CSV", kStationHeader + repeated(kDay, days));
        },
        true);
    ASSERT_GE(reader, 0);
    run.type("\r\rSITE1\r");
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    // Full: no room for another block of the report.
    while (unread(reader) + 512 <= capacity && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(unread(reader) + 512, capacity) << "the report was never full";
    run.signal(SIGTERM);
    EXPECT_EQ(run.exitWithoutReading(kStopBound), 143);

    // What the reader finds is the report as far as it went: the blocks the file took, whole.
    std::string got;
    char block[4096];
    for (ssize_t n; (n = ::read(reader, block, sizeof block)) > 0;) got.append(block, static_cast<std::size_t>(n));
    ::close(reader);
    EXPECT_EQ(got.size() % 512, 0u);
    EXPECT_GE(got.size() + 512, static_cast<std::size_t>(capacity));
    EXPECT_EQ(got, expected.substr(0, got.size()));
}

// A weather file that another program writes slowly: each day is on standard output while the
// run waits for the next.
TEST(Stops, ASlowWeatherFifoShowsEachDayAsItComes) {
    int writer = -1;
    SignalledRun run([&](const std::string& directory) {
        listedBeside(directory);
        const std::string fifo = directory + "/SITE1.CSV";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    });
    ASSERT_GE(writer, 0);
    auto put = [&](const std::string& bytes) {
        ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    put(kStationHeader + kDay);
    run.type("\r\rSITE1\r ");
    EXPECT_TRUE(run.shows(kScreenDay, kStopBound)) << visible(run.output);
    put("1/2/2000,2,50.2,30.1\r\n");
    EXPECT_TRUE(run.shows(" 1/2/2000,   2,", kStopBound)) << visible(run.output);
    EXPECT_EQ(run.output.find("Press any key"), std::string::npos);
    ::close(writer);
    EXPECT_EQ(run.finish(), 0);
    EXPECT_NE(run.output.find(" 1/2/2000,   2,  50.2,  30.1,  40.2,   0.0,  40.2\r\nPress any key to finish \r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace sinedd::testing
