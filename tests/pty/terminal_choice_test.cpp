// Which terminal a run draws on and takes its keys from, and where it leaves the terminal's
// cursor: no controlling terminal, a terminal that cannot place a cursor, and the fresh line
// below the screen at the end on terminals of every usual size.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pty/pty_harness.hpp"
#include "support/process.hpp"
#include "support/run_texts.hpp"

namespace sinedd::pty {
namespace {

using namespace std::chrono_literals;

class TerminalChoice : public ::testing::Test {
protected:
    void SetUp() override {
        directory = testing::makeTempDirectory();
        testing::writeFile(directory + "/WX.CSV", kStationHeader + kDay);
    }
    void TearDown() override { testing::removeTree(directory); }

    static bool isRaw(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (modes.c_iflag & ICRNL) == 0; }
    // Waits for raw mode, then types the default thresholds, WX and the key of the finish, each
    // once the one before has been taken.
    static void answerAndFinish(Session& session, const std::function<bool(std::string_view)>& shows) {
        ASSERT_TRUE(session.waitUntil([&] { return isRaw(session.modesNow()); }))
            << modeDifferences(session.modesBefore(), session.modesNow());
        ASSERT_TRUE(session.waitUntil([&] { return shows("Lower Threshold Temperature"); })) << session.screenText();
        session.typeEach({keys::kEnter});
        ASSERT_TRUE(session.waitUntil([&] { return shows("Upper Threshold Temperature"); })) << session.screenText();
        session.typeEach({keys::kEnter});
        ASSERT_TRUE(session.waitUntil([&] { return shows("Filename w/o ext. (.csv):"); })) << session.screenText();
        session.typeText("WX");
        session.typeEach({keys::kEnter});
        ASSERT_TRUE(session.waitUntil([&] { return shows("Press any key to finish"); })) << session.screenText();
        EXPECT_TRUE(isRaw(session.modesNow()));
        session.type("x");
        ASSERT_TRUE(session.waitForExit()) << session.screenText();
    }

