// Signals sent to a run whose standard streams are pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "support/process.hpp"

namespace sinedd::testing {
namespace {

using namespace std::chrono_literals;

const std::string kStation = "Station 7,45.5,-120.25,350,2000,1,2,3\r\nCalDate,DOY,Tmax,Tmin\r\n";
const std::string kDay = "1/1/2000,1,50.2,30.1\r\n";
const std::string kScreenDay = " 1/1/2000,   1,  50.2,  30.1,  40.2,   0.0,  40.2\r\n";
const std::string kReportHead =
    " SITE1,  45.5, -120.25,  350,  2000\r\n  CalDate, DOY,    Tx,    Tn,   DDL,   DDu,    DD\r\n";
constexpr auto kDeadline = 60s;

std::size_t countOf(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
    return count;
}

// One run of the program in a directory of its own, its streams pipes held by the test.
class SignalledRun {
public:
    explicit SignalledRun(const std::string& weatherFile) : directory_(makeTempDirectory()) {
        writeFile(directory_ + "/SITE1.CSV", weatherFile);
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            // A process group of its own, as a shell gives a job: it can be stopped.
            ::setpgid(0, 0);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            if (::chdir(directory_.c_str()) != 0) ::_exit(126);
            ::signal(SIGPIPE, SIG_DFL);
            ::execl(SINEDD_BINARY, SINEDD_BINARY, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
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
    bool readUntil(const std::function<bool(const std::string&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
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
    bool shows(const std::string& text) {
        return readUntil([&](const std::string& out) { return out.find(text) != std::string::npos; });
    }

    // Reads standard output to its end and gives the exit code (1000 + n when killed by signal n).
    int finish() {
        if (output_ >= 0) readUntil([](const std::string&) { return false; });
        return exitWithoutReading();
    }
    // Waits for the end of the process without reading its output (-1 when it does not end).
    int exitWithoutReading() {
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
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
    std::string weather = kStation;
    constexpr std::size_t kDays = 50000;
    for (std::size_t i = 0; i < kDays; ++i) weather += kDay;
    for (const bool readerReadsOn : {true, false}) {
        SCOPED_TRACE(readerReadsOn ? "the reader reads on" : "the reader never reads again");
        SignalledRun run(weather);
        run.type("\r\rSITE1\r");
        ASSERT_TRUE(run.readUntil([](const std::string& out) { return countOf(out, kScreenDay) >= 100; }));
        std::this_thread::sleep_for(200ms);
        run.signal(SIGTERM);
        ASSERT_EQ(readerReadsOn ? run.finish() : run.exitWithoutReading(), 143);

        const std::string report = run.report();
        ASSERT_EQ(report.compare(0, kReportHead.size(), kReportHead), 0);
        const std::string days = report.substr(kReportHead.size());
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
    struct Row {
        int number;
        const char* typed;
        const char* waitsAfter;
        std::string report;
    };
    const Row rows[] = {
        {SIGHUP, "", "Lower Threshold Temperature ", ""},
        {SIGTERM, "1", "Lower Threshold Temperature ", ""},
        {SIGQUIT, "\r\rSITE1\r", "Press any key to finish \r\n", kReportHead + kScreenDay},
    };
    for (const Row& row : rows) {
        SignalledRun run(kStation + kDay);
        run.type(row.typed);
        ASSERT_TRUE(run.shows(row.waitsAfter)) << run.output;
        std::this_thread::sleep_for(50ms);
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
    SignalledRun run(kStation + kDay);
    ASSERT_TRUE(run.shows("Lower Threshold Temperature "));
    run.signal(SIGINT);
    std::this_thread::sleep_for(50ms);
    run.type("\r\rSITE1\r ");
    EXPECT_EQ(run.finish(), 0);
    EXPECT_NE(run.output.find(kScreenDay + "Press any key to finish \r\n"), std::string::npos) << run.output;
}

TEST(Signals, ASuspendedRunGoesOnWhenContinued) {
    SignalledRun run(kStation + kDay);
    ASSERT_TRUE(run.shows("Lower Threshold Temperature "));
    run.signal(SIGTSTP);
    ASSERT_TRUE(run.stopped());
    run.signal(SIGCONT);
    run.type("\r\rSITE1\r ");
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(run.report(), kReportHead + kScreenDay);
}

TEST(Signals, AClosedStandardOutputEndsTheRunWith141) {
    SignalledRun run(kStation + kDay);
    ASSERT_TRUE(run.shows("Lower Threshold Temperature "));
    run.closeOutput();
    run.type("\r\rSITE1\r ");
    EXPECT_EQ(run.finish(), 141) << "not killed by SIGPIPE, and no other end";
}

}  // namespace
}  // namespace sinedd::testing
