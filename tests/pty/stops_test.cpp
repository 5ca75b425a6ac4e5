// Stops and signals at a real terminal: every signal that ends the process gives the terminal
// back, a stop from outside is followed by raw mode and a whole screen again, keys typed before
// the program started keep their Enter, the newest rows stay in view on 24 rows, and a weather
// file that is slow to come shows each day as it arrives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "pty/pty_harness.hpp"
#include "support/process.hpp"

namespace sinedd::pty {
namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine; a run that is deaf to what the test does never meets it.
constexpr auto kDeadline = 10s;

class StopsAtTheTerminal : public ::testing::Test {
protected:
    void SetUp() override { directory = testing::makeTempDirectory(); }
    void TearDown() override { testing::removeTree(directory); }

    void writeWeather(const std::string& days) { testing::writeFile(directory + "/WX.CSV", kStationHeader + days); }
    void expectTerminalGivenBack(const Session& session) {
        EXPECT_EQ(modeDifferences(session.modesBefore(), session.modesNow()), "");
        EXPECT_TRUE(session.cursor().visible);
        // Automatic wrapping, switched off for the drawing, is on again.
        const std::string& out = session.terminalOutput();
        const std::size_t off = out.rfind("\x1b[?7l");
        ASSERT_NE(off, std::string::npos);
        EXPECT_NE(out.find("\x1b[?7h", off), std::string::npos) << "wrapping is left off";
    }
    static bool isRaw(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

    std::string directory;
};

TEST_F(StopsAtTheTerminal, EverySignalThatEndsTheProcessGivesTheTerminalBack) {
    struct Row {
        int number;
        bool fault;   // re-raised after the terminal is given back, so it ends the process itself
    };
    const std::vector<Row> rows = {
        {SIGUSR1, false}, {SIGUSR2, false}, {SIGALRM, false}, {SIGVTALRM, false}, {SIGPROF, false},
        {SIGXCPU, false}, {SIGPOLL, false}, {SIGPWR, false},  {SIGSTKFLT, false}, {SIGRTMIN, false},
        {SIGSYS, true},   {SIGTRAP, true},  {SIGBUS, true},   {SIGFPE, true},     {SIGILL, true},
        {SIGSEGV, true},  {SIGABRT, true},
    };
    writeWeather(kDay);
    for (const Row& row : rows) {
        SCOPED_TRACE("signal " + std::to_string(row.number));
        Session session({.directory = directory, .attach = Attach::All, .input = {}});
        ASSERT_TRUE(session.waitForText("Lower Threshold Temperature")) << session.screenText();
        session.typeText("1");
        ASSERT_EQ(::kill(session.pid(), row.number), 0);
        ASSERT_TRUE(session.waitForExit(kDeadline)) << session.screenText();
        if (row.fault) {
            EXPECT_EQ(session.exitSignal(), row.number);
        } else {
            EXPECT_EQ(session.exitCode(), 128 + row.number);
        }
        expectTerminalGivenBack(session);
    }
}

// The shell may do anything to the terminal while the run is stopped by a signal it cannot
// catch: here it resets the modes (as `stty sane` does) and writes over the screen.
TEST_F(StopsAtTheTerminal, AfterAStopFromOutsideRawModeAndTheWholeScreenComeBack) {
    writeWeather(kDay);
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    ASSERT_TRUE(session.waitForText("Lower Threshold Temperature")) << session.screenText();
    session.typeText("15");
    const std::string before = session.screenText();

    ASSERT_EQ(::kill(session.pid(), SIGSTOP), 0);
    ASSERT_TRUE(session.waitUntilStopped(kDeadline));
    session.setModes(session.modesBefore());
    session.writeToTerminal("\x1b[2J\x1b[H[1]+  Stopped                 sinedd\n$ fg\n");
    session.settle();
    ASSERT_NE(session.screenText(), before);

    ASSERT_EQ(::kill(session.pid(), SIGCONT), 0);
    ASSERT_TRUE(session.waitUntil([&] { return isRaw(session.modesNow()); }, kDeadline))
        << modeDifferences(session.modesBefore(), session.modesNow());
    ASSERT_TRUE(session.waitUntil([&] { return session.screenText() == before; }, kDeadline))
        << "not drawn again whole:\n" << session.screenText();

    session.typeEach({keys::kEnter});
    ASSERT_TRUE(session.waitForText("Upper Threshold Temperature", kDeadline)) << "Enter was lost\n" << session.screenText();
    EXPECT_EQ(session.rowText(5), "Lower Threshold Temperature 15");
    session.typeEach({keys::kEnter});
    session.typeText("WX");
    session.typeEach({keys::kEnter});
    ASSERT_TRUE(session.waitForText("Press any key to finish", kDeadline)) << session.screenText();
    session.type("x");
    ASSERT_TRUE(session.waitForExit(kDeadline));
    EXPECT_EQ(session.exitCode(), 0);
    expectTerminalGivenBack(session);
}

// Typed during `sleep 1; sinedd`: the terminal's first modes turn each Enter into a line feed.
TEST_F(StopsAtTheTerminal, KeysTypedBeforeTheStartKeepTheirEnter) {
    writeWeather("7/15/2000,197,30,10\r\n");
    Session session({.directory = directory, .attach = Attach::All, .input = {}, .typedBeforeStart = "15\r28\rWX\r"});
    ASSERT_TRUE(session.modesBefore().c_iflag & ICRNL) << "the terminal starts in the modes a shell leaves";
    ASSERT_TRUE(session.waitForText("Press any key to finish", kDeadline)) << session.screenText();
    session.settle();
    EXPECT_EQ(session.rowText(5), "Lower Threshold Temperature 15");
    EXPECT_EQ(session.rowText(6), "Upper Threshold Temperature 28");
    EXPECT_EQ(session.rowText(7), "Filename w/o ext. (.csv):    WX");
    EXPECT_EQ(session.rowText(8), "7/15/2000, 197,  30.0,  10.0,   6.1,   0.3,   5.8");
    session.type("x");
    ASSERT_TRUE(session.waitForExit(kDeadline)) << session.screenText();
    EXPECT_EQ(session.exitCode(), 0);
    expectTerminalGivenBack(session);
}

// On 24 rows the terminal's last row shows row 25; once the cursor is there too (the pause
// written over the heading), the rows above it end at row 24, which holds the break.
TEST_F(StopsAtTheTerminal, OnTwentyFourRowsTheRowAboveThePauseIsShown) {
    // Eighty entries: the first prompt stands on row 24.
    for (int file = 1; file <= 79; ++file) testing::writeFile(directory + "/F" + std::to_string(file) + ".CSV", "");
    writeWeather(kDay);
    Session session({.directory = directory, .attach = Attach::All, .input = {}, .rows = 24});
    ASSERT_TRUE(session.waitForText("Lower Threshold Temperature")) << session.screenText();
    session.settle();
    ASSERT_EQ(session.rowText(23), "Lower Threshold Temperature");
    ASSERT_EQ(session.rowText(24), kHeading);

    session.typeEach({keys::kCtrlC});
    ASSERT_TRUE(session.waitForText("Hit any key to return to system", kDeadline)) << session.screenText();
    session.settle();
    // Rows 2-24 above row 25: the listing's last rows, its free space, the prompt's row.
    EXPECT_TRUE(std::regex_match(session.rowText(21), std::regex(" [0-9]+ Bytes free"))) << session.screenText();
    EXPECT_EQ(session.rowText(22), "");
    EXPECT_EQ(session.rowText(23), "Lower Threshold Temperature *Break*") << session.screenText();
    // Written over the heading, which keeps what the text does not cover.
    const std::string pause = "Hit any key to return to system";
    EXPECT_EQ(session.rowText(24), pause + kHeading.substr(pause.size()));
    EXPECT_EQ(session.cursor().row, 24);
    session.type("x");
    ASSERT_TRUE(session.waitForExit(kDeadline));
    EXPECT_EQ(session.exitCode(), 0);
    expectTerminalGivenBack(session);
}

// A weather file that another program writes slowly: each day is on the screen while the run
// waits for the next one.
TEST_F(StopsAtTheTerminal, ASlowWeatherFileShowsEachDayAsItComes) {
    // The listing shows regular files only: one for it to show.
    testing::writeFile(directory + "/LISTED.CSV", "");
    const std::string fifo = directory + "/WX.CSV";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Read and write: the program's reads wait for the writer instead of meeting the end.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    auto put = [&](const std::string& bytes) {
        ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    ASSERT_TRUE(session.waitForText("Lower Threshold Temperature")) << session.screenText();
    session.typeEach({keys::kEnter, keys::kEnter});
    session.typeText("WX");
    put(kStationHeader + kDay);
    session.typeEach({keys::kEnter});
    ASSERT_TRUE(session.waitForText(kDayLine, kDeadline)) << session.screenText();
    put("1/2/2000,2,50,30\r\n");
    ASSERT_TRUE(session.waitForText(" 1/2/2000,   2,", kDeadline))
        << session.screenText();
    EXPECT_EQ(session.screenText().find("Press any key"), std::string::npos);
    ::close(writer);
    ASSERT_TRUE(session.waitForText("Press any key to finish", kDeadline)) << session.screenText();
    session.type("x");
    ASSERT_TRUE(session.waitForExit(kDeadline));
    EXPECT_EQ(session.exitCode(), 0);
}

}  // namespace
}  // namespace sinedd::pty
