#include "platform/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/run_end.hpp"
#include "platform/terminal.hpp"

namespace sinedd::platform {

namespace {

// How long the end of a stopped run waits for a reader to take more of what is left for it.
constexpr int kStopGraceMs = 500;

// What the handlers have noted and the run has not acted on yet. `arrived` is set by every
// handler, so that a safe point with nothing to do costs one load.
struct PendingSignals {
    volatile sig_atomic_t arrived = 0;
    volatile sig_atomic_t stopSignal = 0;
    volatile sig_atomic_t suspendRequested = 0;
    volatile sig_atomic_t continued = 0;
    bool stopDelivered = false;   // the stop has been thrown, once
};
PendingSignals g_pending;
// The stop noted for a program that acts on it itself, read by any of its threads.
std::atomic<int> g_notedStop{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");
// The pipe that wakes a blocking wait when a signal arrives; it lives as long as the process.
int g_wake[2] = {-1, -1};

void wake() {
    g_pending.arrived = 1;
    if (g_wake[1] < 0) return;
    const int saved = errno;
    const char byte = 0;
    // A full pipe already wakes the reader; nothing is lost by a failed write.
    [[maybe_unused]] const ssize_t ignored = ::write(g_wake[1], &byte, 1);
    errno = saved;
}

extern "C" void onTermination(int number) {
    if (g_pending.stopSignal == 0) g_pending.stopSignal = number;
    wake();
}

extern "C" void onNotedStop(int number) {
    int none = 0;
    g_notedStop.compare_exchange_strong(none, number);
}

extern "C" void onSuspend(int) {
    g_pending.suspendRequested = 1;
    wake();
}

extern "C" void onContinue(int) {
    g_pending.continued = 1;
    wake();
}

// The signals whose default action ends the process and that are no fault of the process
// itself: the run ends by its own end sequence instead. SIGINT and SIGPIPE are left out (ignored)
// and so is SIGXFSZ (a failed write reports itself).
std::vector<int> terminationSignals() {
    std::vector<int> numbers = {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
    // Those not every system has.
#ifdef SIGPOLL
    numbers.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
    numbers.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    numbers.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
#endif
    return numbers;
}

// Every signal with a handler here: none of them interrupts the handler of another.
sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : terminationSignals()) sigaddset(&set, number);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    return set;
}

// Termination and suspension interrupt a system call that waits (a read of a first-in-first-out
// file, a write to a reader that does not read), so that the run can act on them there;
// continuation restarts it. Waits for keys and input use the wake descriptor either way.
void setDisposition(int number, void (*handler)(int), bool interrupting = false) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = handledSignals();
    action.sa_flags = handler == SIG_IGN || handler == SIG_DFL || interrupting ? 0 : SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

void drainWake() {
    if (g_wake[0] < 0) return;
    char bytes[64];
    while (::read(g_wake[0], bytes, sizeof bytes) > 0) {
    }
}

// Stops the process as SIGTSTP would have, and returns when it is continued.
void stopProcess() {
    setDisposition(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);
    setDisposition(SIGTSTP, onSuspend, true);
}

// The wake pipe stays off descriptors 0-2, even where a standard stream could not be held open:
// standard input would otherwise read the pipe.
int aboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// A pipe whose ends are closed at an exec and never block: pipe2 where there is one, else the
// flags set one by one, which the one thread that makes it may do.
int wakePipe(int (&ends)[2]) {
#if defined(__linux__) && !defined(SINEDD_POSIX_HOST)
    return ::pipe2(ends, O_CLOEXEC | O_NONBLOCK);
#else
    if (::pipe(ends) != 0) return -1;
    for (const int fd : ends) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            ends[0] = ends[1] = -1;
            return -1;
        }
    }
    return 0;
#endif
}

}  // namespace

