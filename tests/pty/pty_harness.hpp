// Runs the program on a pseudo-terminal and shows what it drew through a terminal emulator.
//
// A session opens the pty pair itself (25 x 80, TERM=xterm-256color unless told otherwise),
// starts the program in a given directory with the slave side as its controlling terminal (or
// with none), feeds everything
// the program writes into the emulator and lets a test type keys and look at the emulated
// grid: characters, colours, cursor and bells. The slave side stays open in the test, so
// that its terminal modes can be compared after the program has ended.
//
// Waits have deadlines long enough for a loaded two-core machine; none is an assertion
// by itself.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_texts.hpp"

struct VTerm;
struct VTermScreen;

namespace sinedd::pty {

// Key sequences as an xterm sends them, one key each.
namespace keys {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kTab = "\t";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kCtrlH = "\x08";
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kCtrlC = "\x03";
inline constexpr std::string_view kCtrlT = "\x14";
inline constexpr std::string_view kCtrlZ = "\x1a";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kInsert = "\x1b[2~";
inline constexpr std::string_view kDelete = "\x1b[3~";
inline constexpr std::string_view kPageUp = "\x1b[5~";
inline constexpr std::string_view kPageDown = "\x1b[6~";
inline constexpr std::string_view kCtrlLeft = "\x1b[1;5D";
inline constexpr std::string_view kCtrlRight = "\x1b[1;5C";
inline constexpr std::string_view kCtrlHome = "\x1b[1;5H";
inline constexpr std::string_view kCtrlEnd = "\x1b[1;5F";
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kF2 = "\x1bOQ";
inline constexpr std::string_view kF3 = "\x1bOR";
inline constexpr std::string_view kF4 = "\x1bOS";
inline constexpr std::string_view kF5 = "\x1b[15~";
inline constexpr std::string_view kF10 = "\x1b[21~";
inline constexpr std::string_view kF12 = "\x1b[24~";
}  // namespace keys

// The weather file most cases use: its station header and column headings, one day at 50 and
// 30, and the line that day gives with the default thresholds; the screen's column heading.
using testing::kStationHeader;
inline const std::string kDay = "1/1/2000,1,50,30\r\n";
inline const std::string kDayLine = " 1/1/2000,   1,  50.0,  30.0,  40.0,   0.0,  40.0";
inline const std::string& kHeading = testing::kScreenHeading;

// Which standard streams are on the pty; the others go to files of the session.
enum class Attach {
    All,          // standard input, output and error on the pty
    OutputOnly,   // standard input from a file holding `input`
    InputOnly,    // standard output (and error) into a file, read back with redirectedOutput()
};

struct SessionOptions {
    std::string directory;   // where the program runs
    Attach attach = Attach::All;
    std::string input;       // the bytes of standard input for Attach::OutputOnly
    int rows = 25;
    int columns = 80;
    std::string program = {};   // what runs on the pty: the program under test when empty
    // Keys typed before the program starts, while the terminal is still in its first (cooked)
    // modes: the terminal driver holds them, translated by those modes.
    std::string typedBeforeStart = {};
    std::string term = "xterm-256color";
    // Started in a session of its own with no controlling terminal at all: the pty is only the
    // terminal its standard streams are on.
    bool controllingTerminal = true;
    // Standard input opened on the pty by its name for reading only, as a shell's `<` would.
    bool inputReadOnly = false;
    // Started as a shell with job control starts a job: in a process group of its own that has
    // the terminal, so that a stop signal stops it (a process group with no parent in the session
    // outside it ignores them). Signals for it go to foregroundGroup().
    bool asJob = false;
};

// A colour as the emulator holds it: a palette index 0-255, or -1 for the terminal's
// default colour, or -2 for a direct RGB colour.
struct EmulatedCell {
    std::u32string characters;   // empty for a blank cell never written
    int foreground = -1;
    int background = -1;
    bool blink = false;
    bool bold = false;
};

struct EmulatedCursor {
    int row = 0;      // 1-based
    int column = 0;   // 1-based
    bool visible = true;
    int shape = 0;    // the emulator's cursor shape (1 block, 2 underline, 3 bar)
    bool blinking = false;
};

using Clock = std::chrono::steady_clock;
inline constexpr std::chrono::milliseconds kLongWait{30'000};

class Session {
public:
    explicit Session(SessionOptions options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Writes one key's bytes to the terminal, as a keyboard would.
    void type(std::string_view key);
    // Types each key on its own, letting the screen settle after each.
    void typeEach(const std::vector<std::string_view>& keys);
    // Types text as single characters, one at a time.
    void typeText(std::string_view text);

    // Reads what the program writes until `done` holds or the deadline passes; gives `done`.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kLongWait);
    bool waitForText(std::string_view text, std::chrono::milliseconds deadline = kLongWait);
    // Until nothing has arrived for `quiet` (or the deadline passes).
    void settle(std::chrono::milliseconds quiet = std::chrono::milliseconds{250},
                std::chrono::milliseconds deadline = kLongWait);
    // Until the program has ended and all it wrote is read; gives whether it ended.
    bool waitForExit(std::chrono::milliseconds deadline = kLongWait);
    bool exited() const { return exited_; }
    int exitCode() const { return exitCode_; }   // -1 when ended by a signal
    int exitSignal() const { return exitSignal_; }

    // Changes the terminal's size as a window would (the program gets SIGWINCH).
    void resize(int rows, int columns);

    // What another program on the same terminal does while this one is stopped (a shell, stty):
    // sets the terminal's modes, and writes to the terminal.
    void setModes(const termios& modes);
    void writeToTerminal(std::string_view bytes);
    // The program's process, for signals from outside.
    pid_t pid() const { return child_; }
    // The terminal's foreground process group: the program's own when it runs as a job.
    pid_t foregroundGroup() const;
    // Until the program's process is stopped (by a signal), or the deadline passes.
    bool waitUntilStopped(std::chrono::milliseconds deadline = kLongWait);

    // The emulated grid, rows and columns from 1.
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    std::string rowText(int row) const;        // UTF-8, trailing blanks removed
    std::u32string rowCharacters(int row) const;   // one code point per column, blanks as U+0020
    std::vector<std::string> screenRows() const;
    std::string screenText() const;            // every row, numbered, for failure messages
    EmulatedCell cell(int row, int column) const;
    EmulatedCursor cursor() const;
    int bells() const { return bells_; }
    // Every window title and icon name the terminal was told to show, in order.
    const std::vector<std::string>& titles() const { return titles_; }
    // How often the terminal was told to switch reverse video or the alternate screen.
    int screenModeChanges() const { return screenModeChanges_; }
    // Every byte the program wrote to the terminal.
    const std::string& terminalOutput() const { return output_; }
    // Standard output's bytes for Attach::InputOnly.
    std::string redirectedOutput() const;

    // Terminal modes of the slave side as they were before the program started, and now.
    const termios& modesBefore() const { return modesBefore_; }
    termios modesNow() const;

private:
    friend struct SessionCallbacks;
    bool pump(std::chrono::milliseconds timeout);
    void reap(bool wait);

    SessionOptions options_;
    int master_ = -1;
    int slave_ = -1;
    pid_t child_ = -1;
    bool exited_ = false;
    int exitCode_ = -1;
    int exitSignal_ = 0;
    std::string scratch_;   // files of the session
    std::string output_;
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_ = 25;
    int columns_ = 80;
    int bells_ = 0;
    std::vector<std::string> titles_;
    int screenModeChanges_ = 0;
    bool cursorVisible_ = true;
    int cursorShape_ = 1;
    bool cursorBlinking_ = false;
    termios modesBefore_{};
};

// Compares the emulated grid with an expected screen written one line per row (row 1
// first; rows left out are expected blank; trailing blanks do not count). In an expected
// row, @@DIGITS@@ stands for one or more digits and @@ANY@@ for the rest of the row. On a
// mismatch both grids are printed whole.
::testing::AssertionResult screenMatches(const Session& session, std::string_view expected);

// An expected screen as it stands once the terminal has scrolled it up by one row: the end of
// a run on a terminal that the screen fills leaves the cursor on a fresh last row.
std::string scrolledUpOneRow(std::string_view expected);

// The cursor shown at the start of a fresh, blank line below the rows the screen was drawn on:
// the last row of a terminal of 25 rows or fewer, row 26 of a taller one.
::testing::AssertionResult endsOnAFreshLineBelowTheScreen(const Session& session);

// The differences between two sets of terminal modes, by flag name; empty when equal.
std::string modeDifferences(const termios& before, const termios& after);

// Takes the default thresholds and the weather file `baseName`, typing at each prompt once it
// shows, and waits for the run to finish its days.
void answerWithDefaultThresholds(Session& session, const std::string& baseName);

// The directory line of a listing run in `directory`: "C:\" and the path without its
// leading "/", with "\" between its parts.
std::string directoryLine(const std::string& directory);

}  // namespace sinedd::pty
