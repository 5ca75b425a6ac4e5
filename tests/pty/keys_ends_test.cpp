// The ends of a run at a real terminal: the break, the finish, the handler's end, the default
// report, and a termination signal.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <regex>
#include <string>
#include <thread>

#include "pty/pty_harness.hpp"
#include "support/process.hpp"
#include "support/run_texts.hpp"

namespace sinedd::pty {
namespace {

using namespace std::chrono_literals;

// The station line and the heading that open the report, compared byte for byte.
const std::string kReportHead = " WX,  45.5, -120.25,  350,  2000\r\n" + testing::kReportHeadingLine;
constexpr int kPromptRow = 5;
// Longer than the pause before the last key, so that the key typed after it counts.
constexpr auto kPastThePause = 600ms;

// The process of the program running in a directory: the session keeps its own to itself.
pid_t programIn(const std::string& directory) {
    // Finds the process by its working directory, which is the test's own temporary one. The
    // result stays -1 if no process matches, and callers must check that before sending a signal.
    DIR* proc = ::opendir("/proc");
    pid_t found = -1;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        // Names with anything but digits are not processes.
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        char cwd[PATH_MAX];
        // readlink adds no terminating zero, so the text is built from the returned length. A
        // process that has ended or may not be inspected gives -1 and is passed over.
        const ssize_t n = ::readlink(("/proc/" + pid + "/cwd").c_str(), cwd, sizeof cwd - 1);
        if (n > 0 && std::string(cwd, static_cast<std::size_t>(n)) == directory) found = std::stoi(pid);
    }
    ::closedir(proc);
    return found;
}

// Each test writes its own weather file, since the tests need runs of different lengths. The
// report is looked for beside it as WX.SIN.
class EndsAtTheTerminal : public ::testing::Test {
protected:
    void SetUp() override { directory = testing::makeTempDirectory(); }
    void TearDown() override { testing::removeTree(directory); }

    void writeWeather(const std::string& days) { testing::writeFile(directory + "/WX.CSV", kStationHeader + days); }
    // The last Enter is not followed by a wait for quiet: the day lines may keep coming.
    void answer(Session& session, std::string_view baseName) {
        ASSERT_TRUE(session.waitForText("Lower Threshold Temperature")) << session.screenText();
        session.typeEach({keys::kEnter, keys::kEnter});
        session.typeText(baseName);
        session.type(keys::kEnter);
    }
    // Holds for every way a run can end, so tests call it once the program has exited.
    void expectTerminalGivenBack(const Session& session) {
        EXPECT_EQ(modeDifferences(session.modesBefore(), session.modesNow()), "");
        EXPECT_TRUE(session.cursor().visible);
    }
    // A missing report shows that the run ended before it opened its output.
    bool reportExists() const { return ::access((directory + "/WX.SIN").c_str(), F_OK) == 0; }

    std::string directory;
};

TEST_F(EndsAtTheTerminal, CtrlCAtTheFirstPromptBreaksAndPausesForOneKey) {
    writeWeather(kDay);
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    ASSERT_TRUE(session.waitForText("Lower Threshold Temperature")) << session.screenText();
    session.typeText("12");
    // Left puts the cursor on the 2 before the break. The break text must still follow the whole
    // answer and not overwrite its last character.
    session.typeEach({keys::kLeft, keys::kCtrlC});
    ASSERT_TRUE(session.waitForText("Hit any key to return to system")) << session.screenText();
    EXPECT_EQ(session.rowText(kPromptRow), "Lower Threshold Temperature 12*Break*");
    EXPECT_EQ(session.rowText(kPromptRow + 1), "Hit any key to return to system");
    // Waiting this long shows that the pause does not end by itself, and it lets the key typed
    // next count.
    session.settle(kPastThePause);
    EXPECT_FALSE(session.exited()) << "the pause waits for a key";

    session.type("x");
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitCode(), 0);
    // The rows scrolled up by one for the fresh line at the end.
    EXPECT_EQ(session.rowText(kPromptRow), "Hit any key to return to system");
    EXPECT_TRUE(endsOnAFreshLineBelowTheScreen(session));
    expectTerminalGivenBack(session);
    EXPECT_FALSE(reportExists()) << "no file was opened yet";
}

TEST_F(EndsAtTheTerminal, TheFinishAndTheHandlersEndDoNotPause) {
    struct Row {
        const char* what;
        std::string days;
        std::string lastLine;
        int exitCode;
    };
    // The second run has a good day followed by one whose last field ends in a percent sign. That
    // day ends the run with code 13, which is also the last line shown.
    const Row rows[] = {
        {"finish", kDay, "Press any key to finish", 0},
        {"handler's end", kDay + "1/2/2000,2,48,29.5%\r\n", " 13", 13},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        writeWeather(row.days);
        Session session({.directory = directory, .attach = Attach::All, .input = {}});
        answer(session, "WX");
        // The two thresholds and the file name take rows 5 to 7 and the good day row 8, so the
        // closing line is due on row 9.
        ASSERT_TRUE(session.waitUntil([&] { return session.rowText(kPromptRow + 4) == row.lastLine; }))
            << session.screenText();
        EXPECT_EQ(session.rowText(kPromptRow + 3), kDayLine);
        session.type("x");
        ASSERT_TRUE(session.waitForExit()) << session.screenText();
        EXPECT_EQ(session.exitCode(), row.exitCode);
        // The key typed above is the only one sent, so a further pause would also have kept the
        // program from exiting.
        EXPECT_EQ(session.screenText().find("Hit any key"), std::string::npos);
        expectTerminalGivenBack(session);
        // Both runs leave the same report: the bad day adds nothing, and the good day before it is
        // kept.
        EXPECT_EQ(testing::readFile(directory + "/WX.SIN"), kReportHead + kDayLine + "\r\n");
    }
}

