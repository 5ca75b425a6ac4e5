/*
 * Runs a program on a pseudo-terminal and feeds what arrives on the master side into a libvterm
 * emulator, whose grid the tests compare with expected screens. The Session constructor opens the
 * pty, sets up the emulator and forks the program; its output is then read only inside pump, which
 * the waiting and settling calls drive. Emulator callbacks run within pump and update the
 * session's cursor, title and bell fields, so the grid and those fields are as recent as the last
 * wait. Keys go the other way, through the master. The free functions at the end compare screens
 * and terminal modes and build expected text.
 */
#include "pty/pty_harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/process.hpp"

namespace sinedd::pty {

// Receives libvterm's callbacks, with the Session itself as the user pointer. Session cannot be
// copied, so the pointer registered in the constructor stays valid until the destructor frees the
// emulator.
struct SessionCallbacks {
    static int bell(void* user) {
        ++static_cast<Session*>(user)->bells_;
        return 1;
    }
    static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
        auto* session = static_cast<Session*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) session->cursorVisible_ = value->boolean != 0;
        if (prop == VTERM_PROP_CURSORSHAPE) session->cursorShape_ = value->number;
        if (prop == VTERM_PROP_CURSORBLINK) session->cursorBlinking_ = value->boolean != 0;
        if (prop == VTERM_PROP_TITLE || prop == VTERM_PROP_ICONNAME) {
#if VTERM_VERSION_MAJOR == 0 && VTERM_VERSION_MINOR < 2
            // Before libvterm 0.2 the title is a NUL-terminated string; from 0.2 on it comes as a
            // pointer with a length, so the length must be used.
            session->titles_.emplace_back(value->string != nullptr ? value->string : "");
#else
            session->titles_.emplace_back(value->string.str, value->string.len);
#endif
        }
        // Counts switches in either direction and of both kinds together: entering and leaving the
        // alternate screen adds two.
        if (prop == VTERM_PROP_REVERSE || prop == VTERM_PROP_ALTSCREEN) ++session->screenModeChanges_;
        // Returning 1 accepts the change; on 0 libvterm would not store the new value of the
        // property.
        return 1;
    }
    // The emulator's answers to queries go back to the program as a terminal's would.
    static void output(const char* bytes, std::size_t length, void* user) {
        writeAll(static_cast<Session*>(user)->master_, std::string_view(bytes, length));
    }
    // False when the descriptor takes no more.
    static bool writeAll(int fd, std::string_view bytes) {
        // write may take only part of the bytes, so the loop goes on from `done` until all are
        // written.
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
};

namespace {

// The initialiser goes by position, so the two handlers must stay in the fourth and fifth places.
// The emulator keeps a pointer to this table, which therefore has static lifetime.
const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, &SessionCallbacks::setTermProp, &SessionCallbacks::bell, nullptr, nullptr, nullptr,
};

// Encodes one code point in one to four bytes, chosen by its size. U+00E9 takes the second branch:
// 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
std::string toUtf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

int colourIndex(const VTermColor& colour, bool foreground) {
    // Tested first because a default colour also carries an ordinary colour type and would
    // otherwise be reported as an index or as RGB.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return -2;
}

// Matches one row against its expected text with the placeholders.
bool rowMatches(std::string_view actual, std::string_view expected) {
    // `a` and `e` advance separately, since a placeholder and the text it stands for differ in
    // length. With actual "n=42 ok" and expected "n=@@DIGITS@@ ok", the placeholder moves `a` from
    // 2 to 4 and `e` from 2 to 12, and " ok" is then compared character by character.
    std::size_t a = 0;
    std::size_t e = 0;
    while (e < expected.size()) {
        // Succeeds at once, even if nothing is left of the actual row; expected text after this
        // placeholder is not looked at.
        if (expected.substr(e, 7) == "@@ANY@@") return true;
        if (expected.substr(e, 10) == "@@DIGITS@@") {
            const std::size_t start = a;
            while (a < actual.size() && actual[a] >= '0' && actual[a] <= '9') ++a;
            if (a == start) return false;
            e += 10;
            continue;
        }
        if (a >= actual.size() || actual[a] != expected[e]) return false;
        ++a;
        ++e;
    }
    return a == actual.size();
}

