#include "platform/terminal.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/keyboard.hpp"
#include "platform/renderer.hpp"
#include "platform/standard_output.hpp"

namespace sinedd::platform {

namespace {

// The terminal of the process and its modes. The signal handlers and the exit paths read it,
// so what they read is written before the flags that let them.
struct TerminalModes {
    // Where the modes are read and set, and where the screen is drawn (-1: nowhere).
    int modesFd = -1;
    int drawFd = -1;
    bool ownsDrawFd = false;
    bool takenOver = false;
    bool released = false;
    bool haveFound = false;
    termios found{};
    termios raw{};
    // Raw mode is set and not yet put back.
    volatile std::sig_atomic_t rawSet = 0;
    // Taken over and not yet released.
    volatile std::sig_atomic_t active = 0;
};
TerminalModes g_modes;

// The handlers this file installs, once for the process: they stay when the host is reset, as
// the process's dispositions do.
struct InstalledHandlers {
    bool installed = false;
};
InstalledHandlers g_handlers;

// Raw mode, derived from the modes found. Each change says why the run needs it; all other
// flags stay as found, so that restoring puts back exactly what was there.
termios rawModesFrom(const termios& found) {
    termios raw = found;
    // ECHO: the answer editor shows what is typed itself, where the screen rules put it.
    raw.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // ICANON: every key is wanted at once, not a line edited by the terminal driver.
    raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
    // ISIG: Ctrl-C, Ctrl-Z and Ctrl-\ are keys of the run, not signals.
    raw.c_lflag &= static_cast<tcflag_t>(~ISIG);
    // IEXTEN: Ctrl-V and Ctrl-O would otherwise be swallowed by the driver.
    raw.c_lflag &= static_cast<tcflag_t>(~IEXTEN);
    // ICRNL, INLCR, IGNCR: Enter must arrive as the carriage return it is.
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
    // IXON: Ctrl-S and Ctrl-Q are typed characters, not flow control.
    raw.c_iflag &= static_cast<tcflag_t>(~IXON);
    // ISTRIP: the eighth bit carries UTF-8.
    raw.c_iflag &= static_cast<tcflag_t>(~ISTRIP);
    // BRKINT: a break condition on the line must not become a signal either.
    raw.c_iflag &= static_cast<tcflag_t>(~BRKINT);
    // VMIN 1, VTIME 0: a read returns as soon as one byte is there.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Output processing (c_oflag) and the line settings (c_cflag) stay as found: the drawing
    // places every cell with absolute positions and never depends on how a line feed or a
    // tab is expanded, and plain lines on a terminal that cannot place a cursor end as the
    // terminal expects.
    return raw;
}

// Async-signal-safe: the terminal given back without a last frame. Used before a stop and on
// the ways out of the process that do not pass through releaseTerminal.
void putModesBack() {
    if (g_modes.drawFd >= 0) {
        char buffer[kEndOfDrawingRoom];
        const std::size_t length = endOfDrawing(buffer);
        markGivenBack();
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = ::write(g_modes.drawFd, buffer + done, length - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
    if (g_modes.rawSet != 0) {
        ::tcsetattr(g_modes.modesFd, TCSANOW, &g_modes.found);
        g_modes.rawSet = 0;
    }
}

void onResize(int) { noteResize(); }

void onFatalSignal(int number) {
    putModesBack();
    std::signal(number, SIG_DFL);
    std::raise(number);
}

void onExit() { putModesBack(); }

// An exception that nobody catches ends the process as a fault does. The library's own handler
// would say what was thrown on standard error, which carries nothing but the one line about a
// failed standard output.
void onTerminate() {
    putModesBack();
    std::abort();
}

void installHandlers() {
    if (g_handlers.installed) return;
    g_handlers.installed = true;
    struct sigaction resize {};
    resize.sa_handler = onResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &resize, nullptr);

    struct sigaction fatal {};
    fatal.sa_handler = onFatalSignal;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_RESETHAND;
    for (const int number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP}) {
        struct sigaction current {};
        ::sigaction(number, nullptr, &current);
        // A handler someone else installed (a sanitizer, a debugger's helper) stays.
        if (current.sa_handler == SIG_DFL) ::sigaction(number, &fatal, nullptr);
    }

    std::atexit(onExit);
}

// The bytes waiting on the terminal when raw mode was set came in under the modes before it.
// With ICRNL (and no IGNCR, which drops a carriage return before it could be turned), each
// Enter among them became a line feed.
void noteTypeAhead(const termios& before) {
    int waiting = 0;
    const bool enterWasLineFeed = (before.c_iflag & ICRNL) != 0 && (before.c_iflag & IGNCR) == 0;
    if (!enterWasLineFeed || ::ioctl(g_modes.modesFd, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
    keysTypedWithEnterAsLineFeed(static_cast<std::size_t>(waiting));
}

// A descriptor the program opens for itself stays off 0-2, even where a standard stream was
// left closed.
int aboveStandardStreams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

bool sameTerminal(int a, int b) {
    struct stat first {};
    struct stat second {};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
           first.st_rdev == second.st_rdev;
}

// Opened for writing, when it is standard input's terminal.
int openForWriting(const char* name) {
    const int fd = aboveStandardStreams(::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (fd < 0 || sameTerminal(fd, STDIN_FILENO)) return fd;
    ::close(fd);
    return -1;
}

// A descriptor for writing to standard input's terminal, which may have been opened for reading
// only: the controlling terminal when that is the same one; else standard input's own file
// opened again, through the process's table of descriptors (exact where a container's names
// of terminals mislead) or by its name (a process with no controlling terminal has one all the
// same); else standard input itself when it was opened for writing too. -1 when none is to be
// had.
int openInputTerminalForWriting(bool& owned) {
    owned = true;
    int fd = openForWriting("/dev/tty");
#if defined(__linux__) && !defined(SINEDD_POSIX_HOST)
    if (fd < 0) fd = openForWriting("/proc/self/fd/0");
#endif
    char name[256];
    if (fd < 0 && ::ttyname_r(STDIN_FILENO, name, sizeof name) == 0) fd = openForWriting(name);
    if (fd >= 0) return fd;
    owned = false;
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) return STDIN_FILENO;
    return -1;
}

}  // namespace

bool terminalPlacesCursor() {
    const char* name = std::getenv("TERM");
    return name == nullptr || std::strcmp(name, "dumb") != 0;
}

void chooseTerminal(bool inputIsTerminal, bool outputIsTerminal, bool placesCursor) {
    forgetTerminal();
    std::set_terminate(onTerminate);
    if (outputIsTerminal && placesCursor) {
        g_modes.modesFd = STDOUT_FILENO;
        g_modes.drawFd = STDOUT_FILENO;
        return;
    }
    // Standard input's terminal gives the keys: its modes are set through standard input
    // itself, which needs no right to write.
    if (!inputIsTerminal) return;
    g_modes.modesFd = STDIN_FILENO;
    if (placesCursor) g_modes.drawFd = openInputTerminalForWriting(g_modes.ownsDrawFd);
}

void forgetTerminal() {
    if (g_modes.rawSet != 0) ::tcsetattr(g_modes.modesFd, TCSANOW, &g_modes.found);
    g_modes.rawSet = 0;
    g_modes.active = 0;
    if (g_modes.ownsDrawFd) ::close(g_modes.drawFd);
    g_modes = TerminalModes{};
    resetRenderer();
}

void takeOverTerminal(ConsoleScreen& screen) {
    if (g_modes.modesFd < 0 || g_modes.takenOver) return;
    g_modes.takenOver = true;
    if (g_modes.drawFd >= 0) startRenderer(g_modes.drawFd, screen);
    if (::tcgetattr(g_modes.modesFd, &g_modes.found) == 0) {
        g_modes.haveFound = true;
        g_modes.raw = rawModesFrom(g_modes.found);
        installHandlers();
        // TCSANOW, not TCSAFLUSH: keys typed before the program started are kept.
        if (::tcsetattr(g_modes.modesFd, TCSANOW, &g_modes.raw) == 0) {
            g_modes.rawSet = 1;
            noteTypeAhead(g_modes.found);
        }
    } else if (g_modes.drawFd >= 0) {
        installHandlers();
    }
    g_modes.active = 1;
}

void refreshTerminal() {
    flushStandardOutput();
    if (g_modes.active == 0) return;
    drawFrame();
}

void refreshTerminalIfDue() {
    if (g_modes.active == 0) return;
    drawFrameIfDue();
}

void releaseTerminal() {
    if (!g_modes.takenOver || g_modes.released) return;
    if (rendererDraws()) {
        drawFrame();
        char buffer[kEndOfDrawingRoom];
        const std::size_t length = endOfDrawing(buffer);
        writeAllBytes(g_modes.drawFd, std::string_view(buffer, length));
        markGivenBack();
    }
    if (g_modes.rawSet != 0) {
        ::tcsetattr(g_modes.modesFd, TCSANOW, &g_modes.found);
        g_modes.rawSet = 0;
    }
    g_modes.active = 0;
    g_modes.released = true;
}

void suspendTerminal() {
    if (g_modes.active == 0) return;
    putModesBack();
    noteRedrawAll();
}

void resumeTerminal() {
    if (g_modes.active == 0 || !g_modes.haveFound) return;
    // Whatever the modes are now: a stop that could not be caught gave the shell the terminal
    // in raw mode, and it may have set any modes of its own since (stty sane, its own editing).
    termios now{};
    const bool known = ::tcgetattr(g_modes.modesFd, &now) == 0;
    if (::tcsetattr(g_modes.modesFd, TCSANOW, &g_modes.raw) == 0) {
        g_modes.rawSet = 1;
        if (known) noteTypeAhead(now);
    }
    noteRedrawAll();
}

}  // namespace sinedd::platform