void installSignalHandlers() {
    if (g_wake[0] < 0 && wakePipe(g_wake) == 0) {
        g_wake[0] = aboveStandardStreams(g_wake[0]);
        g_wake[1] = aboveStandardStreams(g_wake[1]);
    }
    if (g_wake[0] < 0 || g_wake[1] < 0) {
        if (g_wake[0] >= 0) ::close(g_wake[0]);
        if (g_wake[1] >= 0) ::close(g_wake[1]);
        g_wake[0] = g_wake[1] = -1;
    }
    setDisposition(SIGINT, SIG_IGN);
    setDisposition(SIGPIPE, SIG_IGN);
    setDisposition(SIGXFSZ, SIG_IGN);
    for (int number : terminationSignals()) {
        // Started ignoring it (nohup, a background job of a shell without job control): it
        // stays ignored.
        struct sigaction found {};
        ::sigaction(number, nullptr, &found);
        if (found.sa_handler != SIG_IGN) setDisposition(number, onTermination, true);
    }
    setDisposition(SIGTSTP, onSuspend, true);
    setDisposition(SIGCONT, onContinue);
    // A parent may have started us with some of them blocked.
    const sigset_t handled = handledSignals();
    ::sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

void pollSignals() {
    if (g_pending.arrived == 0) return;
    g_pending.arrived = 0;
    drainWake();
    if (g_pending.stopSignal != 0 && !g_pending.stopDelivered) {
        g_pending.stopDelivered = true;
        throw StopRequest{128 + g_pending.stopSignal};
    }
    if (g_pending.suspendRequested != 0) {
        g_pending.suspendRequested = 0;
        suspendTerminal();
        stopProcess();
        g_pending.continued = 0;
        resumeTerminal();
    }
    if (g_pending.continued != 0) {
        // Stopped from outside (SIGSTOP, SIGTTIN, SIGTTOU), with no chance to give the terminal
        // back first: the shell may have changed its modes and its screen meanwhile.
        g_pending.continued = 0;
        resumeTerminal();
    }
}

bool stopRequested() { return g_pending.stopSignal != 0 || g_notedStop.load() != 0; }

void noteStopSignals(const int* numbers, int count) {
    sigset_t all;
    sigemptyset(&all);
    for (int i = 0; i < count; ++i) sigaddset(&all, numbers[i]);
    for (int i = 0; i < count; ++i) {
        struct sigaction found {};
        ::sigaction(numbers[i], nullptr, &found);
        if (found.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onNotedStop;
        action.sa_mask = all;
        // No SA_RESTART: the call a thread waits in returns, for it to look at the stop.
        action.sa_flags = 0;
        ::sigaction(numbers[i], &action, nullptr);
    }
    ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
}

int notedStopSignal() { return g_notedStop.load(); }

void interruptThread(unsigned long thread) {
    const int number = g_notedStop.load();
    if (number != 0) ::pthread_kill(static_cast<pthread_t>(thread), number);
}

void endAsSignalled(int number) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(number, &plain, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, number);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(number);
    // A signal whose default is no end (it cannot be one of those noted): end all the same.
    std::_Exit(128 + number);
}

void forgetNotedStop() { g_notedStop.store(0); }

bool writableWhileStopping(int fd) {
    pollfd ready{fd, POLLOUT, 0};
    return ::poll(&ready, 1, kStopGraceMs) == 1;
}

bool runIsStopping() { return g_pending.stopDelivered; }

void resetPendingSignals() {
    g_pending.arrived = 0;
    g_pending.stopSignal = 0;
    g_pending.suspendRequested = 0;
    g_pending.continued = 0;
    g_pending.stopDelivered = false;
}

int signalWakeDescriptor() { return g_wake[0]; }

void waitUntilReadable(int fd) {
    for (int timeoutMs = 0;; timeoutMs = -1) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
        const int count = fds[1].fd >= 0 ? 2 : 1;
        if (timeoutMs < 0) refreshTerminal();
        const int ready = ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
        pollSignals();
        if (ready > 0 && fds[0].revents != 0) return;
        if (ready < 0 && errno != EINTR) return;
    }
}

}  // namespace sinedd::platform
