// The process's text screen of 25 x 80 cells and its character output.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/screen.hpp"

namespace sinedd {

// Set once at the start of the process: whether each standard stream is the console.
struct StreamFlags {
    bool inputRedirected = false;
    bool outputRedirected = false;
};

// Reads the flags from the host and readies the console for the run: a standard stream
// that is closed is opened on /dev/null first, and the terminal to draw on is chosen.
void startConsole();
// Tests: a fresh console with the given flags, its screen in memory only.
void resetConsole(StreamFlags flags);
StreamFlags streamFlags();
// The screen's cells and cursor, for the terminal that shows them and for tests.
ConsoleScreen& consoleScreen();

struct CursorPosition {
    int row;
    int column;   // 81: pending wrap
};

void setColors(int foreground, int background);
void clearScreen();
void placeCursor(int row, int column);
CursorPosition cursorPosition();
void putChar(std::uint8_t c);
void putScreenChar(std::uint8_t c);
void putText(std::string_view text);
void newLine();
// putText of a text that holds no code the screen acts on (isScreenControlCode), in pieces
// (their ends given, the last at the end of the text), then newLine: the same, but a redirected
// standard output takes each piece as it is, without looking for line ends.
void putPrintableLine(std::string_view text, const std::uint8_t* ends, std::size_t count);
int cursorColumn();
int screenWidth();
void showCursor(CursorShape shape);
void hideCursor();
void beep();
void putSystemText(std::string_view text);
void switchKeyLabelLine();
void listFiles(std::string_view pattern);
void releaseScreen();

}  // namespace sinedd
