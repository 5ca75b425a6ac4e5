/*
 * Three parts of the drawing are checked: the colour sequence for an attribute byte, the choice of
 * screen rows that fit a terminal, and the bytes that give the terminal back. The first two are
 * plain calls with tables of results. The last needs a terminal, so a pseudo-terminal of a chosen
 * size is handed to startRenderer. The renderer keeps its state between calls, which makes the
 * order matter: start, draw, then ask for the end bytes, with noteResize before the next frame
 * when the size has changed.
 */
#include "platform/renderer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "core/screen.hpp"

namespace sinedd::platform {
namespace {

TEST(TerminalColours, AttributeBytesInPaletteOrder) {
    struct Case {
        std::uint8_t attribute;
        const char* sequence;
    };
    // The low four bits are the foreground, the next three the background and the top bit is
    // blinking. The palette counts blue as 1 and red as 4, where the terminal has them the other
    // way round: 0x46 has foreground 6, which becomes 33, and background 4, which becomes 41.
    // Foregrounds from 8 up use the bright codes, so 0x8E gives 93, with 5 for the blinking.
    const Case cases[] = {
        {0x07, "\x1b[0;37;40m"},   {0x0F, "\x1b[0;97;40m"},   {0x00, "\x1b[0;30;40m"},
        {0x08, "\x1b[0;90;40m"},   {0x1F, "\x1b[0;97;44m"},   {0x70, "\x1b[0;30;47m"},
        {0x8E, "\x1b[0;93;40;5m"}, {0xFF, "\x1b[0;97;47;5m"}, {0x46, "\x1b[0;33;41m"},   {0x13, "\x1b[0;36;44m"},   {0x0C, "\x1b[0;91;40m"},
    };
    for (const Case& c : cases) {
        char sequence[kAttributeSequenceRoom];
        const std::size_t length = attributeSequence(c.attribute, sequence);
        EXPECT_EQ(std::string(sequence, length), c.sequence) << int{c.attribute};
    }
}

TEST(TerminalLayout, RowsShownOnTerminalsOfEverySize) {
    struct Case {
        int terminalRows, cursorRow;
        std::vector<int> shown;   // screen row on terminal rows 1, 2, ...
    };
    std::vector<int> identity;
    for (int row = 1; row <= 25; ++row) identity.push_back(row);
    std::vector<int> tall = identity;
    // A terminal row below the 25 of the screen shows none of them, which is 0.
    tall.push_back(0);
    tall.push_back(0);
    std::vector<int> fromOne, fromTwo;
    for (int row = 1; row <= 23; ++row) {
        fromOne.push_back(row);
        fromTwo.push_back(row + 1);
    }
    // The bottom terminal row keeps screen row 25, so 24 terminal rows leave 23 for screen rows 1
    // to 24. With the cursor on row 23 they show 1 to 23; on row 24 they have to move down to 2 to
    // 24.
    fromOne.push_back(25);
    fromTwo.push_back(25);
    // With 10 terminal rows, 9 are left above row 25. A cursor on row 20 makes them end there, 12
    // to 20, while one on row 5 leaves them at the top, 1 to 9.
    const Case cases[] = {
        {25, 24, identity},
        {27, 1, tall},
        {24, 1, fromOne},
        {24, 23, fromOne},
        {24, 24, fromTwo},
        // The cursor on row 25: the rows above end at row 24.
        {24, 25, fromTwo},
        {10, 25, {16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
        {10, 20, {12, 13, 14, 15, 16, 17, 18, 19, 20, 25}},
        {10, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 25}},
        {1, 12, {25}},
    };
    for (const Case& c : cases) {
        std::vector<int> shown;
        for (int row = 1; row <= static_cast<int>(c.shown.size()); ++row) {
            shown.push_back(shownScreenRow(row, c.terminalRows, c.cursorRow));
        }
        EXPECT_EQ(shown, c.shown) << c.terminalRows << " rows, cursor on " << c.cursorRow;
    }
}

// A pseudo-terminal of a given size, its output read back by the test.
class SizedTerminal {
public:
    SizedTerminal(int rows, int columns) {
        // O_NOCTTY, here and for the slave, keeps the pseudo-terminal from becoming the
        // controlling terminal of the test process.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave_ < 0) throw std::runtime_error("no pty slave");
        resize(rows, columns);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~SizedTerminal() {
        ::close(slave_);
        ::close(master_);
    }
    // The test process does not have this as its controlling terminal, so the change brings it no
    // SIGWINCH. The tests call noteResize themselves.
    void resize(int rows, int columns) const {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(slave_, TIOCSWINSZ, &size);
    }
    int fd() const { return slave_; }
    // Everything written to the terminal so far.
    std::string drain() const {
        std::string out;
        char bytes[4096];
        // The master does not block, so the read fails once the output is used up. A blocking one
        // would wait for good, since the slave is still open.
        for (ssize_t n; (n = ::read(master_, bytes, sizeof bytes)) > 0;) out.append(bytes, static_cast<std::size_t>(n));
        return out;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// An empty result means that there is nothing to give back.
std::string endBytes() {
    char buffer[kEndOfDrawingRoom];
    return std::string(buffer, endOfDrawing(buffer));
}

// The terminal given back: no region, its own colours and wrapping, the cursor shown, and on a
// fresh line below the screen, with the line end that scrolls a terminal that the screen fills.
TEST(TerminalEnd, TheCursorGoesToAFreshLineBelowTheRowsDrawn) {
    constexpr const char* kReset = "\x1b[r\x1b[0m\x1b[?7h\x1b[?25h";
    struct Case {
        int rows;
        std::string end;
    };
    // From 26 rows up there is a free row below the screen, and the cursor goes to row 26 even
    // when the terminal has 50. With 25 or fewer it goes to the last row, where the line end
    // scrolls.
    const Case cases[] = {
        {25, std::string(kReset) + "\x1b[25;1H\r\n"},
        {24, std::string(kReset) + "\x1b[24;1H\r\n"},
        {10, std::string(kReset) + "\x1b[10;1H\r\n"},
        {26, std::string(kReset) + "\x1b[26;1H"},
        {50, std::string(kReset) + "\x1b[26;1H"},
    };
    for (const Case& c : cases) {
        const SizedTerminal terminal(c.rows, 80);
        ConsoleScreen screen;
        startRenderer(terminal.fd(), screen);
        EXPECT_EQ(endBytes(), "") << "nothing drawn yet";
        drawFrame();
        terminal.drain();
        EXPECT_EQ(endBytes(), c.end) << c.rows << " rows";
        // After this the end bytes are empty, so a second ending of the run has nothing to send.
        markGivenBack();
        EXPECT_EQ(endBytes(), "") << "given back once";
    }
}

TEST(TerminalEnd, AResizeAndACursorShapeAreGivenBackToo) {
    const SizedTerminal terminal(25, 80);
    ConsoleScreen screen;
    startRenderer(terminal.fd(), screen);
    // A visible cursor makes the frame set a cursor shape. That is why the end bytes here contain
    // \x1b[0 q, which the test above does not expect.
    screen.cursorVisible = true;
    drawFrame();
    terminal.resize(40, 120);
    noteResize();
    drawFrame();
    const std::string frames = terminal.drain();
    EXPECT_NE(frames.find("\x1b[3 q"), std::string::npos) << "the underline cursor";
    EXPECT_EQ(endBytes(), "\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[26;1H");
    // Shrinking from 40 rows to 24 takes the free row away, so the end moves from row 26 to row 24
    // with a line end. The shape set earlier still has to be given back.
    terminal.resize(24, 80);
    noteResize();
    drawFrame();
    EXPECT_EQ(endBytes(), "\x1b[r\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[24;1H\r\n");
}

}  // namespace
}  // namespace sinedd::platform
