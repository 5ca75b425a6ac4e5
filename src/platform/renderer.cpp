// The drawing of the console screen on a terminal. Every byte it sends is one of these, so that
// no byte of a file or an answer reaches the terminal as anything but a glyph:
//
//   ESC [ ? 25 l        hide the cursor while cells are drawn
//   ESC [ ? 25 h        show it again, at the prompt and when the terminal is given back
//   ESC [ ? 7 l         no automatic wrap: a glyph in the last column leaves the cursor there
//   ESC [ ? 7 h         wrap again, when the terminal is given back
//   ESC [ H  ESC [ 2 J  home and clear, for the first frame and every frame that starts over
//   ESC [ r ; c H       move to row r, column c, before a cell that changed
//   ESC [ 0 ; f ; b m   a cell's colours: foreground f (30-37, 90-97 bright), background b
//                       (40-47); ESC [ 0 ; f ; b ; 5 m with the blink bit
//   ESC [ 0 m           the terminal's own colours, at the start and when it is given back
//   ESC [ 1 ; 24 r      rows 1-24 as the scrolling region, with ESC [ 24 ; 1 H and one line
//                       feed a row, so the terminal scrolls them itself
//   ESC [ r             no scrolling region again: after a scroll, and when given back
//   ESC [ 3 SP q        a blinking underline cursor: overwrite
//   ESC [ 1 SP q        a blinking block cursor: insert, the nearest to a half block
//   ESC [ 0 SP q        the terminal's own cursor shape, when given back after one was set
//   CR LF               on a terminal the screen fills, the fresh line below it when given back
//   UTF-8               each cell's code page 437 glyph, control codes included
//
// The bell (BEL, 7) is the one other control byte the program sends, from beep() in console/.

#include "platform/renderer.hpp"

#include <sys/ioctl.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <string_view>

#include "core/screen.hpp"
#include "platform/cp437.hpp"
#include "platform/standard_output.hpp"

namespace sinedd::platform {

namespace {

constexpr int kUnknown = 0;
constexpr long kRefreshNanoseconds = 30'000'000;

// What the terminal shows in one cell, as far as we know.
struct ShownCell {
    std::uint8_t character = 0;
    std::uint8_t attribute = 0;
    bool known = false;
};

// The longest glyph of the code page is three bytes of UTF-8; a cursor move is at most
// "ESC [ rrrrr ; ccccc H".
constexpr std::size_t kGlyphRoom = 4;
constexpr std::size_t kMoveRoom = 16;
// What drawing one row can add to the buffer at most: before each row there must be this much
// room, so that the buffer never needs to grow.
constexpr std::size_t kRowRoom = kScreenColumns * (kMoveRoom + kAttributeSequenceRoom + kGlyphRoom);
// A whole frame fits in one write, with room for the sequences around its rows.
constexpr std::size_t kOutputRoom = 96 * 1024;
static_assert(kScreenRows * kRowRoom + 4 * kRowRoom <= kOutputRoom);

// The renderer of the process: where it draws, what it believes the terminal shows, and the
// bytes of the frame being built.
struct Renderer {
    int fd = -1;
    ConsoleScreen* screen = nullptr;
    bool lost = false;

    int rows = kScreenRows;
    int columns = kScreenColumns;
    std::array<ShownCell, kScreenRows * kScreenColumns> shown{};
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

