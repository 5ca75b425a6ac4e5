#include "platform/terminal.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <vector>

#include "core/screen.hpp"
#include "platform/cp437.hpp"
#include "platform/keyboard.hpp"
#include "platform/standard_output.hpp"

namespace sinedd::platform {

namespace {

// What the terminal shows in one cell, as far as we know.
struct ShownCell {
    std::uint8_t character = 0;
    std::uint8_t attribute = 0;
    bool known = false;
};

constexpr int kUnknown = 0;
constexpr long kRefreshNanoseconds = 30'000'000;

struct Terminal {
    int fd = -1;
    bool ownsFd = false;
    ConsoleScreen* screen = nullptr;
    bool takenOver = false;
    bool released = false;
    // A write to the terminal failed: it is gone, and nothing more is drawn.
    bool lost = false;
    bool haveFoundModes = false;
    termios foundModes{};
    termios rawModes{};

    int rows = kScreenRows;
    int columns = kScreenColumns;
    std::vector<ShownCell> shown;
    int shownRows = 0;
    int shownColumns = 0;
    int shownTopRow = 0;   // the screen row on terminal row 1 in the last frame
    bool clearNeeded = true;

    // The terminal's own state, as far as we know it (kUnknown / -1: not known).
    int cursorRow = kUnknown;
    int cursorColumn = kUnknown;
    int attribute = -1;
    int cursorVisible = -1;
    int cursorShape = -1;
    bool shapeEverSet = false;