TEST_F(EndsAtTheTerminal, AMissingWeatherFileGivesTheDefaultReportAndThePause) {
    writeWeather(kDay);
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    answer(session, "NOFILE");
    ASSERT_TRUE(session.waitForText("Hit any key to return to system")) << session.screenText();
    EXPECT_EQ(session.rowText(kPromptRow + 2), "Filename w/o ext. (.csv):    NOFILE");
    EXPECT_EQ(session.rowText(kPromptRow + 3), "");
    // The address can differ between runs, so only its form is checked, two groups of four
    // hexadecimal digits.
    EXPECT_TRUE(std::regex_match(session.rowText(kPromptRow + 4),
                                 std::regex("File not found in line No line number in module MORLAN   at address "
                                            "[0-9A-F]{4}:[0-9A-F]{4}")))
        << session.rowText(kPromptRow + 4);
    EXPECT_EQ(session.rowText(kPromptRow + 5), "");
    EXPECT_EQ(session.rowText(kPromptRow + 6), "Hit any key to return to system");
    session.settle(kPastThePause);
    EXPECT_FALSE(session.exited());
    // A function key arrives as several bytes but must count as one key that ends the pause.
    session.type(keys::kF1);
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitCode(), 255);
    // The text stood one row lower during the pause. The fresh line at the end scrolled the screen
    // up by one.
    EXPECT_EQ(session.rowText(kPromptRow + 5), "Hit any key to return to system");
    EXPECT_TRUE(endsOnAFreshLineBelowTheScreen(session));
    expectTerminalGivenBack(session);
    EXPECT_FALSE(reportExists());
}

TEST_F(EndsAtTheTerminal, WithAnswersFromAFileTheReportHasNoPause) {
    writeWeather(kDay);
    // With the answers coming from a file there is no keyboard to wait for, so the program must
    // exit without a key from the test.
    Session session({.directory = directory, .attach = Attach::OutputOnly, .input = "\r\rNOFILE\r"});
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitCode(), 255);
    // The message stands on row 8, one row higher than after typed answers.
    EXPECT_EQ(session.rowText(kPromptRow + 3).rfind("File not found in line No line number in module MORLAN", 0), 0u)
        << session.screenText();
    EXPECT_EQ(session.screenText().find("Hit any key"), std::string::npos);
    expectTerminalGivenBack(session);
}

TEST_F(EndsAtTheTerminal, AKeyTypedWhileTheDaysAreWrittenEndsTheFinishAtOnce) {
    std::string days;
    // Enough days that the key can be typed while lines are still being written, well before the
    // finish prompt.
    for (int i = 0; i < 100000; ++i) days += kDay;
    writeWeather(days);
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    answer(session, "WX");
    // The first day line shows that the prompts are over. A Ctrl-C sent earlier would break off an
    // answer instead.
    ASSERT_TRUE(session.waitForText(kDayLine)) << session.screenText();
    // Ctrl-C too is an ordinary key here.
    session.type(keys::kCtrlC);
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitCode(), 0);
    // The finish prompt is still written. The key already waiting answers it, so no second one is
    // sent.
    EXPECT_NE(session.screenText().find("Press any key to finish"), std::string::npos) << session.screenText();
    EXPECT_EQ(session.screenText().find("*Break*"), std::string::npos);
    expectTerminalGivenBack(session);
}

TEST_F(EndsAtTheTerminal, TerminationMidRunKeepsWholeLinesAndGivesTheTerminalBack) {
    // Five times the days of the test above, so that the signal arrives while most of the file is
    // still unread.
    constexpr std::size_t kDays = 500000;
    std::string days;
    days.reserve(kDays * kDay.size());
    for (std::size_t i = 0; i < kDays; ++i) days += kDay;
    writeWeather(days);
    Session session({.directory = directory, .attach = Attach::All, .input = {}});
    answer(session, "WX");
    ASSERT_TRUE(session.waitForText(kDayLine)) << session.screenText();
    const pid_t program = programIn(directory);
    ASSERT_GT(program, 0);
    ASSERT_EQ(::kill(program, SIGTERM), 0);
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    // 128 plus 15, the number of SIGTERM, as a shell reports a process ended by that signal.
    EXPECT_EQ(session.exitCode(), 143);
    EXPECT_EQ(session.screenText().find("Press any key"), std::string::npos) << "the run was stopped in its day loop";
    expectTerminalGivenBack(session);

    const std::string report = testing::readFile(directory + "/WX.SIN");
    // Must come before the length is worked out: a report shorter than its head fails here, so the
    // unsigned subtraction below cannot wrap around.
    ASSERT_EQ(report.compare(0, kReportHead.size(), kReportHead), 0);
    const std::string line = kDayLine + "\r\n";
    const std::size_t body = report.size() - kReportHead.size();
    // The days are identical and their lines equally long, so any remainder means a line cut
    // short.
    EXPECT_EQ(body % line.size(), 0u) << "the report ends inside a line";
    EXPECT_GT(body / line.size(), 0u);
    // Fewer lines than days confirms that the signal interrupted the writing and did not come
    // after it.
    EXPECT_LT(body / line.size(), kDays);
    // The length alone would not show damaged text, so each line is compared too. The first
    // mismatch stops the test, which avoids thousands of repeated failures.
    for (std::size_t at = kReportHead.size(); at + line.size() <= report.size(); at += line.size()) {
        ASSERT_EQ(report.compare(at, line.size(), line), 0) << "at byte " << at;
    }
}

}  // namespace
}  // namespace sinedd::pty