std::string trimRight(std::string text) {
    // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

namespace {

// In the child that leads the session: from here on the program is a job as a shell with job
// control starts it, in a process group of its own that has the terminal, while the session
// leader waits for it and ends as it ends. A stop signal then stops it, as at a shell.
void startJob(int terminal) {
    const pid_t job = ::fork();
    if (job < 0) ::_exit(125);
    // Both sides set the group and hand it the terminal, so that neither waits for the other.
    ::setpgid(job == 0 ? 0 : job, job == 0 ? 0 : job);
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(terminal, job == 0 ? ::getpid() : job);
    ::signal(SIGTTOU, SIG_DFL);
    // Only the job returns, to go on to the exec in the constructor. The leader stays below and
    // never returns from this function.
    if (job == 0) return;
    // Without WUNTRACED, waitpid does not report a job that merely stops, so the leader keeps
    // waiting until it ends. A job killed by signal 15 makes the leader exit with 143, which the
    // session records as an exit code, not as a signal.
    int status = 0;
    while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

}  // namespace

// The sizes are read from options_, not from the parameter, which has been moved from by then;
// this relies on options_ being declared before rows_ and columns_.
Session::Session(SessionOptions options) : options_(std::move(options)), rows_(options_.rows), columns_(options_.columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows_);
    size.ws_col = static_cast<unsigned short>(columns_);
    // The size is given at opening, so the program finds it right from its start. Both descriptors
    // are then marked close-on-exec; the copies dup2 makes in the child lack that mark and survive
    // the exec.
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::tcgetattr(slave_, &modesBefore_);
    // Comes after the modes are saved and before the fork, so the bytes are already queued in the
    // terminal when the program first reads.
    if (!options_.typedBeforeStart.empty()) type(options_.typedBeforeStart);

    vterm_ = vterm_new(rows_, columns_);
    vterm_set_utf8(vterm_, 1);
    vterm_output_set_callback(vterm_, &SessionCallbacks::output, this);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    // The callbacks are registered before the reset, so that cursor properties set by the reset
    // reach the session's fields too.
    vterm_screen_reset(screen_, 1);

    scratch_ = testing::makeTempDirectory();
    const std::string inputPath = scratch_ + "/stdin";
    const std::string outputPath = scratch_ + "/stdout";
    testing::writeFile(inputPath, options_.input);

    // This list is the program's whole environment: execle passes it in place of the test's own,
    // which keeps runs independent of the caller's settings.
    std::vector<std::string> environment = {"TERM=" + options_.term, "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
    // The sanitizers' settings reach a program built with them.
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    }
    // The slave side opened again as a file of its own, by the process's table of descriptors.
    const std::string slavePath = "/proc/self/fd/" + std::to_string(slave_);
    // These pointers refer into the strings of `environment`, so that vector must not change
    // between here and the exec.
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The child leaves this block only by the exec or by _exit, so it never runs the test's own
    // cleanup. Its failure codes are 125 when the job's fork fails, 126 when the directory cannot
    // be entered and 127 when the exec fails.
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
        ::setsid();
        // Only a session leader can take a controlling terminal, hence after setsid; startJob
        // comes next because handing over the foreground needs that terminal.
        if (options_.controllingTerminal) ::ioctl(slave_, TIOCSCTTY, 0);
        // From here on the program is a grandchild, and child_ in the test is the leader that
        // waits for it.
        if (options_.asJob) startJob(slave_);
        int input = slave_;
        int output = slave_;
        // Opened to be closed at the exec: the program has only the three descriptors it is given.
        if (options_.inputReadOnly) input = ::open(slavePath.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        // Assigned after the read-only case, so the file wins when both options are set.
        if (options_.attach == Attach::OutputOnly) input = ::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (options_.attach == Attach::InputOnly) {
            // Standard error goes to this file as well, since both descriptors are copied from
            // `output`.
            output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
        ::dup2(input, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        if (::chdir(options_.directory.c_str()) != 0) ::_exit(126);
        ::signal(SIGPIPE, SIG_DFL);
        // A test that ends the program by a fault signal leaves no core file behind.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        // execle does not search PATH, and the chdir has already happened, so a relative program
        // path is resolved from options_.directory.
        const std::string program = options_.program.empty() ? std::string(SINEDD_BINARY) : options_.program;
        ::execle(program.c_str(), program.c_str(), static_cast<char*>(nullptr), envp.data());
        ::_exit(127);
    }
}

Session::~Session() {
    // Once the child has been reaped its pid may belong to another process, so it is signalled
    // only while exited_ is false. The blocking reap after the kill leaves no zombie.
    if (child_ > 0 && !exited_) {
        ::kill(child_, SIGKILL);
        reap(true);
    }
    vterm_free(vterm_);
    ::close(master_);
    ::close(slave_);
    testing::removeTree(scratch_);
}

// Collects the child's status at most once. Without `wait`, waitpid gives 0 for a child still
// running, and nothing is recorded. After a normal exit exitSignal_ stays 0; after a signal
// exitCode_ stays -1.
void Session::reap(bool wait) {
    if (exited_ || child_ <= 0) return;
    int status = 0;
    const pid_t done = ::waitpid(child_, &status, wait ? 0 : WNOHANG);
    if (done != child_) return;
    exited_ = true;
    if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) exitSignal_ = WTERMSIG(status);
}

// Reads at most one chunk and returns false when none came within the timeout. Because the test
// holds the slave side open, the end of the program does not hang up the master: it shows as
// silence here, and only reap tells that the program is gone.
bool Session::pump(std::chrono::milliseconds timeout) {
    pollfd ready{master_, POLLIN, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(timeout.count()));
    if (n <= 0 || (ready.revents & POLLIN) == 0) return false;
    char buffer[65536];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    // The raw bytes are kept besides the emulated grid; they include what the terminal driver
    // echoes.
    output_.append(buffer, static_cast<std::size_t>(got));
    // Runs the callbacks before it returns, so an answer to a terminal query is written back to
    // the master during this call.
    vterm_input_write(vterm_, buffer, static_cast<std::size_t>(got));
    return true;
}

void Session::type(std::string_view key) {
    if (!SessionCallbacks::writeAll(master_, key)) throw std::runtime_error("writing to the pty failed");
}

void Session::typeEach(const std::vector<std::string_view>& keys) {
    for (const std::string_view key : keys) {
        type(key);
        settle(std::chrono::milliseconds{100}, std::chrono::milliseconds{5'000});
    }
}

// Splits by byte, so a multi-byte UTF-8 character is sent in pieces. Each byte waits for at least
// 50 ms of silence: 20 characters take a second or more.
void Session::typeText(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        type(text.substr(i, 1));
        settle(std::chrono::milliseconds{50}, std::chrono::milliseconds{5'000});
    }
}

bool Session::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // deadline of zero. Between tests, pump and reap bring in new output and the exit status on
    // which the conditions depend.
    while (!done()) {
        if (Clock::now() >= end) return false;
        pump(std::chrono::milliseconds{20});
        reap(false);
    }
    return true;
}

bool Session::waitForText(std::string_view text, std::chrono::milliseconds deadline) {
    // Looks at the screen as it stands, so text left from an earlier step matches at once. Rows
    // are trimmed and joined by line ends, so text that wraps onto the next row is not found.
    return waitUntil([&] { return screenText().find(text) != std::string::npos; }, deadline);
}

void Session::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    // Starting from now gives a program that has not yet answered the full quiet time. One that
    // never stops drawing is cut off by the deadline, which the caller is not told.
    auto lastData = Clock::now();
    while (Clock::now() < end) {
        if (pump(std::chrono::milliseconds{10})) {
            lastData = Clock::now();
        } else if (Clock::now() - lastData >= quiet) {
            return;
        }
    }
}

bool Session::waitForExit(std::chrono::milliseconds deadline) {
    // exited_ is set by the reap inside waitUntil. The reading below follows even when the
    // deadline has passed.
    const bool ended = waitUntil([&] { return exited_; }, deadline);
    // What the program wrote before it ended may still be on its way.
    while (pump(std::chrono::milliseconds{50})) {
    }
    return ended;
}

void Session::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    // The emulator changes first, so that the redraw triggered by the ioctl lands on a grid of the
    // new size. Output not yet read is also drawn at the new size, so settle before resizing if it
    // matters.
    vterm_set_size(vterm_, rows, columns);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void Session::setModes(const termios& modes) {
    if (::tcsetattr(slave_, TCSANOW, &modes) != 0) throw std::runtime_error("setting the terminal's modes failed");
}

void Session::writeToTerminal(std::string_view bytes) {
    // Goes in at the slave side, so the bytes come back through the master like the program's own
    // output and appear on the grid after the next pump.
    if (!SessionCallbacks::writeAll(slave_, bytes)) throw std::runtime_error("writing to the terminal failed");
}

// Asked of the master, because this terminal is not the test's controlling terminal and the slave
// side would refuse the query.
pid_t Session::foregroundGroup() const { return ::tcgetpgrp(master_); }

bool Session::waitUntilStopped(std::chrono::milliseconds deadline) {
    // Looked up once, before the waiting starts, so the job must already hold the terminal. Its
    // group number is also its pid, as it leads the group.
    const pid_t process = options_.asJob ? foregroundGroup() : child_;
    return waitUntil(
        [&] {
            std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
            std::string line;
            std::getline(stat, line);
            // The state follows the command name, which is in parentheses and may hold blanks.
            const std::size_t close = line.rfind(')');
            // In "123 (my prog) T 1" the last parenthesis is followed by a blank and then the
            // state. If the process is gone the line is empty and the test is false.
            return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
        },
        deadline);
}

std::u32string Session::rowCharacters(int row) const {
    std::u32string text;
    for (int column = 1; column <= columns_; ++column) {
        const EmulatedCell c = cell(row, column);
        // A cell with combining marks adds all its code points, so the result can be longer than
        // columns_.
        text += c.characters.empty() ? std::u32string(1, U' ') : c.characters;
    }
    return text;
}

std::string Session::rowText(int row) const {
    std::string text;
    for (const char32_t c : rowCharacters(row)) text += toUtf8(c);
    return trimRight(text);
}

std::vector<std::string> Session::screenRows() const {
    std::vector<std::string> rows;
    for (int row = 1; row <= rows_; ++row) rows.push_back(rowText(row));
    return rows;
}

std::string Session::screenText() const {
    std::string text;
    for (const std::string& row : screenRows()) text += row + "\n";
    return text;
}

EmulatedCell Session::cell(int row, int column) const {
    VTermScreenCell raw{};
    // Callers count from 1 and the emulator from 0: cell(1, 80) reads row 0, column 79.
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
    EmulatedCell cell;
    // The list of characters ends at the first 0, or fills the whole array without one.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i] != 0; ++i) cell.characters.push_back(raw.chars[i]);
    cell.foreground = colourIndex(raw.fg, true);
    cell.background = colourIndex(raw.bg, false);
    cell.blink = raw.attrs.blink != 0;
    cell.bold = raw.attrs.bold != 0;
    return cell;
}

EmulatedCursor Session::cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    // The position is asked of the emulator now, while the other three values are those last
    // reported to setTermProp.
    return EmulatedCursor{position.row + 1, position.col + 1, cursorVisible_, cursorShape_, cursorBlinking_};
}

std::string Session::redirectedOutput() const { return testing::readFile(scratch_ + "/stdout"); }

termios Session::modesNow() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
}

::testing::AssertionResult screenMatches(const Session& session, std::string_view expected) {
    std::vector<std::string> wanted;
    std::istringstream lines{std::string(expected)};
    for (std::string line; std::getline(lines, line);) wanted.push_back(line);
    // A literal block may start with a line end right after its opening.
    if (!wanted.empty() && wanted.front().empty() && expected.front() == '\n') wanted.erase(wanted.begin());
    // Checked before the resize below, which would silently cut off surplus rows.
    if (wanted.size() > static_cast<std::size_t>(session.rows())) {
        return ::testing::AssertionFailure() << "the expected screen has " << wanted.size() << " rows, the terminal "
                                             << session.rows();
    }
    // Rows left out become empty and so must be blank. "\nA\nB\n" gives two rows after the leading
    // line end is dropped; on 25 rows, 23 empty ones are added.
    wanted.resize(static_cast<std::size_t>(session.rows()));

    const std::vector<std::string> actual = session.screenRows();
    std::string differing;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (!rowMatches(actual[i], trimRight(wanted[i]))) differing += " " + std::to_string(i + 1);
    }
    if (differing.empty()) return ::testing::AssertionSuccess();
    std::ostringstream message;
    message << "rows differ:" << differing << "\n--- expected\n";
    for (std::size_t i = 0; i < wanted.size(); ++i) message << (i + 1 < 10 ? " " : "") << i + 1 << "|" << wanted[i] << "\n";
    message << "--- emulated\n";
    for (std::size_t i = 0; i < actual.size(); ++i) message << (i + 1 < 10 ? " " : "") << i + 1 << "|" << actual[i] << "\n";
    const EmulatedCursor c = session.cursor();
    message << "cursor at " << c.row << "," << c.column << (c.visible ? " visible" : " hidden");
    return ::testing::AssertionFailure() << message.str();
}