    std::string out;
    timespec lastWrite{};
};

Terminal g;

// Read by the signal handlers and the exit paths, which must not touch anything else.
volatile std::sig_atomic_t g_raw = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_redrawAll = 0;
volatile std::sig_atomic_t g_shapeEverSet = 0;
volatile std::sig_atomic_t g_parkRow = 1;
volatile std::sig_atomic_t g_parkColumn = 1;
// Set while the screen is taken over and not yet released.
volatile std::sig_atomic_t g_active = 0;
int g_signalFd = -1;
termios g_signalFoundModes{};
termios g_signalRawModes{};
std::terminate_handler g_previousTerminate = nullptr;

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
    // tab is expanded.
    return raw;
}

// Async-signal-safe: appends the decimal digits of a small number.
std::size_t appendNumber(char* buffer, std::size_t at, int value) {
    char digits[12];
    std::size_t count = 0;
    unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
        digits[count++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && count < sizeof digits);
    while (count > 0) buffer[at++] = digits[--count];
    return at;
}

std::size_t appendText(char* buffer, std::size_t at, const char* text) {
    while (*text != '\0') buffer[at++] = *text++;
    return at;
}

// Async-signal-safe: colours, wrapping, cursor and modes as they were found; the cursor at
// the start of the row below the screen's cursor. Used before a stop and on the ways out of
// the process that do not pass through releaseTerminal.
void putModesBack() {
    if (g_raw == 0) return;
    char buffer[96];
    std::size_t at = appendText(buffer, 0, "\x1b[r\x1b[0m\x1b[?7h");
    if (g_shapeEverSet != 0) at = appendText(buffer, at, "\x1b[0 q");
    at = appendText(buffer, at, "\x1b[?25h\x1b[");
    at = appendNumber(buffer, at, g_parkRow);
    buffer[at++] = ';';
    at = appendNumber(buffer, at, g_parkColumn);
    at = appendText(buffer, at, "H\r\n");
    std::size_t done = 0;
    while (done < at) {
        const ssize_t n = ::write(g_signalFd, buffer + done, at - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::tcsetattr(g_signalFd, TCSANOW, &g_signalFoundModes);
    g_raw = 0;
}

void onResize(int) { g_resized = 1; }

void onFatalSignal(int number) {
    putModesBack();
    std::signal(number, SIG_DFL);
    std::raise(number);
}

void onExit() { putModesBack(); }

void onTerminate() {
    putModesBack();
    if (g_previousTerminate != nullptr) g_previousTerminate();
    std::abort();
}

void installHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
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
    g_previousTerminate = std::set_terminate(onTerminate);
}

void querySize() {
    winsize size{};
    if (::ioctl(g.fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        g.rows = size.ws_row;
        g.columns = size.ws_col;
    } else {
        g.rows = kScreenRows;
        g.columns = kScreenColumns;
    }
}

const std::array<std::string, 256>& attributeSequences() {
    static const std::array<std::string, 256> sequences = [] {
        std::array<std::string, 256> table;
        for (int a = 0; a < 256; ++a) table[static_cast<std::size_t>(a)] = attributeSequence(static_cast<std::uint8_t>(a));
        return table;
    }();
    return sequences;
}

void moveTo(int row, int column) {
    if (g.cursorRow == row && g.cursorColumn == column) return;
    g.out += "\x1b[";
    g.out += std::to_string(row);
    g.out += ';';
    g.out += std::to_string(column);
    g.out += 'H';
    g.cursorRow = row;
    g.cursorColumn = column;
}

void hideWhileDrawing() {
    if (g.cursorVisible != 0) {
        g.out += "\x1b[?25l";
        g.cursorVisible = 0;
    }
}

ShownCell& shownCell(int row, int column) {
    return g.shown[static_cast<std::size_t>((row - 1) * g.shownColumns + (column - 1))];
}

// The first frame, after a resize and after a stop: the terminal is cleared and every cell
// drawn again; nothing of the terminal's own state is trusted.
void startOver() {
    g.out += "\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
    g.cursorVisible = 0;
    g.cursorShape = -1;
    g.attribute = -1;
    g.cursorRow = 1;
    g.cursorColumn = 1;
    g.shownRows = std::min(g.rows, kScreenRows);
    g.shownColumns = std::min(g.columns, kScreenColumns);
    g.shown.assign(static_cast<std::size_t>(g.shownRows * g.shownColumns), ShownCell{});
    g.shownTopRow = 0;
    g.clearNeeded = false;
}

// The scrolling rows scrolled by the terminal itself, so that a few new lines cost a few rows.
void scrollShownView(unsigned count) {
    hideWhileDrawing();
    // The terminal's scrolling region is the view's rows, its cursor on the last of them.
    g.out += "\x1b[1;" + std::to_string(kViewRows) + "r\x1b[" + std::to_string(kViewRows) + ";1H";
    g.out.append(count, '\n');
    g.out += "\x1b[r";
    g.cursorRow = kUnknown;
    g.cursorColumn = kUnknown;
    const int n = static_cast<int>(count);
    for (int row = 1; row <= kViewRows; ++row) {
        for (int column = 1; column <= g.shownColumns; ++column) {
            shownCell(row, column) = row + n <= kViewRows ? shownCell(row + n, column) : ShownCell{};
        }
    }
}

int terminalRowOf(int screenRow, int cursorRow) {
    for (int row = 1; row <= g.shownRows; ++row) {
        if (shownScreenRow(row, g.rows, cursorRow) == screenRow) return row;
    }
    return kUnknown;
}

void drawRow(int terminalRow, const ScreenRow& cells) {
    for (int column = 1; column <= g.shownColumns; ++column) {
        const ScreenCell& cell = cells[static_cast<std::size_t>(column - 1)];
        ShownCell& shown = shownCell(terminalRow, column);
        if (shown.known && shown.character == cell.character && shown.attribute == cell.attribute) continue;
        hideWhileDrawing();
        moveTo(terminalRow, column);
        if (g.attribute != cell.attribute) {
            g.out += attributeSequences()[cell.attribute];
            g.attribute = cell.attribute;
        }
        // Every cell goes out as its glyph, so no byte of a file or an answer can ever act
        // on the terminal as a control byte.
        g.out += cp437ToUtf8(cell.character);
        shown = ShownCell{cell.character, cell.attribute, true};
        // With automatic wrapping off the cursor stays on the last column.
        g.cursorColumn = column < g.columns ? column + 1 : kUnknown;
    }
}

void placeCursor(const ConsoleScreen& screen) {
    const int row = terminalRowOf(screen.row, screen.row);
    const int column = std::min({screen.column, kScreenColumns, g.columns});
    if (row != kUnknown) {
        g_parkRow = row;
        g_parkColumn = column;
    }
    if (row == kUnknown) return;
    // Hidden or not, the terminal's cursor stands where the screen's is, for whatever else
    // follows the terminal's cursor (a screen reader, a multiplexer).
    moveTo(row, column);
    if (!screen.cursorVisible) {
        if (g.cursorVisible != 0) {
            g.out += "\x1b[?25l";
            g.cursorVisible = 0;
        }
        return;
    }
    // Underline for overwriting, a block for inserting: the nearest the terminal has to a
    // lower half block. Both blink, as the text screen's cursor does.
    const int shape = screen.cursorShape == CursorShape::Underline ? 3 : 1;
    if (g.cursorShape != shape) {
        g.out += "\x1b[";
        g.out += std::to_string(shape);
        g.out += " q";
        g.cursorShape = shape;
        g.shapeEverSet = true;
        g_shapeEverSet = 1;
    }
    if (g.cursorVisible != 1) {
        g.out += "\x1b[?25h";
        g.cursorVisible = 1;
    }
}

// Collects the changes of the screen into the output buffer.
void composeFrame() {
    ConsoleScreen& screen = *g.screen;
    if (g_resized != 0) {
        g_resized = 0;
        querySize();
        g.clearNeeded = true;
    }
    if (g_redrawAll != 0) {
        g_redrawAll = 0;
        g.clearNeeded = true;
    }
    bool everything = false;
    if (g.clearNeeded) {
        startOver();
        everything = true;
    }
    const bool fullLayout = g.rows >= kScreenRows && g.columns >= kScreenColumns;
    if (!everything && fullLayout && screen.viewScrolls > 0 && screen.viewScrolls < static_cast<unsigned>(kViewRows)) {
        scrollShownView(screen.viewScrolls);
    }
    screen.viewScrolls = 0;

    const int topRow = shownScreenRow(1, g.rows, screen.row);
    if (topRow != g.shownTopRow) everything = true;
    g.shownTopRow = topRow;
    for (int row = 1; row <= g.shownRows; ++row) {
        const int screenRowNumber = shownScreenRow(row, g.rows, screen.row);
        if (screenRowNumber == 0) continue;
        if (!everything && (screen.dirtyRows & (1u << (screenRowNumber - 1))) == 0) continue;
        drawRow(row, screenRow(screen, screenRowNumber));
    }
    screen.dirtyRows = 0;
    placeCursor(screen);
}

void writeOut() {
    clock_gettime(CLOCK_MONOTONIC, &g.lastWrite);
    if (g.out.empty()) return;
    int failure = 0;
    try {
        failure = writeAllBytes(g.fd, g.out);
    } catch (...) {
        // A stop that ends the run from inside the write leaves part of a frame on the terminal:
        // the next frame, at the end, starts over.
        g.out.clear();
        g.clearNeeded = true;
        throw;
    }
    if (failure != 0) g.lost = true;
    g.out.clear();
}

// The bytes waiting on the terminal when raw mode was set came in under the modes before it.
// With ICRNL (and no IGNCR, which drops a carriage return before it could be turned), each
// Enter among them became a line feed.
void noteTypeAhead(const termios& before) {
    int waiting = 0;
    const bool enterWasLineFeed = (before.c_iflag & ICRNL) != 0 && (before.c_iflag & IGNCR) == 0;
    if (!enterWasLineFeed || ::ioctl(g.fd, FIONREAD, &waiting) != 0 || waiting < 0) waiting = 0;
    keysTypedWithEnterAsLineFeed(static_cast<std::size_t>(waiting));
}

bool drawing() { return g.takenOver && !g.released && !g.lost && g.screen != nullptr; }

}  // namespace

// The text palette numbers its colours blue-green-red (1 blue, 4 red), the terminal's
// colours count red-green-blue (31 red, 34 blue): bits 0 and 2 trade places.
static int terminalColour(int paletteColour) {
    return ((paletteColour & 1) << 2) | (paletteColour & 2) | ((paletteColour & 4) >> 2);
}

std::string attributeSequence(std::uint8_t attribute) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    std::string sequence = "\x1b[0;";
    sequence += std::to_string((foreground < 8 ? 30 : 90) + terminalColour(foreground & 7));
    sequence += ';';
    sequence += std::to_string(40 + terminalColour(background));
    if ((attribute & 0x80) != 0) sequence += ";5";
    sequence += 'm';
    return sequence;
}

int shownScreenRow(int terminalRow, int terminalRows, int cursorRow) {
    if (terminalRow < 1) return 0;
    if (terminalRows >= kScreenRows) return terminalRow <= kScreenRows ? terminalRow : 0;
    if (terminalRow == terminalRows) return kBottomRow;
    if (terminalRow > terminalRows) return 0;
    const int viewRows = terminalRows - 1;
    // With the cursor on row 25 (shown on the last row anyway), the rows above end at row 24,
    // where the text before it stands.
    const int lowest = cursorRow == kBottomRow ? kBottomRow - 1 : cursorRow;
    const int top = lowest <= viewRows ? 1 : lowest - viewRows + 1;
    return top + terminalRow - 1;
}

void chooseTerminal(bool inputIsTerminal, bool outputIsTerminal) {
    forgetTerminal();
    if (outputIsTerminal) {
        g.fd = STDOUT_FILENO;
    } else if (inputIsTerminal) {
        g.fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        g.ownsFd = g.fd >= 0;
    }
}

void forgetTerminal() {
    if (g_raw != 0) ::tcsetattr(g.fd, TCSANOW, &g.foundModes);
    g_raw = 0;
    g_active = 0;
    g_signalFd = -1;
    if (g.ownsFd) ::close(g.fd);
    g = Terminal{};
}

bool terminalInUse() { return g.fd >= 0; }

void takeOverTerminal(ConsoleScreen& screen) {
    if (g.fd < 0 || g.takenOver) return;
    g.screen = &screen;
    g.takenOver = true;
    querySize();
    if (::tcgetattr(g.fd, &g.foundModes) == 0) {
        g.haveFoundModes = true;
        g.rawModes = rawModesFrom(g.foundModes);
        g_signalFd = g.fd;
        g_signalFoundModes = g.foundModes;
        g_signalRawModes = g.rawModes;
        installHandlers();
        // TCSANOW, not TCSAFLUSH: keys typed before the program started are kept.
        if (::tcsetattr(g.fd, TCSANOW, &g.rawModes) == 0) {
            g_raw = 1;
            noteTypeAhead(g.foundModes);
        }
    }
    g_active = 1;
    clock_gettime(CLOCK_MONOTONIC, &g.lastWrite);
}

void refreshTerminal() {
    flushStandardOutput();
    if (!drawing()) return;
    composeFrame();
    writeOut();
}

void refreshTerminalIfDue() {
    if (!drawing()) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long elapsed = (now.tv_sec - g.lastWrite.tv_sec) * 1'000'000'000L + (now.tv_nsec - g.lastWrite.tv_nsec);
    if (elapsed >= kRefreshNanoseconds || g_resized != 0) refreshTerminal();
}

void releaseTerminal() {
    if (!g.takenOver || g.released) return;
    if (drawing()) {
        const ConsoleScreen& screen = *g.screen;
        composeFrame();
        const int row = terminalRowOf(screen.row, screen.row);
        if (row != kUnknown) moveTo(row, std::min({screen.column, kScreenColumns, g.columns}));
        g.out += "\x1b[0m\x1b[?7h";
        if (g.shapeEverSet) g.out += "\x1b[0 q";
        g.out += "\x1b[?25h";
        // The shell's prompt starts on a row of its own.
        if (screen.column > 1) g.out += "\r\n";
        writeOut();
    }
    if (g_raw != 0) {
        ::tcsetattr(g.fd, TCSANOW, &g.foundModes);
        g_raw = 0;
    }
    g_active = 0;
    g.released = true;
}

void suspendTerminal() {
    if (g_raw == 0) return;
    putModesBack();
    g_redrawAll = 1;
}

void resumeTerminal() {
    if (g_active == 0 || g_signalFd < 0) return;
    // Whatever the modes are now: a stop that could not be caught gave the shell the terminal
    // in raw mode, and it may have set any modes of its own since (stty sane, its own editing).
    termios now{};
    const bool known = ::tcgetattr(g_signalFd, &now) == 0;
    if (::tcsetattr(g_signalFd, TCSANOW, &g_signalRawModes) == 0) {
        g_raw = 1;
        if (known) noteTypeAhead(now);
    }
    g_redrawAll = 1;
}

}  // namespace sinedd::platform
