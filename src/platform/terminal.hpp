// The terminal the console screen is drawn on, and the drawing itself.
//
// The terminal in use is standard output when that is a terminal, else /dev/tty when
// standard input is a terminal, else none: then the screen lives in memory only and
// nothing ever reaches a terminal. The screen is drawn at the terminal's top-left in its
// normal screen, with ANSI/xterm sequences; only cells that changed are drawn again, and
// what is drawn is collected in one buffer and written with few system calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sinedd {
struct ConsoleScreen;
}

namespace sinedd::platform {

// Chooses the terminal for the process (once, at its start) from whether standard input
// and output are terminals. Nothing is written and no mode changes yet.
void chooseTerminal(bool inputIsTerminal, bool outputIsTerminal);
// Forgets any terminal without touching it (tests: a console in memory only).
void forgetTerminal();
bool terminalInUse();

// The take-over at the first screen operation: the terminal goes into raw mode, and the
// first refresh clears it and draws the whole screen. Keys typed before are kept, with the
// Enter that the modes found may have turned into a line feed. Raw mode is left again on
// every way out of the process: releaseTerminal, std::exit, an exception nobody catches, and
// the signals that end it.
void takeOverTerminal(ConsoleScreen& screen);

// Draws what changed on the screen since the last refresh, and writes out the buffered
// standard output too. Called before every wait for a key and at the end; a wait that a
// signal interrupts should call it again before it waits on, so that a resize or a
// return from a stop is drawn at once.
void refreshTerminal();
// During long output: refreshes when about 30 ms have passed since the last time.
void refreshTerminalIfDue();

// The end: the last changes drawn, the cursor shown in the terminal's own shape where the
// output left it and then moved to the start of the next row when that row holds output,
// colours and modes put back exactly as they were found.
void releaseTerminal();

// For the stop and continue signals. suspendTerminal puts the modes back and shows the cursor
// before the process stops (safe to call from a signal handler); resumeTerminal, after any
// stop, enters raw mode again whatever the modes are by then, and has the next refresh draw
// the whole screen.
void suspendTerminal();
void resumeTerminal();

// The pieces of the drawing that tests check on their own.

// The SGR sequence of an attribute byte: each palette colour as the terminal colour of
// the same name, foreground 0-7 among 30-37 and 8-15 among 90-97, background among 40-47,
// bit 7 as blink (5).
std::string attributeSequence(std::uint8_t attribute);

// Which screen row terminal row `terminalRow` (1-based) shows, on a terminal with
// `terminalRows` rows, while the cursor is on `cursorRow`; 0 for a row below the screen.
// From 25 rows on, row for row; on fewer, the last row shows row 25 and the rows above it
// consecutive rows of 1-24 that keep the cursor's row in sight (row 24 while it is on 25).
int shownScreenRow(int terminalRow, int terminalRows, int cursorRow);

}  // namespace sinedd::platform
