// One report, one writer: runs of the program, and other programs, that want the same files at
// the same time. A run that finds its report or its weather file held ends at the opening with
// "Permission denied" and leaves every file as it was; the run that holds the report writes
// its own whole report.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/command.hpp"
#include "support/faults_expect.hpp"
#include "support/file_lock.hpp"
#include "support/live_run.hpp"
#include "support/process.hpp"
#include "support/run_texts.hpp"

namespace sinedd::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The maximum and the minimum lie above both lower thresholds used here, so DDL is the mean, 40,
// less the threshold; the upper threshold is left at 1000.
const std::string kDay = "1/1/2000,1,50,30\r\n";
const std::string kDayAbove5 = " 1/1/2000,   1,  50.0,  30.0,  35.0,   0.0,  35.0\r\n";
const std::string kDayAbove25 = " 1/1/2000,   1,  50.0,  30.0,  15.0,   0.0,  15.0\r\n";
const std::string kFinish = "Press any key to finish \r\n";
constexpr int kManyDays = 150000;
// Long enough for a run of the many days under the sanitizers on a loaded machine.
constexpr auto kDeadline = 240s;

std::string tailOf(const std::string& text) { return visible(text.substr(text.size() > 300 ? text.size() - 300 : 0)); }

class OneWriter : public ::testing::Test {
protected:
    void SetUp() override { run_ = makeTempDirectory(); }
    void TearDown() override { removeTree(run_); }

    std::string path(const std::string& name) const { return run_ + "/" + name; }

    // The run that lost the report: the default report at its opening, and nothing else.
    static void expectPermissionDenied(LiveRun& run) {
        EXPECT_EQ(run.exitCode(), 255);
        EXPECT_TRUE(matchesWithLocation(defaultReportOf("Permission denied"), shownAfterAnswers(run.output(), "SITE1")))
            << tailOf(run.output());
    }
    // The run that had it: every day shown, then the finish, and its own report whole.
    void expectWholeRun(LiveRun& run, const std::string& dayLine) const {
        EXPECT_EQ(run.exitCode(), 0);
        EXPECT_TRUE(shownAfterAnswers(run.output(), "SITE1") == repeated(dayLine, kManyDays) + kFinish)
            << tailOf(run.output());
        const std::string report = readFile(path("SITE1.SIN"));
        EXPECT_TRUE(report == kSite1ReportHead + repeated(dayLine, kManyDays))
            << "the report (" << report.size() << " bytes) is not the run's own, ending " << tailOf(report);
    }

    std::string run_;
};

TEST_F(OneWriter, TwoRunsStartedTogetherLeaveOneWholeReport) {
    writeFile(path("SITE1.CSV"), kStationHeader + repeated(kDay, kManyDays));
    LiveRun above5(run_);
    LiveRun above25(run_);
    // Their last key is held back, and a run keeps its report open until that key: the two
    // cannot take turns, one of them has to meet the other's lock.
    above5.type("5\r\rSITE1\r");
    above25.type("25\r\rSITE1\r");
    const std::vector<LiveRun*> both{&above5, &above25};
    const auto waitsAtFinish = [](const LiveRun& run) {
        const std::string& out = run.output();
        return out.size() >= kFinish.size() && out.compare(out.size() - kFinish.size(), kFinish.size(), kFinish) == 0;
    };
    readUntil(both, [&] { return above5.outputEnded() || above25.outputEnded() || (waitsAtFinish(above5) && waitsAtFinish(above25)); },
              kDeadline);
    ASSERT_TRUE(above5.outputEnded() || above25.outputEnded()) << "neither run ended at its opening: both hold the report";
    const bool fiveLost = above5.outputEnded();
    LiveRun& loser = fiveLost ? above5 : above25;
    LiveRun& winner = fiveLost ? above25 : above5;
    winner.type(" ");
    ASSERT_TRUE(readUntil(both, [&] { return winner.outputEnded(); }, kDeadline));
    expectPermissionDenied(loser);
    expectWholeRun(winner, fiveLost ? kDayAbove25 : kDayAbove5);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(run_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"SITE1.CSV", "SITE1.SIN"}));
}

