// The drawing of the console screen on a terminal, with ANSI/xterm sequences.
//
// The screen is drawn at the terminal's top-left in its normal screen; only cells that changed
// are drawn again, and what is drawn is collected in one buffer of fixed size and written with
// few system calls. Nothing here allocates memory once the process has started, so that a run
// that has run out of it can still draw its last frame and give the terminal back. The modes
// of the terminal are not the renderer's business (terminal.hpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace sinedd {
struct ConsoleScreen;
}

namespace sinedd::platform {

// From now on the frames of `screen` go to `fd`; the first clears the terminal and draws every
// cell. Nothing is written yet.
void startRenderer(int fd, ConsoleScreen& screen);
// Forgets the terminal without writing anything (the host's reset).
void resetRenderer();

// Whether frames are drawn: started, and no write to the terminal has failed (a terminal that
// refuses a write is gone, and nothing more is drawn on it).
bool rendererDraws();

// Draws what changed on the screen since the last frame.
void drawFrame();
// The same when about 30 ms have passed since the last write, or a resize waits to be drawn.
void drawFrameIfDue();

// Async-signal-safe: the terminal's size may have changed; the next frame asks and draws all.
void noteResize();
// Async-signal-safe: the terminal's content is not what the renderer drew (another program
// had it meanwhile); the next frame starts over.
void noteRedrawAll();

// The room the bytes of endOfDrawing need at most.
inline constexpr std::size_t kEndOfDrawingRoom = 64;
// Async-signal-safe. The bytes that give the terminal back after the last frame: no scrolling
// region, the terminal's own colours, wrapping and cursor shape, the cursor shown at the start
// of a fresh line below the last row the screen was drawn on (on a terminal that the screen
// fills, its last row, which the line end scrolls up). Writes them into `buffer` (at least
// kEndOfDrawingRoom bytes) and gives their number; 0 when nothing has been drawn since the
// terminal was last given back.
std::size_t endOfDrawing(char* buffer);
// After those bytes went out: the terminal is given back, and a later frame starts over.
void markGivenBack();

// The pieces of the drawing that tests check on their own.

// The room an attribute's SGR sequence needs at most.
inline constexpr std::size_t kAttributeSequenceRoom = 16;
// The SGR sequence of an attribute byte, written into `out` (kAttributeSequenceRoom bytes);
// gives its length. Each palette colour as the terminal colour of the same name, foreground
// 0-7 among 30-37 and 8-15 among 90-97, background among 40-47, bit 7 as blink (5).
std::size_t attributeSequence(std::uint8_t attribute, char* out);

// Which screen row terminal row `terminalRow` (1-based) shows, on a terminal with
// `terminalRows` rows, while the cursor is on `cursorRow`; 0 for a row below the screen.
// From 25 rows on, row for row; on fewer, the last row shows row 25 and the rows above it
// consecutive rows of 1-24 that keep the cursor's row in sight (row 24 while it is on 25).
int shownScreenRow(int terminalRow, int terminalRows, int cursorRow);

}  // namespace sinedd::platform