std::string scrolledUpOneRow(std::string_view expected) {
    std::string text(expected);
    // A literal block may start with a line end right after its opening.
    if (!text.empty() && text.front() == '\n') text.erase(0, 1);
    // "\nA\nB\n" becomes "B\n". The fresh last row needs no text, as screenMatches takes missing
    // rows as blank; a screen of one row without a line end gives an empty string.
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}

::testing::AssertionResult endsOnAFreshLineBelowTheScreen(const Session& session) {
    // A terminal of 25 rows gives 25, where the fresh line has scrolled the screen up; one of 40
    // gives 26, just below it.
    const int row = session.rows() > 25 ? 26 : session.rows();
    const EmulatedCursor cursor = session.cursor();
    if (cursor.row != row || cursor.column != 1 || !cursor.visible || !session.rowText(row).empty()) {
        return ::testing::AssertionFailure() << "the cursor is at " << cursor.row << "," << cursor.column
                                             << (cursor.visible ? " visible" : " hidden") << ", not at the start of blank row "
                                             << row << ":\n" << session.screenText();
    }
    return ::testing::AssertionSuccess();
}

std::string modeDifferences(const termios& before, const termios& after) {
    std::ostringstream out;
    struct Flag {
        const char* name;
        tcflag_t termios::*field;
        tcflag_t bit;
    };
    const Flag flags[] = {
        {"ECHO", &termios::c_lflag, ECHO},       {"ICANON", &termios::c_lflag, ICANON}, {"ISIG", &termios::c_lflag, ISIG},
        {"IEXTEN", &termios::c_lflag, IEXTEN},   {"ECHOE", &termios::c_lflag, ECHOE},   {"ECHOK", &termios::c_lflag, ECHOK},
        {"ECHOCTL", &termios::c_lflag, ECHOCTL}, {"ICRNL", &termios::c_iflag, ICRNL},   {"INLCR", &termios::c_iflag, INLCR},
        {"IGNCR", &termios::c_iflag, IGNCR},     {"IXON", &termios::c_iflag, IXON},     {"ISTRIP", &termios::c_iflag, ISTRIP},
        {"BRKINT", &termios::c_iflag, BRKINT},   {"IUTF8", &termios::c_iflag, IUTF8},   {"OPOST", &termios::c_oflag, OPOST},
        {"ONLCR", &termios::c_oflag, ONLCR},
    };
    // Flags in the table are reported by name, and the whole words are compared afterwards, so a
    // change of ICANON shows twice while a bit outside the table shows only as numbers.
    for (const Flag& f : flags) {
        const bool was = (before.*f.field & f.bit) != 0;
        const bool is = (after.*f.field & f.bit) != 0;
        if (was != is) out << f.name << (was ? " was on, is off; " : " was off, is on; ");
    }
    if (before.c_iflag != after.c_iflag) out << "c_iflag " << before.c_iflag << " -> " << after.c_iflag << "; ";
    if (before.c_oflag != after.c_oflag) out << "c_oflag " << before.c_oflag << " -> " << after.c_oflag << "; ";
    if (before.c_cflag != after.c_cflag) out << "c_cflag " << before.c_cflag << " -> " << after.c_cflag << "; ";
    if (before.c_lflag != after.c_lflag) out << "c_lflag " << before.c_lflag << " -> " << after.c_lflag << "; ";
    for (std::size_t i = 0; i < NCCS; ++i) {
        // The conversion to int prints the control character's code instead of the raw character.
        if (before.c_cc[i] != after.c_cc[i]) out << "c_cc[" << i << "] " << int{before.c_cc[i]} << " -> " << int{after.c_cc[i]} << "; ";
    }
    return out.str();
}

void answerWithDefaultThresholds(Session& session, const std::string& baseName) {
    // A failed ASSERT_TRUE leaves only this function, so a caller that must not go on has to check
    // for a fatal failure itself.
    ASSERT_TRUE(session.waitForText("Lower Threshold Temperature")) << session.screenText();
    session.typeEach({keys::kEnter});
    ASSERT_TRUE(session.waitForText("Upper Threshold Temperature")) << session.screenText();
    session.typeEach({keys::kEnter});
    ASSERT_TRUE(session.waitForText("Filename w/o ext. (.csv):")) << session.screenText();
    session.typeText(baseName);
    session.typeEach({keys::kEnter});
    ASSERT_TRUE(session.waitForText("Press any key to finish")) << session.screenText();
}

std::string directoryLine(const std::string& directory) {
    // Resolves symbolic links and relative parts; if that fails the path is used as given. The
    // buffer is allocated by realpath and freed once copied. "/tmp/a" ends up as "C:\tmp\a".
    char* resolved = ::realpath(directory.c_str(), nullptr);
    std::string path = resolved != nullptr ? resolved : directory;
    std::free(resolved);
    std::replace(path.begin(), path.end(), '/', '\\');
    return "C:" + path;
}

}  // namespace sinedd::pty