// The second run is stopped where, had it got the report, it would be writing to it: its end
// would cut the first run's report.
TEST_F(OneWriter, AStoppedSecondRunLeavesTheFirstRunsReportWhole) {
    writeFile(path("SITE1.CSV"), kStationHeader + repeated(kDay, kManyDays));
    LiveRun first(run_);
    first.type("5\r\rSITE1\r ");
    // Its output is left unread, so the first run stops in its day loop with the report open.
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    std::error_code error;
    while (!(fs::file_size(path("SITE1.SIN"), error) >= 512 && !error)) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the first run wrote no block of its report";
        std::this_thread::sleep_for(10ms);
    }
    {
        LiveRun second(run_);
        second.type("25\r\rSITE1\r ");
        ASSERT_TRUE(readUntil({&second}, [&] { return !shownAfterAnswers(second.output(), "SITE1").empty(); }, kDeadline))
            << tailOf(second.output());
        second.signal(SIGTERM);
        ASSERT_TRUE(readUntil({&second}, [&] { return second.outputEnded(); }, kDeadline));
        // It ended at its opening, or the signal came while it ended there.
        if (second.exitCode() != 143) expectPermissionDenied(second);
    }
    ASSERT_TRUE(readUntil({&first}, [&] { return first.outputEnded(); }, kDeadline));
    expectWholeRun(first, kDayAbove5);
}

// Another program holds one of the files, through a lock of its own.
TEST_F(OneWriter, AFileHeldByAnotherProgram) {
    struct Row {
        const char* what;
        const char* held;   // the file locked, or none
        int operation;
        bool reportIsLinkToWeather;
        const char* message;   // the default report's; none: the run finishes
    };
    const Row rows[] = {
        {"a report being written", "SITE1.SIN", LOCK_EX, false, "Permission denied"},
        {"a report being read", "SITE1.SIN", LOCK_SH, false, "Permission denied"},
        {"a weather file being written", "SITE1.CSV", LOCK_EX, false, "Permission denied"},
        {"a weather file being read", "SITE1.CSV", LOCK_SH, false, nullptr},
        // The run's own lock on the weather file is not another program's.
        {"a report that is the weather file", nullptr, 0, true, "File already open"},
    };
    const std::string weather = kStationHeader + kDay;
    const std::string oldReport = "an old report\r\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        writeFile(path("SITE1.CSV"), weather);
        fs::remove(path("SITE1.SIN"));
        if (row.reportIsLinkToWeather) {
            fs::create_symlink("SITE1.CSV", path("SITE1.SIN"));
        } else {
            writeFile(path("SITE1.SIN"), oldReport);
        }
        const auto before = treeOf(run_);
        std::optional<HeldLock> other;
        if (row.held != nullptr) {
            other.emplace(path(row.held), row.operation);
            ASSERT_TRUE(other->held());
        }
        CommandOptions options;
        options.directory = run_;
        options.input = "5\r\rSITE1\r ";
        const CommandResult result = runCommand({SINEDD_BINARY}, options);
        other.reset();
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.standardError, "");
        const std::string shown = shownAfterAnswers(result.standardOutput, "SITE1");
        if (row.message == nullptr) {
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(shown, kDayAbove5 + kFinish);
            EXPECT_EQ(readFile(path("SITE1.SIN")), kSite1ReportHead + kDayAbove5);
        } else {
            EXPECT_EQ(result.exitCode, 255);
            EXPECT_TRUE(matchesWithLocation(defaultReportOf(row.message), shown)) << visible(result.standardOutput);
            EXPECT_EQ(treeOf(run_), before);
        }
    }
}

}  // namespace
}  // namespace sinedd::testing
