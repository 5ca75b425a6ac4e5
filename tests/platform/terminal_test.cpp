/*
 * Runs the terminal code against a pseudo-terminal in a child process and checks both what is
 * drawn and which modes are set. A test notes the modes it finds, points the standard streams,
 * then calls chooseTerminal, takeOverTerminal and refreshTerminal in that order. The slave side's
 * modes tell whether raw mode is on, and the bytes drained from the master side tell whether a
 * screen was drawn. Releasing or suspending must restore the noted modes and, where a screen was
 * drawn, write the closing sequence.
 */
#include "platform/terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "core/screen.hpp"
#include "support/child.hpp"
#include "support/process.hpp"

namespace sinedd::platform {
namespace {

using testing::inChild;

// A pseudo-terminal whose output the test reads back. Each test runs in a child process,
// whose standard streams it puts on the terminal or elsewhere at will.
struct Pty {
    int master = -1;
    int slave = -1;
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        // Leaves slave at -1 on failure, which the tests assert on before they use the terminal.
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        // The bytes arrive as written, without the line feed's carriage return.
        termios modes{};
        ::tcgetattr(slave, &modes);
        modes.c_oflag &= static_cast<tcflag_t>(~OPOST);
        ::tcsetattr(slave, TCSANOW, &modes);
    }
    // The master side is non-blocking, so the loop ends when nothing is waiting. A second call
    // returns only what was written since the first.
    std::string drain() const {
        std::string out;
        char bytes[4096];
        for (ssize_t n; (n = ::read(master, bytes, sizeof bytes)) > 0;) out.append(bytes, static_cast<std::size_t>(n));
        return out;
    }
    termios modes() const {
        termios now{};
        ::tcgetattr(slave, &now);
        return now;
    }
};

// Raw here means no line editing, no echo, no signal keys and no turning of a carriage return into
// a line feed.
bool isRaw(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (modes.c_iflag & ICRNL) == 0; }
bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}
// Hides the cursor, turns line wrap off, resets the colours, homes the cursor and clears the
// screen.
constexpr const char* kClearing = "\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
// Undoes the scrolling region, colours, wrap and hidden cursor, then moves to row 25 and starts a
// fresh line below it.
constexpr const char* kGivenBack = "\x1b[r\x1b[0m\x1b[?7h\x1b[?25h\x1b[25;1H\r\n";

// Where the screen is drawn and which terminal goes into raw mode, from the standard streams.
TEST(Terminal, TheTerminalInUseFollowsTheStandardStreams) {
    struct Row {
        const char* what;
        bool inputOnTerminal, inputReadOnly, outputOnTerminal, placesCursor;
        bool drawn, raw;
    };
    const Row rows[] = {
        {"output on the terminal", false, false, true, true, true, true},
        {"input on it, opened for reading only", true, true, false, true, true, true},
        {"both on it", true, false, true, true, true, true},
        {"a dumb terminal with the keys on it", true, false, true, false, false, true},
        {"a dumb terminal with only the output on it", false, false, true, false, false, false},
    };
    for (const Row& row : rows) {
        EXPECT_PASSED(inChild([&] {
            const Pty pty;
            ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
            const termios found = pty.modes();
            int elsewhere[2];
            ASSERT_EQ(::pipe(elsewhere), 0);
            const std::string byName = "/proc/self/fd/" + std::to_string(pty.slave);
            // Opening the descriptor again by its /proc name gives one that cannot be written to,
            // yet this row still expects the frame to be drawn.
            const int input = row.inputReadOnly ? ::open(byName.c_str(), O_RDONLY | O_NOCTTY) : pty.slave;
            ::dup2(row.inputOnTerminal ? input : elsewhere[0], STDIN_FILENO);
            ::dup2(row.outputOnTerminal ? pty.slave : elsewhere[1], STDOUT_FILENO);
            ConsoleScreen screen;
            chooseTerminal(row.inputOnTerminal, row.outputOnTerminal, row.placesCursor);
            takeOverTerminal(screen);
            refreshTerminal();
            EXPECT_EQ(isRaw(pty.modes()), row.raw);
            // Drained before the release, so that the later drain holds the closing bytes alone.
            const std::string frame = pty.drain();
            EXPECT_EQ(frame.rfind(kClearing, 0) == 0, row.drawn) << testing::visible(frame);
            if (!row.drawn) {
                EXPECT_EQ(frame, "");
            }
            releaseTerminal();
            EXPECT_TRUE(sameModes(pty.modes(), found));
            EXPECT_EQ(pty.drain(), row.drawn ? kGivenBack : "");
        })) << row.what;
    }
}

// Before a stop the terminal is given back as at the end; after it, raw mode comes back whatever
// the modes were meanwhile, and the next refresh draws everything anew.
TEST(Terminal, ASuspensionGivesTheTerminalBackAndResumingTakesItAgain) {
    EXPECT_PASSED(inChild([] {
        const Pty pty;
        ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
        const termios found = pty.modes();
        ::dup2(pty.slave, STDIN_FILENO);
        ::dup2(pty.slave, STDOUT_FILENO);
        ConsoleScreen screen;
        chooseTerminal(true, true, true);
        takeOverTerminal(screen);
        refreshTerminal();
        // Discards the first frame, so that the next drain shows only what the suspension writes.
        pty.drain();

        suspendTerminal();
        EXPECT_EQ(pty.drain(), kGivenBack);
        EXPECT_TRUE(sameModes(pty.modes(), found));
        suspendTerminal();
        EXPECT_EQ(pty.drain(), "") << "given back once";

        // Turns echo and line editing on during the suspension. Resuming must set raw mode again,
        // and the release must still restore the modes first found, not these.
        termios sane = found;
        sane.c_lflag |= ECHO | ICANON;
        ::tcsetattr(pty.slave, TCSANOW, &sane);
        resumeTerminal();
        EXPECT_TRUE(isRaw(pty.modes()));
        refreshTerminal();
        const std::string frame = pty.drain();
        EXPECT_EQ(frame.rfind(kClearing, 0), 0u) << testing::visible(frame);
        releaseTerminal();
        EXPECT_TRUE(sameModes(pty.modes(), found));
    }));
}

}  // namespace
}  // namespace sinedd::platform