    timespec lastWrite{};
    std::size_t size = 0;
    char out[kOutputRoom];
};
Renderer g_renderer;

// What the signal handlers note for the next frame, and what the way back from one needs to
// know of the frames so far.
struct SignalNotes {
    volatile std::sig_atomic_t resized = 0;
    volatile std::sig_atomic_t redrawAll = 0;
    // A frame went out and the terminal has not been given back since.
    volatile std::sig_atomic_t drawn = 0;
    // The terminal's rows when the last frame was laid out.
    volatile std::sig_atomic_t rows = kScreenRows;
    // The cursor's shape was set: the terminal's own goes back.
    volatile std::sig_atomic_t shapeSet = 0;
};
SignalNotes g_notes;

// Async-signal-safe appends.
std::size_t appendText(char* buffer, std::size_t at, std::string_view text) {
    for (const char c : text) buffer[at++] = c;
    return at;
}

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

void add(std::string_view text) { g_renderer.size = appendText(g_renderer.out, g_renderer.size, text); }
void addNumber(int value) { g_renderer.size = appendNumber(g_renderer.out, g_renderer.size, value); }

void writeOut() {
    Renderer& r = g_renderer;
    clock_gettime(CLOCK_MONOTONIC, &r.lastWrite);
    if (r.size == 0) return;
    int failure = 0;
    try {
        failure = writeAllBytes(r.fd, std::string_view(r.out, r.size));
    } catch (...) {
        // A stop that ends the run from inside the write leaves part of a frame on the terminal:
        // the next frame, at the end, starts over.
        r.size = 0;
        r.clearNeeded = true;
        throw;
    }
    if (failure != 0) r.lost = true;
    r.size = 0;
    g_notes.drawn = 1;
}

// Before anything that adds up to `room` bytes.
void makeRoom(std::size_t room) {
    if (kOutputRoom - g_renderer.size < room) writeOut();
}

void querySize() {
    Renderer& r = g_renderer;
    winsize size{};
    if (::ioctl(r.fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        r.rows = size.ws_row;
        r.columns = size.ws_col;
    } else {
        r.rows = kScreenRows;
        r.columns = kScreenColumns;
    }
    g_notes.rows = r.rows;
}

void moveTo(int row, int column) {
    Renderer& r = g_renderer;
    if (r.cursorRow == row && r.cursorColumn == column) return;
    add("\x1b[");
    addNumber(row);
    add(";");
    addNumber(column);
    add("H");
    r.cursorRow = row;
    r.cursorColumn = column;
}

void hideWhileDrawing() {
    if (g_renderer.cursorVisible != 0) {
        add("\x1b[?25l");
        g_renderer.cursorVisible = 0;
    }
}

ShownCell& shownCell(int row, int column) {
    return g_renderer.shown[static_cast<std::size_t>((row - 1) * g_renderer.shownColumns + (column - 1))];
}

// The first frame, after a resize and after a stop: the terminal is cleared and every cell
// drawn again; nothing of the terminal's own state is trusted.
void startOver() {
    Renderer& r = g_renderer;
    add("\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J");
    r.cursorVisible = 0;
    r.cursorShape = -1;
    r.attribute = -1;
    r.cursorRow = 1;
    r.cursorColumn = 1;
    r.shownRows = std::min(r.rows, kScreenRows);
    r.shownColumns = std::min(r.columns, kScreenColumns);
    r.shown.fill(ShownCell{});
    r.shownTopRow = 0;
    r.clearNeeded = false;
}

// The scrolling rows scrolled by the terminal itself, so that a few new lines cost a few rows.
void scrollShownView(unsigned count) {
    Renderer& r = g_renderer;
    hideWhileDrawing();
    // The terminal's scrolling region is the view's rows, its cursor on the last of them.
    add("\x1b[1;");
    addNumber(kViewRows);
    add("r\x1b[");
    addNumber(kViewRows);
    add(";1H");
    for (unsigned i = 0; i < count; ++i) add("\n");
    add("\x1b[r");
    r.cursorRow = kUnknown;
    r.cursorColumn = kUnknown;
    const int n = static_cast<int>(count);
    for (int row = 1; row <= kViewRows; ++row) {
        for (int column = 1; column <= r.shownColumns; ++column) {
            shownCell(row, column) = row + n <= kViewRows ? shownCell(row + n, column) : ShownCell{};
        }
    }
}

int terminalRowOf(int screenRow, int cursorRow) {
    for (int row = 1; row <= g_renderer.shownRows; ++row) {
        if (shownScreenRow(row, g_renderer.rows, cursorRow) == screenRow) return row;
    }
    return kUnknown;
}

void drawRow(int terminalRow, const ScreenRow& cells) {
    Renderer& r = g_renderer;
    makeRoom(kRowRoom);
    for (int column = 1; column <= r.shownColumns; ++column) {
        const ScreenCell& cell = cells[static_cast<std::size_t>(column - 1)];
        ShownCell& shown = shownCell(terminalRow, column);
        // twin: startOver and every cell drawn
        if (shown.known && shown.character == cell.character && shown.attribute == cell.attribute) continue;
        hideWhileDrawing();
        moveTo(terminalRow, column);
        if (r.attribute != cell.attribute) {
            r.size += attributeSequence(cell.attribute, r.out + r.size);
            r.attribute = cell.attribute;
        }
        // Every cell goes out as its glyph, so no byte of a file or an answer can ever act
        // on the terminal as a control byte.
        add(cp437ToUtf8(cell.character));
        shown = ShownCell{cell.character, cell.attribute, true};
        // With automatic wrapping off the cursor stays on the last column.
        r.cursorColumn = column < r.columns ? column + 1 : kUnknown;
    }
}

void placeCursor(const ConsoleScreen& screen) {
    Renderer& r = g_renderer;
    const int row = terminalRowOf(screen.row, screen.row);
    if (row == kUnknown) return;
    // Hidden or not, the terminal's cursor stands where the screen's is, for whatever else
    // follows the terminal's cursor (a screen reader, a multiplexer).
    moveTo(row, std::min({screen.column, kScreenColumns, r.columns}));
    if (!screen.cursorVisible) {
        if (r.cursorVisible != 0) {
            add("\x1b[?25l");
            r.cursorVisible = 0;
        }
        return;
    }
    // Underline for overwriting, a block for inserting: the nearest the terminal has to a
    // lower half block. Both blink, as the text screen's cursor does.
    const int shape = screen.cursorShape == CursorShape::Underline ? 3 : 1;
    if (r.cursorShape != shape) {
        add("\x1b[");
        addNumber(shape);
        add(" q");
        r.cursorShape = shape;
        g_notes.shapeSet = 1;
    }
    if (r.cursorVisible != 1) {
        add("\x1b[?25h");
        r.cursorVisible = 1;
    }
}

// Collects the changes of the screen into the output buffer, writing it out whenever it
// might not take the next row.
void composeFrame() {
    Renderer& r = g_renderer;
    ConsoleScreen& screen = *r.screen;
    if (g_notes.resized != 0) {
        g_notes.resized = 0;
        querySize();
        r.clearNeeded = true;
    }
    if (g_notes.redrawAll != 0) {
        g_notes.redrawAll = 0;
        r.clearNeeded = true;
    }
    makeRoom(kRowRoom);
    bool everything = false;
    if (r.clearNeeded) {
        startOver();
        everything = true;
    }
    const bool fullLayout = r.rows >= kScreenRows && r.columns >= kScreenColumns;
    // twin: startOver and every cell drawn
    if (!everything && fullLayout && screen.viewScrolls > 0 && screen.viewScrolls < static_cast<unsigned>(kViewRows)) {
        scrollShownView(screen.viewScrolls);
    }
    screen.viewScrolls = 0;

    const int topRow = shownScreenRow(1, r.rows, screen.row);
    if (topRow != r.shownTopRow) everything = true;
    r.shownTopRow = topRow;
    for (int row = 1; row <= r.shownRows; ++row) {
        const int screenRowNumber = shownScreenRow(row, r.rows, screen.row);
        if (screenRowNumber == 0) continue;
        // twin: startOver and every cell drawn
        if (!everything && (screen.dirtyRows & (1u << (screenRowNumber - 1))) == 0) continue;
        drawRow(row, screenRow(screen, screenRowNumber));
    }
    screen.dirtyRows = 0;
    makeRoom(kRowRoom);
    placeCursor(screen);
}

// The text palette numbers its colours blue-green-red (1 blue, 4 red), the terminal's
// colours count red-green-blue (31 red, 34 blue): bits 0 and 2 trade places.
int terminalColour(int paletteColour) {
    return ((paletteColour & 1) << 2) | (paletteColour & 2) | ((paletteColour & 4) >> 2);
}

}  // namespace

std::size_t attributeSequence(std::uint8_t attribute, char* out) {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    std::size_t at = appendText(out, 0, "\x1b[0;");
    at = appendNumber(out, at, (foreground < 8 ? 30 : 90) + terminalColour(foreground & 7));
    out[at++] = ';';
    at = appendNumber(out, at, 40 + terminalColour(background));
    if ((attribute & 0x80) != 0) at = appendText(out, at, ";5");
    out[at++] = 'm';
    return at;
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

void startRenderer(int fd, ConsoleScreen& screen) {
    resetRenderer();
    g_renderer.fd = fd;
    g_renderer.screen = &screen;
    querySize();
    clock_gettime(CLOCK_MONOTONIC, &g_renderer.lastWrite);
}

void resetRenderer() {
    g_renderer = Renderer{};
    g_notes = SignalNotes{};
}

bool rendererDraws() { return g_renderer.screen != nullptr && g_renderer.fd >= 0 && !g_renderer.lost; }

void drawFrame() {
    if (!rendererDraws()) return;
    composeFrame();
    writeOut();
}

void drawFrameIfDue() {
    if (!rendererDraws()) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // In 64 bits: a long of 32 holds only two seconds of nanoseconds.
    const std::int64_t elapsed = static_cast<std::int64_t>(now.tv_sec - g_renderer.lastWrite.tv_sec) * 1'000'000'000 +
                                 (now.tv_nsec - g_renderer.lastWrite.tv_nsec);
    if (elapsed >= kRefreshNanoseconds || g_notes.resized != 0) drawFrame();
}

void noteResize() { g_notes.resized = 1; }

void noteRedrawAll() { g_notes.redrawAll = 1; }

std::size_t endOfDrawing(char* buffer) {
    if (g_notes.drawn == 0) return 0;
    // The region's reset homes the cursor, so it comes before the cursor's place. The colours
    // go back before the line end, so that the row it brings in is blank in the terminal's own.
    std::size_t at = appendText(buffer, 0, "\x1b[r\x1b[0m\x1b[?7h");
    if (g_notes.shapeSet != 0) at = appendText(buffer, at, "\x1b[0 q");
    at = appendText(buffer, at, "\x1b[?25h\x1b[");
    const int rows = g_notes.rows;
    if (rows > kScreenRows) {
        at = appendNumber(buffer, at, kScreenRows + 1);
        at = appendText(buffer, at, ";1H");
    } else {
        at = appendNumber(buffer, at, rows);
        at = appendText(buffer, at, ";1H\r\n");
    }
    return at;
}

void markGivenBack() {
    g_notes.drawn = 0;
    g_notes.redrawAll = 1;
}

}  // namespace sinedd::platform
