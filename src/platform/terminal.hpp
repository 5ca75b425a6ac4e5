// The terminal of the process: which one it is, its modes, and giving it back.
//
// The terminal in use is standard output when that is a terminal that can place a cursor;
// else standard input's terminal, drawn on through a descriptor of its own for writing; else
// none: then the screen lives in memory only and nothing ever reaches a terminal. A terminal
// that cannot place a cursor (TERM=dumb) gets the screen's text as plain lines on standard
// output, as a redirected output does; when its keys are the input, it is in raw mode all the
// same. The drawing itself is the renderer's (renderer.hpp).
#pragma once

namespace sinedd {
struct ConsoleScreen;
}

namespace sinedd::platform {

// Whether the terminal named by TERM can place a cursor: false for "dumb".
bool terminalPlacesCursor();

// Chooses the terminal for the process (once, at its start) from whether standard input and
// output are terminals and whether the screen may be drawn on one. Nothing is written and no
// mode changes yet. From here on an exception that nobody catches gives the terminal back and
// aborts, with no words on standard error.
void chooseTerminal(bool inputIsTerminal, bool outputIsTerminal, bool placesCursor);
// Forgets any terminal without touching it (tests: a console in memory only; the host's reset).
void forgetTerminal();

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

// The end: the last changes drawn, the scrolling region, colours, wrapping and cursor as the
// terminal's own, the cursor at the start of a fresh line below the screen, and the modes put
// back exactly as they were found. Allocates nothing, so that a run out of memory still gives
// the terminal back.
void releaseTerminal();

// For the stop and continue signals. suspendTerminal gives the terminal back as
// releaseTerminal does, without a last frame (safe to call from a signal handler);
// resumeTerminal, after any stop, enters raw mode again whatever the modes are by then, and
// has the next refresh draw the whole screen.
void suspendTerminal();
void resumeTerminal();

}  // namespace sinedd::platform
