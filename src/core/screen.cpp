/*
 * Applies output characters, scrolls and cursor moves to the cells of a ConsoleScreen, and records
 * which rows a renderer must draw again. Row numbers become storage rows in one place, so a scroll
 * turns the ring instead of moving cells. Two sets of rules share these steps: writeScreenChar,
 * writeScreenText and writeScreenPrintable scroll only rows 1-24, while writeSystemChar scrolls
 * row 25 too. Both leave the cursor at column 81 after filling a row and wrap only when the next
 * glyph comes.
 */
#include "core/screen.hpp"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/errors.hpp"

namespace sinedd {

namespace {

constexpr std::uint32_t kViewMask = (1u << kViewRows) - 1;
constexpr std::uint32_t kAllRowsMask = (1u << kScreenRows) - 1;
constexpr int kBottomStorage = kScreenRows - 1;

// Rows count from 1. With viewTop 23, row 1 is storage row 23 and row 2 wraps round to (23 + 2 -
// 1) % 24 = 0. Row 25 must be caught first, as the modulo would fold it onto a view row.
int storageIndex(const ConsoleScreen& screen, int row) {
    if (row == kBottomRow) return kBottomStorage;
    return (screen.viewTop + row - 1) % kViewRows;
}

ScreenRow& rowCells(ConsoleScreen& screen, int row) { return screen.storage[storageIndex(screen, row)]; }

// Sets bits and never clears them, so marks add up until the reader of the record resets them.
void markRow(ConsoleScreen& screen, int row) { screen.dirtyRows |= 1u << (row - 1); }

void blankRow(ConsoleScreen& screen, int row) {
    rowCells(screen, row).fill(ScreenCell{' ', screen.attribute});
    markRow(screen, row);
}

// Ten labels of eight columns: "1" to "9" and "10", each padded with blanks.
void writeKeyLabels(ConsoleScreen& screen) {
    ScreenRow& cells = rowCells(screen, kBottomRow);
    cells.fill(ScreenCell{' ', screen.attribute});
    for (int key = 1; key <= 10; ++key) {
        const int at = (key - 1) * 8;
        if (key < 10) {
            cells[at].character = static_cast<std::uint8_t>('0' + key);
        } else {
            cells[at].character = '1';
            cells[at + 1].character = '0';
        }
    }
    markRow(screen, kBottomRow);
}

// Needs a column of 1-80. Writing column 80 leaves 81 and the row unchanged, so a full row does
// not scroll by itself.
void putCell(ConsoleScreen& screen, std::uint8_t c) {
    rowCells(screen, screen.row)[screen.column - 1] = ScreenCell{c, screen.attribute};
    markRow(screen, screen.row);
    ++screen.column;
}

void writePrintable(ConsoleScreen& screen, std::uint8_t c) {
    if (screen.column == kPendingWrapColumn) screenNewLine(screen);
    putCell(screen, c);
}

// Rows 1-25 up by one: the view scrolls and row 25 moves up into row 24.
void scrollWholeScreen(ConsoleScreen& screen) {
    // The order matters: the scroll frees row 24, row 25 is copied into it, and only then is row
    // 25 blanked.
    scrollView(screen);
    rowCells(screen, kViewRows) = rowCells(screen, kBottomRow);
    blankRow(screen, kBottomRow);
    screen.dirtyRows = kAllRowsMask;
}

// Keeps the column, unlike screenNewLine; on row 25 the cursor stays there and the contents move
// instead.
void systemLineFeed(ConsoleScreen& screen) {
    if (screen.row == kBottomRow) {
        scrollWholeScreen(screen);
    } else {
        ++screen.row;
    }
}

}  // namespace

const ScreenRow& screenRow(const ConsoleScreen& screen, int row) { return screen.storage[storageIndex(screen, row)]; }

// The column must be 1-80; the pending-wrap column 81 has no cell.
ScreenCell screenCell(const ConsoleScreen& screen, int row, int column) { return screenRow(screen, row)[column - 1]; }

void takeOverScreen(ConsoleScreen& screen, int foundRow, int foundColumn) {
    // Positions outside the screen are pulled to its edge: a found row of 0 becomes 1, and one of
    // 30 becomes 25 and is then treated as the bottom row.
    screen.row = std::clamp(foundRow, 1, kScreenRows);
    screen.column = std::clamp(foundColumn, 1, kScreenColumns);
    if (screen.row == kBottomRow) {
        scrollView(screen);
        screen.row = kViewRows;
    }
}

void setScreenColors(ConsoleScreen& screen, int foreground, int background) {
    if (foreground < 0 || foreground > 31 || background < 0 || background > 15) raiseError(5);
    // Foregrounds 16-31 are colours 0-15 with the top bit set, and backgrounds 8-15 repeat 0-7.
    // Foreground 20 on background 9 gives 128 + 1 * 16 + 4 = 148.
    screen.attribute = static_cast<std::uint8_t>((foreground >= 16 ? 128 : 0) + (background % 8) * 16 + foreground % 16);
}

void clearScreenCells(ConsoleScreen& screen) {
    // viewTop may keep its value, since all 24 rows of the ring are blanked.
    for (int row = 1; row <= kViewRows; ++row) blankRow(screen, row);
    if (screen.keyLabelLine) {
        writeKeyLabels(screen);
    } else {
        blankRow(screen, kBottomRow);
    }
    screen.row = 1;
    screen.column = 1;
}

void placeScreenCursor(ConsoleScreen& screen, int row, int column) {
    const int lastRow = screen.keyLabelLine ? kViewRows : kBottomRow;
    if (row < 1 || row > lastRow || column < 1 || column > kScreenColumns) raiseError(5);
    screen.row = row;
    screen.column = column;
}


void scrollView(ConsoleScreen& screen) {
    // Turning the ring makes the old top row's storage the new row 24, so blankRow must come after
    // it. From viewTop 0 to 1, row 24 is (1 + 23) % 24 = 0, the former row 1.
    screen.viewTop = (screen.viewTop + 1) % kViewRows;
    blankRow(screen, kViewRows);
    // Each view row now shows other storage, so all 24 count as changed although only one was
    // written.
    screen.dirtyRows |= kViewMask;
    ++screen.viewScrolls;
}

void screenNewLine(ConsoleScreen& screen) {
    screen.column = 1;
    if (screen.row == kBottomRow) {
        // A line end on row 25 returns the cursor to the scrolling rows and leaves row 25's cells
        // alone.
        screen.row = kViewRows;
        scrollView(screen);
    } else if (screen.row == kViewRows) {
        scrollView(screen);
    } else {
        ++screen.row;
    }
}

int writeScreenChar(ConsoleScreen& screen, std::uint8_t c) {
    switch (c) {
        case 7:
            return 1;
        case 9:
            // At least one blank is written, even on a tab stop. From column 73 the blanks fill
            // 73-80 and stop at 81, with the wrap still pending.
            do {
                writePrintable(screen, ' ');
            } while ((screen.column - 1) % 8 != 0);
            return 0;
        // Either code is a full line end, so 13 followed by 10 moves down two rows.
        case 10:
        case 13:
            screenNewLine(screen);
            return 0;
        case 11:
            screen.row = 1;
            screen.column = 1;
            return 0;
        case 12:
            clearScreenCells(screen);
            return 0;
        case 28:
            // Column 80 and the pending 81 both step to the next row's start; on rows 24 and 25
            // the cursor stays put.
            if (screen.column >= kScreenColumns) {
                if (screen.row <= kViewRows - 1) {
                    ++screen.row;
                    screen.column = 1;
                }
            } else {
                ++screen.column;
            }
            return 0;
        case 29:
            // From the pending column 81 this gives column 80 on the same row.
            if (screen.column > 1) {
                --screen.column;
            } else if (screen.row >= 2 && screen.row <= kViewRows) {
                --screen.row;
                screen.column = kScreenColumns;
            }
            return 0;
        case 30:
            // The vertical moves keep the column and never cross between rows 24 and 25.
            if (screen.row >= 2 && screen.row <= kViewRows) --screen.row;
            return 0;
        case 31:
            if (screen.row <= kViewRows - 1) ++screen.row;
            return 0;
        default:
            writePrintable(screen, c);
            return 0;
    }
}

int writeScreenText(ConsoleScreen& screen, std::string_view text) {
    int bells = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto c = static_cast<std::uint8_t>(text[at]);
        if (isScreenControlCode(c)) {
            bells += writeScreenChar(screen, c);
            ++at;
            continue;
        }
        // twin: writeScreenChar for each character
        // A run of printable characters: as much of it as fits the row goes in at once.
        if (screen.column == kPendingWrapColumn) screenNewLine(screen);
        // Fetched after the wrap, which can change both the row and the ring. Nothing scrolls
        // during the inner loop, so the reference stays right.
        ScreenRow& cells = rowCells(screen, screen.row);
        int column = screen.column;
        while (at < text.size() && column <= kScreenColumns) {
            const auto p = static_cast<std::uint8_t>(text[at]);
            if (isScreenControlCode(p)) break;
            cells[column - 1] = ScreenCell{p, screen.attribute};
            ++column;
            ++at;
        }
        screen.column = column;
        markRow(screen, screen.row);
    }
    return bells;
}

