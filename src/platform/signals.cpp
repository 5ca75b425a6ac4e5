#include "platform/signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "core/run_end.hpp"
#include "platform/terminal.hpp"

namespace sinedd::platform {

namespace {

// Set by every handler, so that a safe point with nothing to do costs one load.
volatile sig_atomic_t g_arrived = 0;
volatile sig_atomic_t g_stopSignal = 0;
volatile sig_atomic_t g_suspendRequested = 0;
volatile sig_atomic_t g_continued = 0;
bool g_stopDelivered = false;
int g_wake[2] = {-1, -1};

void wake() {
    g_arrived = 1;
    if (g_wake[1] < 0) return;
    const int saved = errno;
    const char byte = 0;
    // A full pipe already wakes the reader; nothing is lost by a failed write.
    [[maybe_unused]] const ssize_t ignored = ::write(g_wake[1], &byte, 1);
    errno = saved;
}

extern "C" void onTermination(int number) {
    if (g_stopSignal == 0) g_stopSignal = number;
    wake();
}

extern "C" void onSuspend(int) {
    g_suspendRequested = 1;
    wake();
}

extern "C" void onContinue(int) {
    g_continued = 1;
    wake();
}

// Termination and suspension interrupt a write blocked on a reader that does not read, so
// that it can give way (see standard output); everything else is restarted.
void setDisposition(int number, void (*handler)(int), bool interrupting = false) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int masked : {SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT}) sigaddset(&action.sa_mask, masked);
    // Restarted calls keep file and terminal writes whole; waits use the wake descriptor.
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

}  // namespace

void installSignalHandlers() {
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_wake[0] = g_wake[1] = -1;
    }
    setDisposition(SIGINT, SIG_IGN);
    setDisposition(SIGPIPE, SIG_IGN);
    setDisposition(SIGXFSZ, SIG_IGN);
    for (int number : {SIGTERM, SIGHUP, SIGQUIT}) {
        // Started ignoring it (nohup, a background job of a shell without job control): it
        // stays ignored.
        struct sigaction found {};
        ::sigaction(number, nullptr, &found);
        if (found.sa_handler != SIG_IGN) setDisposition(number, onTermination, true);
    }
    setDisposition(SIGTSTP, onSuspend, true);
    setDisposition(SIGCONT, onContinue);
    // A parent may have started us with some of them blocked.
    sigset_t handled;
    sigemptyset(&handled);
    for (int number : {SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT}) sigaddset(&handled, number);
    ::sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

void pollSignals() {
    if (g_arrived == 0) return;
    g_arrived = 0;
    drainWake();
    if (g_stopSignal != 0 && !g_stopDelivered) {
        g_stopDelivered = true;
        throw StopRequest{128 + g_stopSignal};
    }
    if (g_suspendRequested != 0) {
        g_suspendRequested = 0;
        suspendTerminal();
        stopProcess();
        g_continued = 0;
        resumeTerminal();
    }
    if (g_continued != 0) {
        // Stopped from outside (SIGSTOP): the shell may have changed the terminal meanwhile.
        g_continued = 0;
        resumeTerminal();
    }
}

bool runIsStopping() { return g_stopDelivered; }

int signalWakeDescriptor() { return g_wake[0]; }

}  // namespace sinedd::platform
