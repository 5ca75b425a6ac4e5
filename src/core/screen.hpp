// The text screen of 25 x 80 character-and-attribute cells, and the pure operations on it.
// Nothing here knows how the screen is shown: a terminal renderer reads the cells and the
// record of what changed since it last looked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sinedd {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
// Rows 1 to 24 scroll; the bottom row 25 stays outside them.
inline constexpr int kViewRows = 24;
inline constexpr int kBottomRow = 25;
// The cursor column of the pending-wrap state: column 80 has just been written.
inline constexpr int kPendingWrapColumn = 81;
inline constexpr std::uint8_t kStartAttribute = 7;

enum class CursorShape { Underline, HalfBlock };

struct ScreenCell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = kStartAttribute;
    friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

using ScreenRow = std::array<ScreenCell, kScreenColumns>;

struct ConsoleScreen {
    // Rows 1-24 live in a ring of storage rows so that a scroll moves one index, not the
    // cells: the top row of the view is storage row viewTop. Row 25 is storage row 24.
    std::array<ScreenRow, kScreenRows> storage{};
    int viewTop = 0;

    std::uint8_t attribute = kStartAttribute;
    int row = 1;
    int column = 1;
    bool keyLabelLine = false;
    bool cursorVisible = false;
    CursorShape cursorShape = CursorShape::Underline;

    // What changed since the renderer last looked: one bit per row (bit 0 is row 1), and
    // how often rows 1-24 scrolled as a whole.
    std::uint32_t dirtyRows = (1u << kScreenRows) - 1;
    unsigned viewScrolls = 0;
};

// The cells of a row, 1-25.
const ScreenRow& screenRow(const ConsoleScreen& screen, int row);
ScreenCell screenCell(const ConsoleScreen& screen, int row, int column);

// The display as found: its cursor. A cursor found on row 25 is moved to row 24 and rows
// 1-24 scroll up one.
void takeOverScreen(ConsoleScreen& screen, int foundRow, int foundColumn);

// Error 5 for a foreground outside 0-31 or a background outside 0-15; nothing changes then.
void setScreenColors(ConsoleScreen& screen, int foreground, int background);
// Blanks all rows in the current attribute (row 25 shows the key labels while they are on)
// and puts the cursor on row 1, column 1.
void clearScreenCells(ConsoleScreen& screen);
// Error 5 for a row outside 1-24 (1-25 while the key labels are off) or a column outside 1-80.
void placeScreenCursor(ConsoleScreen& screen, int row, int column);

// True for the codes that act instead of showing a glyph: 7, 9, 10, 11, 12, 13, 28-31.
constexpr bool isScreenControlCode(std::uint8_t c) { return c == 7 || (c >= 9 && c <= 13) || (c >= 28 && c <= 31); }

// One character by the control-code, wrap and scroll rules. Gives the number of bells the
// character asks for (code 7), which the caller sounds.
int writeScreenChar(ConsoleScreen& screen, std::uint8_t c);
// The same for every character of a text, runs of printable characters in one pass.
int writeScreenText(ConsoleScreen& screen, std::string_view text);
// writeScreenText of a text that holds no control code: its characters go in row by row,
// sixteen at a time, without a look at each.
void writeScreenPrintable(ConsoleScreen& screen, std::string_view text);
// The cells of `count` printable characters in one attribute, as writeScreenPrintable puts them
// in a row: sixteen at a time with SSE2 where the processor has it (fillPrintableCellsSse2),
// else one by one (fillPrintableCells), chosen when the program is built; the same cells.
void fillPrintableCells(ScreenCell* cells, const char* characters, std::size_t count, std::uint8_t attribute);
#if defined(__SSE2__)
void fillPrintableCellsSse2(ScreenCell* cells, const char* characters, std::size_t count, std::uint8_t attribute);
#endif
// The line end of all screen output.
void screenNewLine(ConsoleScreen& screen);

// A character of a message written through the operating system's output: carriage
// return, line feed, backspace, tab and bell act, everything else shows its glyph, and a
// line feed (or a wrap) on row 25 scrolls the whole screen, row 25 included.
int writeSystemChar(ConsoleScreen& screen, std::uint8_t c);

// Switches the key labels on row 25 on or off; the cursor stays where it was, and whatever
// stood on row 25 is gone either way.
void switchScreenKeyLabels(ConsoleScreen& screen);

// Rows 1-24 up by one; the new row 24 blank in the current attribute.
void scrollView(ConsoleScreen& screen);

}  // namespace sinedd