    std::string directory;
};

// A session leader with no controlling terminal (setsid, some job runners) has no /dev/tty; the
// keys' terminal is the one put in raw mode and drawn on, reached through its name where
// standard input was opened for reading only.
TEST_F(TerminalChoice, WithNoControllingTerminalTheKeysTerminalIsUsed) {
    struct Row {
        const char* what;
        Attach attach;
        bool inputReadOnly;
    };
    const Row rows[] = {
        {"screen text redirected, keys from a read-only terminal", Attach::InputOnly, true},
        {"screen text redirected, keys from the terminal", Attach::InputOnly, false},
        {"every stream on the terminal", Attach::All, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Session session({.directory = directory,
                         .attach = row.attach,
                         .input = {},
                         .controllingTerminal = false,
                         .inputReadOnly = row.inputReadOnly});
        const bool redirected = row.attach == Attach::InputOnly;
        answerAndFinish(session, [&](std::string_view text) {
            return (redirected ? session.redirectedOutput() : session.screenText()).find(text) != std::string::npos;
        });
        EXPECT_EQ(session.exitCode(), 0);
        EXPECT_EQ(testing::readFile(directory + "/WX.SIN"),
                  " WX,  45.5, -120.25,  350,  2000\r\n" + testing::kReportHeadingLine + kDayLine + "\r\n");
        EXPECT_EQ(modeDifferences(session.modesBefore(), session.modesNow()), "");
        EXPECT_TRUE(endsOnAFreshLineBelowTheScreen(session));
        if (!redirected) {
            // The screen was drawn: its heading stands on row 25, one row up after the end.
            EXPECT_EQ(session.rowText(24), kHeading) << session.screenText();
        } else {
            // The screen takes only the echo of what is typed, and it was drawn.
            EXPECT_NE(session.screenText().find("WX"), std::string::npos) << session.screenText();
            EXPECT_NE(session.redirectedOutput().find(kDayLine + "\r\nPress any key to finish \r\n"), std::string::npos)
                << testing::visible(session.redirectedOutput());
        }
    }
}

// An editor's shell buffer says TERM=dumb: no sequence reaches it, the screen's text comes as
// the plain lines of a redirected output, and the keys still come from the terminal in raw mode.
TEST_F(TerminalChoice, ADumbTerminalGetsPlainLines) {
    const std::string transcript = testing::kScreenHeadingLine + directoryLine(directory) +
                                   "\r\nWX      .CSV      \r\n @@DIGITS@@ Bytes free\r\n\r\n"
                                   "Lower Threshold Temperature \r\nUpper Threshold Temperature \r\n"
                                   "Filename w/o ext. (.csv):    WX\r\n" +
                                   kDayLine + "\r\nPress any key to finish \r\n";
    for (const Attach attach : {Attach::All, Attach::InputOnly}) {
        SCOPED_TRACE(attach == Attach::All ? "every stream on the terminal" : "screen text redirected");
        Session session({.directory = directory, .attach = attach, .input = {}, .term = "dumb"});
        const auto shows = [&](std::string_view text) {
            const std::string& out = attach == Attach::All ? session.terminalOutput() : session.redirectedOutput();
            return out.find(text) != std::string::npos;
        };
        answerAndFinish(session, shows);
        EXPECT_EQ(session.exitCode(), 0);
        EXPECT_EQ(modeDifferences(session.modesBefore(), session.modesNow()), "");
        std::string plain = attach == Attach::All ? session.terminalOutput() : session.redirectedOutput();
        // The terminal's own output processing puts a carriage return before each line feed.
        for (std::size_t at = plain.find("\r\r\n"); at != std::string::npos; at = plain.find("\r\r\n", at)) plain.erase(at, 1);
        EXPECT_EQ(plain.find('\x1b'), std::string::npos) << testing::visible(plain);
        std::string expected = transcript;
        const std::size_t digits = expected.find("@@DIGITS@@");
        const std::size_t free = plain.find(" Bytes free");
        ASSERT_NE(free, std::string::npos) << testing::visible(plain);
        const std::size_t start = plain.rfind('\n', free) + 2;
        expected.replace(digits, 10, plain.substr(start, free - start));
        EXPECT_EQ(plain, expected);
        if (attach == Attach::InputOnly) {
            EXPECT_EQ(session.terminalOutput(), "");
        }
    }
}

// The shell's next lines go below the screen, and scroll the whole terminal: no scrolling
// region is left behind, whether the run ends by its finish, by a termination signal or by a
// fault, which gives the terminal back from its signal handler.
TEST_F(TerminalChoice, TheEndLeavesAFreshLineBelowTheScreen) {
    enum class End { Finish, Termination, Fault };
    struct Size {
        int rows, columns;
    };
    const Size sizes[] = {{25, 80}, {24, 80}, {30, 100}};
    const End ends[] = {End::Finish, End::Termination, End::Fault};
    for (const Size size : sizes) {
        for (const End end : ends) {
            SCOPED_TRACE(std::to_string(size.rows) + " x " + std::to_string(size.columns) + ", end " +
                         std::to_string(static_cast<int>(end)));
            Session session({.directory = directory, .attach = Attach::All, .input = {}, .rows = size.rows, .columns = size.columns});
            answerWithDefaultThresholds(session, "WX");
            session.settle();
            // The heading's row before the end: the last shown row of the screen.
            const int headingRow = std::min(size.rows, 25);
            ASSERT_EQ(session.rowText(headingRow), kHeading) << session.screenText();
            switch (end) {
                case End::Finish: session.type("x"); break;
                case End::Termination: ASSERT_EQ(::kill(session.pid(), SIGTERM), 0); break;
                case End::Fault: ASSERT_EQ(::kill(session.pid(), SIGILL), 0); break;
            }
            ASSERT_TRUE(session.waitForExit()) << session.screenText();
            EXPECT_TRUE(endsOnAFreshLineBelowTheScreen(session));
            EXPECT_EQ(modeDifferences(session.modesBefore(), session.modesNow()), "");

            // What the shell writes next.
            session.writeToTerminal("one\ntwo\n");
            session.settle();
            const int shiftedHeading = size.rows <= 25 ? headingRow - 3 : headingRow;
            EXPECT_EQ(session.rowText(shiftedHeading), kHeading) << session.screenText();
            EXPECT_EQ(session.rowText(shiftedHeading + 1), "one") << session.screenText();
            EXPECT_EQ(session.rowText(shiftedHeading + 2), "two") << session.screenText();
            EXPECT_EQ(session.cursor().row, shiftedHeading + 3);
            EXPECT_EQ(session.cursor().column, 1);
        }
    }
}

// A stop gives the terminal back as an end does, so the shell's lines go below the screen; once
// continued, the run takes the terminal again, draws its whole screen and goes on.
TEST_F(TerminalChoice, AStopLeavesAFreshLineBelowTheScreen) {
    for (const int rows : {25, 24, 30}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        Session session({.directory = directory, .attach = Attach::All, .input = {}, .rows = rows, .asJob = true});
        answerWithDefaultThresholds(session, "WX");
        session.settle();
        const int headingRow = std::min(rows, 25);
        ASSERT_EQ(session.rowText(headingRow), kHeading) << session.screenText();
        ASSERT_EQ(::kill(-session.foregroundGroup(), SIGTSTP), 0);
        ASSERT_TRUE(session.waitUntilStopped()) << session.screenText();
        session.settle();
        EXPECT_TRUE(endsOnAFreshLineBelowTheScreen(session));
        EXPECT_EQ(modeDifferences(session.modesBefore(), session.modesNow()), "");
        session.writeToTerminal("[1]+  Stopped\n");
        session.settle();
        const int stoppedRow = rows <= 25 ? rows - 1 : 26;
        EXPECT_EQ(session.rowText(stoppedRow), "[1]+  Stopped") << session.screenText();
        EXPECT_EQ(session.rowText(stoppedRow - 1), kHeading) << session.screenText();

        ASSERT_EQ(::kill(-session.foregroundGroup(), SIGCONT), 0);
        ASSERT_TRUE(session.waitUntil([&] { return session.rowText(headingRow) == kHeading && session.rowText(26).empty(); }))
            << session.screenText();
        session.type("x");
        ASSERT_TRUE(session.waitForExit()) << session.screenText();
        EXPECT_EQ(session.exitCode(), 0);
        EXPECT_TRUE(endsOnAFreshLineBelowTheScreen(session));
        EXPECT_EQ(modeDifferences(session.modesBefore(), session.modesNow()), "");
    }
}

}  // namespace
}  // namespace sinedd::pty
