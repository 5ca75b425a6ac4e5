#include "platform/signals.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "core/run_end.hpp"
#include "support/emulation.hpp"
#include "support/child.hpp"

namespace sinedd::platform {
namespace {

// Every test runs in a child process of its own: the dispositions and notes of signals are the
// process's. A group of its own, which a stop signal may stop (an orphaned group ignores them).
void inOwnGroup(const std::function<void()>& body) {
    ::setpgid(0, 0);
    body();
}

testing::ChildEnd inChild(const std::function<void()>& body) {
    return testing::inChild([&] { inOwnGroup(body); });
}

// The exit code of a stop noticed at a safe point, or 0.
int stopCode() {
    try {
        pollSignals();
    } catch (const StopRequest& stop) {
        return stop.exitCode;
    }
    return 0;
}

bool wakeIsReadable() {
    pollfd fd{signalWakeDescriptor(), POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1;
}

// Every signal whose default action ends the process, faults apart (those belong to the
// terminal) and the three the run ignores; the last two real-time ones, which qemu-user keeps for
// its own use, have a test of their own.
std::vector<int> endingSignals() {
    std::vector<int> numbers = {SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR,  SIGSTKFLT};
    for (int number = SIGRTMIN; number <= SIGRTMAX - 2; ++number) numbers.push_back(number);
    return numbers;
}

void expectStopsOnceAtASafePoint(int number) {
    EXPECT_PASSED(inChild([number] {
        installSignalHandlers();
        EXPECT_EQ(stopCode(), 0) << "a stop before the signal";
        ::raise(number);
        EXPECT_TRUE(wakeIsReadable()) << "the signal did not wake the waits";
        EXPECT_EQ(stopCode(), 128 + number);
        EXPECT_FALSE(wakeIsReadable()) << "still awake once the stop was taken";
        EXPECT_EQ(stopCode(), 0) << "a second stop for one signal";
    })) << "signal " << number;
}

TEST(Signals, TerminationSignalsStopTheRunOnceAtASafePoint) {
    for (int number : endingSignals()) expectStopsOnceAtASafePoint(number);
}

TEST(Signals, TheLastRealTimeSignalsStopTheRunToo) {
    SKIP_UNDER_EMULATION("the emulator keeps the last two real-time signals for itself");
    for (int number = SIGRTMAX - 1; number <= SIGRTMAX; ++number) expectStopsOnceAtASafePoint(number);
}

TEST(Signals, InterruptBrokenPipeAndFileSizeAreIgnored) {
    EXPECT_PASSED(inChild([] {
        installSignalHandlers();
        for (int number : {SIGINT, SIGPIPE, SIGXFSZ}) ::raise(number);
        EXPECT_EQ(stopCode(), 0);
    }));
}

TEST(Signals, ATerminationSignalIgnoredAtStartStaysIgnored) {
    for (int number : {SIGHUP, SIGUSR1, SIGALRM}) {
        EXPECT_PASSED(inChild([number] {
            ::signal(number, SIG_IGN);
            installSignalHandlers();
            ::raise(number);
            EXPECT_EQ(stopCode(), 0) << "not ignored as at start (nohup)";
            ::raise(SIGTERM);
            EXPECT_EQ(stopCode(), 143) << "the others still stop";
        })) << "signal " << number;
    }
}

// A blocking read or write that a termination signal interrupts returns at once (no restart),
// so the run can act on the stop there.
TEST(Signals, TerminationInterruptsAWaitingSystemCall) {
    EXPECT_PASSED(inChild([] {
        installSignalHandlers();
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ::ualarm(50000, 0);
        char byte;
        const ssize_t n = ::read(ends[0], &byte, 1);
        const int error = errno;
        EXPECT_EQ(n, -1);
        EXPECT_EQ(error, EINTR) << std::strerror(error);
        EXPECT_TRUE(stopRequested());
        EXPECT_FALSE(runIsStopping());
        EXPECT_EQ(stopCode(), 128 + SIGALRM);
    }));
}

TEST(Signals, SuspendStopsTheProcessUntilContinued) {
    testing::Child child([] {
        inOwnGroup([] {
            installSignalHandlers();
            ::raise(SIGTSTP);
            pollSignals();
            // Suspended again later: the handler is back.
            ::raise(SIGTSTP);
            pollSignals();
            EXPECT_EQ(stopCode(), 0) << "a suspension is no stop";
        });
    });
    int stops = 0;
    for (std::optional<int> signal; stops < 2 && (signal = child.stopped()); ++stops) {
        EXPECT_EQ(*signal, SIGTSTP) << "stop " << stops;
        ::kill(child.pid(), SIGCONT);
    }
    EXPECT_EQ(stops, 2) << "times the child was stopped";
    EXPECT_PASSED(child.wait());
}

}  // namespace
}  // namespace sinedd::platform
