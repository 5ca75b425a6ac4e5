// The console screen as a terminal shows it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "pty/pty_harness.hpp"
#include "support/process.hpp"

namespace sinedd::pty {
namespace {

// One day at 50 and 30: with the default thresholds 40 degree-days, all below the upper.
std::string dayRecord(const std::string& date, int dayOfYear) {
    return date + "," + std::to_string(dayOfYear) + ",50,30\r\n";
}

std::string dayLineAfterDate(int dayOfYear) {
    std::string doy = std::to_string(dayOfYear);
    doy.insert(0, 4 - doy.size(), ' ');
    return "," + doy + ",  50.0,  30.0,  40.0,   0.0,  40.0";
}

class ScreenOnTerminal : public ::testing::Test {
protected:
    void SetUp() override { directory = testing::makeTempDirectory(); }
    void TearDown() override { testing::removeTree(directory); }

    void writeWeatherFile(const std::string& name, const std::string& days) {
        testing::writeFile(directory + "/" + name, kStationHeader + days);
    }

    void expectModesAsBefore(const Session& session) {
        EXPECT_EQ(modeDifferences(session.modesBefore(), session.modesNow()), "");
    }

    std::string directory;
};

TEST_F(ScreenOnTerminal, TheStartUpScreen) {
    for (const char* name : {"SITE1.CSV", "SITE2.CSV", "FARM1990.CSV", "TEST.CSV"}) writeWeatherFile(name, "");
    ASSERT_EQ(::mkdir((directory + "/OLD.CSV").c_str(), 0755), 0);
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    ASSERT_TRUE(session.waitForText("Lower Threshold Temperature")) << session.screenText();
    session.settle();

    EXPECT_TRUE(screenMatches(session, directoryLine(directory) + R"(
@@ANY@@
@@ANY@@
 @@DIGITS@@ Bytes free

Lower Threshold Temperature


















  CalDate, DOY,    Tx,    Tn,   DDL,   DDU,    DD)"));

    // The entries come in the directory's order: four fill row 2, the fifth starts row 3.
    std::multiset<std::string> listed;
    const std::u32string second = session.rowCharacters(2);
    const std::u32string third = session.rowCharacters(3);
    for (int at = 0; at < 72; at += 18) listed.insert(std::string(second.begin() + at, second.begin() + at + 18));
    listed.insert(std::string(third.begin(), third.begin() + 18));
    EXPECT_EQ(listed, (std::multiset<std::string>{"SITE1   .CSV      ", "SITE2   .CSV      ", "FARM1990.CSV      ",
                                                  "OLD     .CSV<DIR> ", "TEST    .CSV      "}));
    EXPECT_EQ(session.rowText(3).size(), 18u - 6u);

    const EmulatedCursor cursor = session.cursor();
    EXPECT_EQ(cursor.row, 6);
    EXPECT_EQ(cursor.column, 29);
    // White on black, no blink, in every cell of the 80 x 25 screen.
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const EmulatedCell cell = session.cell(row, column);
            ASSERT_EQ(cell.foreground, 15) << row << "," << column;
            ASSERT_EQ(cell.background, 0) << row << "," << column;
            ASSERT_FALSE(cell.blink) << row << "," << column;
        }
    }
}

TEST_F(ScreenOnTerminal, FortyDayLinesScrollAboveTheHeading) {
    std::string days;
    for (int day = 1; day <= 40; ++day) days += dayRecord("1/" + std::to_string(day) + "/2000", day);
    writeWeatherFile("WX.CSV", days);
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    answerWithDefaultThresholds(session, "WX");
    session.settle();

    // Rows 1-22 hold days 19 to 40, then the finish prompt; the cursor waits on row 24.
    std::string expected;
    for (int day = 19; day <= 40; ++day) {
        std::string date = "1/" + std::to_string(day) + "/2000";
        date.insert(0, 9 - date.size(), ' ');
        expected += date + dayLineAfterDate(day) + "\n";
    }
    expected += "Press any key to finish\n\n" + kHeading;
    EXPECT_TRUE(screenMatches(session, expected));
    EXPECT_EQ(session.cursor().row, 24);
    EXPECT_EQ(session.cursor().column, 1);

    session.type("x");
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitCode(), 0);
    EXPECT_TRUE(screenMatches(session, scrolledUpOneRow(expected)));
    EXPECT_TRUE(endsOnAFreshLineBelowTheScreen(session));
    expectModesAsBefore(session);
    EXPECT_EQ(session.bells(), 0);
}