void fillPrintableCells(ScreenCell* cells, const char* characters, std::size_t count, std::uint8_t attribute) {
    for (std::size_t i = 0; i < count; ++i) cells[i] = ScreenCell{static_cast<std::uint8_t>(characters[i]), attribute};
}

#if defined(__SSE2__)
void fillPrintableCellsSse2(ScreenCell* cells, const char* characters, std::size_t count, std::uint8_t attribute) {
    // The interleaving below writes raw bytes, so it depends on this exact layout.
    static_assert(sizeof(ScreenCell) == 2 && offsetof(ScreenCell, character) == 0, "a cell is its character, then its attribute");
    const __m128i attributes = _mm_set1_epi8(static_cast<char>(attribute));
    std::size_t i = 0;
    // Each character next to the attribute: sixteen characters make sixteen cells.
    for (; i + 16 <= count; i += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i), _mm_unpacklo_epi8(sixteen, attributes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + i + 8), _mm_unpackhi_epi8(sixteen, attributes));
    }
    // The remaining 0-15 characters go one by one: 40 characters take two passes and leave 8.
    fillPrintableCells(cells + i, characters + i, count - i, attribute);
}
#endif

void writeScreenPrintable(ConsoleScreen& screen, std::string_view text) {
    const char* next = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        if (screen.column == kPendingWrapColumn) screenNewLine(screen);
        ScreenCell* cell = rowCells(screen, screen.row).data() + (screen.column - 1);
        // After the wrap check the room is 1-80, so every pass advances. 100 characters from
        // column 71 go in as 10, 80 and 10, ending at column 11.
        const std::size_t room = static_cast<std::size_t>(kPendingWrapColumn - screen.column);
        const std::size_t count = left < room ? left : room;
        // twin: writeScreenChar for each character
#if defined(__SSE2__)
        // twin: fillPrintableCells
        fillPrintableCellsSse2(cell, next, count, screen.attribute);
#else
        fillPrintableCells(cell, next, count, screen.attribute);
#endif
        screen.column += static_cast<int>(count);
        markRow(screen, screen.row);
        next += count;
        left -= count;
    }
}

int writeSystemChar(ConsoleScreen& screen, std::uint8_t c) {
    switch (c) {
        case 7:
            return 1;
        case 8:
            // Moves without erasing, and stops at column 1 rather than going up a row.
            if (screen.column > 1) --screen.column;
            return 0;
        case 9:
            do {
                writeSystemChar(screen, ' ');
            } while ((screen.column - 1) % 8 != 0);
            return 0;
        case 10:
            systemLineFeed(screen);
            return 0;
        case 13:
            screen.column = 1;
            return 0;
        default:
            // The wrap uses systemLineFeed, so on row 25 it moves the whole screen up and the
            // glyph lands on the blanked row 25.
            if (screen.column == kPendingWrapColumn) {
                screen.column = 1;
                systemLineFeed(screen);
            }
            putCell(screen, c);
            return 0;
    }
}

void switchScreenKeyLabels(ConsoleScreen& screen) {
    // Flipped first, as the new state decides what row 25 gets and which rows placeScreenCursor
    // then accepts.
    screen.keyLabelLine = !screen.keyLabelLine;
    if (screen.keyLabelLine) {
        writeKeyLabels(screen);
    } else {
        blankRow(screen, kBottomRow);
    }
}

}  // namespace sinedd
