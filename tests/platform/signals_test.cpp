#include "platform/signals.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/run_end.hpp"

namespace sinedd::platform {
namespace {

// Every test runs in a child process of its own: the dispositions and notes of signals are the
// process's.
template <class Body>
int inChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A group of its own, which a stop signal may stop (an orphaned group ignores them).
        ::setpgid(0, 0);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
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
// terminal) and the three the run ignores.
std::vector<int> endingSignals() {
    std::vector<int> numbers = {SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR,  SIGSTKFLT};
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
    return numbers;
}

TEST(Signals, TerminationSignalsStopTheRunOnceAtASafePoint) {
    for (int number : endingSignals()) {
        const int result = inChild([number] {
            installSignalHandlers();
            if (stopCode() != 0) return 1;
            ::raise(number);
            if (!wakeIsReadable()) return 2;
            const int code = stopCode();
            if (wakeIsReadable()) return 3;
            if (stopCode() != 0) return 4;
            return code;
        });
        EXPECT_EQ(result, 128 + number) << "signal " << number;
    }
}

TEST(Signals, InterruptBrokenPipeAndFileSizeAreIgnored) {
    const int result = inChild([] {
        installSignalHandlers();
        for (int number : {SIGINT, SIGPIPE, SIGXFSZ}) ::raise(number);
        return stopCode();
    });
    EXPECT_EQ(result, 0);
}

TEST(Signals, ATerminationSignalIgnoredAtStartStaysIgnored) {
    for (int number : {SIGHUP, SIGUSR1, SIGALRM}) {
        const int result = inChild([number] {
            ::signal(number, SIG_IGN);
            installSignalHandlers();
            ::raise(number);
            const int ignored = stopCode();
            ::raise(SIGTERM);
            return ignored == 0 ? stopCode() : 1;
        });
        EXPECT_EQ(result, 143) << "signal " << number << ": ignored as at start (nohup); the others still stop";
    }
}

// A blocking read or write that a termination signal interrupts returns at once (no restart),
// so the run can act on the stop there.
TEST(Signals, TerminationInterruptsAWaitingSystemCall) {
    const int result = inChild([] {
        installSignalHandlers();
        int ends[2];
        if (::pipe(ends) != 0) return 1;
        ::ualarm(50000, 0);
        char byte;
        const ssize_t n = ::read(ends[0], &byte, 1);
        if (n != -1 || errno != EINTR || !stopRequested() || runIsStopping()) return 2;
        return stopCode();
    });
    EXPECT_EQ(result, 128 + SIGALRM);
}

TEST(Signals, SuspendStopsTheProcessUntilContinued) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        installSignalHandlers();
        ::raise(SIGTSTP);
        pollSignals();
        // Suspended again later: the handler is back.
        ::raise(SIGTSTP);
        pollSignals();
        ::_exit(stopCode() == 0 ? 7 : 8);
    }
    for (int round = 0; round < 2; ++round) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << "round " << round;
        EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
        ::kill(pid, SIGCONT);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
}  // namespace sinedd::platform