TEST_F(ScreenOnTerminal, ControlBytesOfAFileShowAsGlyphs) {
    writeWeatherFile("WX.CSV", dayRecord("\x01\x02\x1b[2J\x7f", 1) + dayRecord("\x1b]0;t\x07", 2));
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    answerWithDefaultThresholds(session, "WX");
    session.settle();

    // The dates' bytes, aligned into nine columns; the bell of the second takes no cell.
    EXPECT_EQ(session.rowText(8), "  \u263A\u263B\u2190[2J\u2302" + dayLineAfterDate(1));
    EXPECT_EQ(session.rowText(9), "   \u2190]0;t" + dayLineAfterDate(2));
    EXPECT_TRUE(screenMatches(session, directoryLine(directory) + R"(
WX      .CSV
 @@DIGITS@@ Bytes free

Lower Threshold Temperature
Upper Threshold Temperature
Filename w/o ext. (.csv):    WX
@@ANY@@
@@ANY@@
Press any key to finish














  CalDate, DOY,    Tx,    Tn,   DDL,   DDU,    DD)"));
    // Nothing but the drawing's own sequences reached the terminal: no byte of the file
    // as the control byte it is (the byte 7 of the second date rings the bell).
    for (const char c : {'\x01', '\x02', '\x7f'}) EXPECT_EQ(session.terminalOutput().find(c), std::string::npos) << int{c};
    EXPECT_EQ(session.terminalOutput().find("\x1b]0;"), std::string::npos);
    EXPECT_EQ(session.bells(), 1);
}

TEST_F(ScreenOnTerminal, BellAndFormFeedInADateActAsControlCodes) {
    writeWeatherFile("WX.CSV", dayRecord("1/1\x07", 1) + dayRecord("1/2\x0c", 2));
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    answerWithDefaultThresholds(session, "WX");
    session.settle();

    EXPECT_EQ(session.bells(), 1);
    // The form feed blanked the screen, row 25 included, and the second day's line went on
    // at the top left with the blank that fills its date field.
    EXPECT_TRUE(screenMatches(session, " " + dayLineAfterDate(2) + "\nPress any key to finish\n"));
    session.type("x");
    ASSERT_TRUE(session.waitForExit());
    EXPECT_EQ(session.exitCode(), 0);
    expectModesAsBefore(session);
}

TEST_F(ScreenOnTerminal, RawModeWhileRunningAndTheModesBackAfterwards) {
    writeWeatherFile("WX.CSV", dayRecord("1/1/2000", 1));
    for (const Attach attach : {Attach::All, Attach::InputOnly}) {
        SCOPED_TRACE(attach == Attach::All ? "all streams on the terminal" : "only standard input on it");
        Session session({.directory = directory, .attach = attach, .input = {}});
        // While the run waits for an answer the terminal is in raw mode.
        ASSERT_TRUE(session.waitUntil([&] {
            const termios modes = session.modesNow();
            return (modes.c_lflag & (ECHO | ICANON | ISIG)) == 0;
        })) << modeDifferences(session.modesBefore(), session.modesNow());
        const termios raw = session.modesNow();
        EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
        EXPECT_EQ(raw.c_oflag, session.modesBefore().c_oflag);
        EXPECT_EQ(raw.c_cflag, session.modesBefore().c_cflag);

        session.typeEach({keys::kEnter, keys::kEnter, "W", "X", keys::kEnter, "x"});
        ASSERT_TRUE(session.waitForExit()) << session.screenText();
        EXPECT_EQ(session.exitCode(), 0);
        expectModesAsBefore(session);
        EXPECT_TRUE(session.cursor().visible);
        if (attach == Attach::InputOnly) {
            // The screen text went to standard output; the terminal got none of it.
            EXPECT_NE(session.redirectedOutput().find(kHeading + "\r\n"), std::string::npos);
            EXPECT_NE(session.redirectedOutput().find("Press any key to finish \r\n"), std::string::npos);
            EXPECT_EQ(session.screenText().find("CalDate"), std::string::npos) << session.screenText();
        }
    }
}

TEST_F(ScreenOnTerminal, AnswersFromAFileWithTheScreenOnTheTerminal) {
    writeWeatherFile("WX.CSV", dayRecord("1/1/2000", 1));
    Session session({.directory = directory, .attach = Attach::OutputOnly, .input = "\r\rWX\rx"});
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitCode(), 0);
    EXPECT_TRUE(endsOnAFreshLineBelowTheScreen(session));
    EXPECT_TRUE(screenMatches(session, scrolledUpOneRow(directoryLine(directory) + R"(
WX      .CSV
 @@DIGITS@@ Bytes free

Lower Threshold Temperature
Upper Threshold Temperature
Filename w/o ext. (.csv):    WX
 1/1/2000,   1,  50.0,  30.0,  40.0,   0.0,  40.0
Press any key to finish















  CalDate, DOY,    Tx,    Tn,   DDL,   DDU,    DD)")));
    expectModesAsBefore(session);
}

TEST_F(ScreenOnTerminal, ASmallerTerminalShowsRowTwentyFiveOnItsLastRow) {
    writeWeatherFile("WX.CSV", dayRecord("1/1/2000", 1));
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    ASSERT_TRUE(session.waitForText("Lower Threshold Temperature")) << session.screenText();
    session.settle();
    session.resize(24, 60);
    // A resize during a wait for a key is drawn at once, before any key.
    ASSERT_TRUE(session.waitUntil([&] { return session.rowText(24) == kHeading; })) << session.screenText();
    session.type("1");
    ASSERT_TRUE(session.waitForText("Lower Threshold Temperature 1")) << session.screenText();
    session.settle();
    std::string line = directoryLine(directory);
    EXPECT_EQ(session.rowText(1), line.substr(0, 60));
    EXPECT_EQ(session.rowText(4), "");
    EXPECT_EQ(session.rowText(5), "Lower Threshold Temperature 1");
    EXPECT_EQ(session.rowText(23), "");
}

TEST_F(ScreenOnTerminal, AFewLinesAtATimeScrollTheRowsAboveTheHeading) {
    // Eighty entries fill rows 2-21, so the first prompt stands on row 24 and every later
    // line scrolls rows 1-24 by one or a few rows between two refreshes.
    for (int file = 1; file <= 79; ++file) writeWeatherFile("F" + std::to_string(file) + ".CSV", "");
    std::string days;
    for (int day = 1; day <= 5; ++day) days += dayRecord("1/" + std::to_string(day) + "/2000", day);
    writeWeatherFile("WX.CSV", days);
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    ASSERT_TRUE(session.waitForText("Lower Threshold Temperature")) << session.screenText();
    session.settle();
    EXPECT_EQ(session.rowText(24), "Lower Threshold Temperature");
    answerWithDefaultThresholds(session, "WX");
    session.settle();

    EXPECT_TRUE(screenMatches(session, R"(@@ANY@@
@@ANY@@
@@ANY@@
@@ANY@@
@@ANY@@
@@ANY@@
@@ANY@@
@@ANY@@
@@ANY@@
@@ANY@@
@@ANY@@

 @@DIGITS@@ Bytes free

Lower Threshold Temperature
Upper Threshold Temperature
Filename w/o ext. (.csv):    WX
 1/1/2000,   1,  50.0,  30.0,  40.0,   0.0,  40.0
 1/2/2000,   2,  50.0,  30.0,  40.0,   0.0,  40.0
 1/3/2000,   3,  50.0,  30.0,  40.0,   0.0,  40.0
 1/4/2000,   4,  50.0,  30.0,  40.0,   0.0,  40.0
 1/5/2000,   5,  50.0,  30.0,  40.0,   0.0,  40.0
Press any key to finish

  CalDate, DOY,    Tx,    Tn,   DDL,   DDU,    DD)"));
    // Rows 1-11 are the last eleven rows of the listing, four different entries each; the
    // eighty entries are a multiple of four, so an empty row follows them.
    std::set<std::string> entries;
    for (int row = 1; row <= 11; ++row) {
        const std::u32string cells = session.rowCharacters(row);
        for (int at = 0; at < 72; at += 18) {
            const std::string entry(cells.begin() + at, cells.begin() + at + 18);
            EXPECT_NE(entry.find(".CSV      "), std::string::npos) << row << ": " << entry;
            entries.insert(entry);
        }
    }
    EXPECT_EQ(entries.size(), 44u) << session.screenText();
}

// Every cell as the emulator shows it, a row a line (its characters, colours and blink), and
// the cursor as the last line.
std::vector<std::string> everyCell(const Session& session) {
    std::vector<std::string> rows;
    for (int row = 1; row <= session.rows(); ++row) {
        std::string cells;
        for (int column = 1; column <= session.columns(); ++column) {
            const EmulatedCell cell = session.cell(row, column);
            for (const char32_t c : cell.characters) cells += std::to_string(static_cast<long>(c)) + "/";
            cells += std::to_string(cell.foreground) + "," + std::to_string(cell.background) + (cell.blink ? "b " : " ");
        }
        rows.push_back(cells);
    }
    const EmulatedCursor cursor = session.cursor();
    rows.push_back("cursor " + std::to_string(cursor.row) + "," + std::to_string(cursor.column) +
                   (cursor.visible ? " shown" : " hidden"));
    return rows;
}

// The frames of a run send only the cells that changed and let the terminal scroll rows 1-24
// itself; the terminal must then show what one frame that clears it and draws every cell shows.
TEST_F(ScreenOnTerminal, WhatChangedAndScrolledEndsAsTheWholeScreenDrawnAnew) {
    // With eighty entries the first prompt stands on row 24, and every later line scrolls.
    for (int file = 1; file <= 79; ++file) writeWeatherFile("F" + std::to_string(file) + ".CSV", "");
    std::string days;
    for (int day = 1; day <= 30; ++day) {
        days += "1/" + std::to_string(day) + "/2000," + std::to_string(day) + "," + std::to_string(50 + day % 13) +
                "," + std::to_string(30 + day % 7) + "\r\n";
    }
    writeWeatherFile("WX.CSV", days);
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    answerWithDefaultThresholds(session, "WX");
    session.settle();
    ASSERT_NE(session.terminalOutput().find("\x1b[1;24r"), std::string::npos) << "the terminal never scrolled";
    const std::vector<std::string> drawnByParts = everyCell(session);
    const std::string shown = session.screenText();

    // Another program's text over it, then a continuation: the next frame starts over.
    session.writeToTerminal("\x1b[2J\x1b[H\x1b[7mnot the program's\x1b[0m\n");
    session.settle();
    ASSERT_NE(everyCell(session), drawnByParts);
    ASSERT_EQ(::kill(session.pid(), SIGCONT), 0);
    ASSERT_TRUE(session.waitUntil([&] { return session.screenText().find("not the program's") == std::string::npos; }))
        << "not drawn again:\n" << session.screenText();
    session.settle();
    const std::vector<std::string> drawnWhole = everyCell(session);
    for (std::size_t row = 0; row < drawnWhole.size(); ++row) {
        if (drawnWhole[row] == drawnByParts[row]) continue;
        ADD_FAILURE() << (row < 25 ? "row " + std::to_string(row + 1) : drawnWhole[row] + " against " + drawnByParts[row])
                      << " differs; drawn by parts:\n" << shown << "drawn whole:\n" << session.screenText();
        break;
    }

    session.type("x");
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitCode(), 0);
}

}  // namespace
}  // namespace sinedd::pty
