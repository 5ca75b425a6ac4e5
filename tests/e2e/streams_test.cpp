// Standard streams that are files the run cares about: a report that is where the answers come
// from or where the screen's text goes (55, and the file is not cut under the stream), and a
// standard output that takes nothing (57).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/command.hpp"
#include "support/faults_expect.hpp"
#include "support/process.hpp"
#include "support/run_texts.hpp"

namespace sinedd::testing {
namespace {

namespace fs = std::filesystem;

const std::string kDay = "1/1/2000,1,50.2,30.1\r\n";
const std::string kDayLine = " 1/1/2000,   1,  50.2,  30.1,  40.2,   0.0,  40.2\r\n";
const std::string kAnswers = "\r\rSITE1\r ";
const std::string kOldReport = "an old report\r\n";

// The program with its streams as the shell line sets them ("$0" is the program).
CommandResult runThroughShell(const std::string& directory, const std::string& line, const std::string& input) {
    CommandOptions options;
    options.directory = directory;
    options.input = input;
    return runCommand({"sh", "-c", line, SINEDD_BINARY}, options);
}

TEST(StandardStreams, AReportThatIsStandardInputOrOutputIsAlreadyOpen) {
    const std::string alreadyOpen = defaultReportOf("File already open");
    struct Row {
        const char* what;
        const char* line;
        std::map<std::string, std::string> files;   // besides the weather file
        std::string input;
        int exitCode;
        std::function<void(const CommandResult&, std::map<std::string, std::string>&)> check;
    };
    const std::vector<Row> rows = {
        {"standard output, emptied by the shell", "exec \"$0\" > SITE1.SIN", {{"SITE1.SIN", kOldReport}}, kAnswers, 255,
         [&](const CommandResult&, std::map<std::string, std::string>& after) {
             // The screen's text and nothing of a report.
             const std::string screen = after["SITE1.SIN"];
             EXPECT_EQ(screen.compare(0, kScreenHeadingLine.size(), kScreenHeadingLine), 0) << visible(screen);
             EXPECT_TRUE(matchesWithLocation(alreadyOpen, shownAfterAnswers(screen, "SITE1"))) << visible(screen);
         }},
        {"standard output, appended to", "exec \"$0\" >> SITE1.SIN", {{"SITE1.SIN", kOldReport}}, kAnswers, 255,
         [&](const CommandResult&, std::map<std::string, std::string>& after) {
             const std::string file = after["SITE1.SIN"];
             ASSERT_EQ(file.compare(0, kOldReport.size() + kScreenHeadingLine.size(), kOldReport + kScreenHeadingLine), 0)
                 << visible(file);
             EXPECT_TRUE(matchesWithLocation(alreadyOpen, shownAfterAnswers(file, "SITE1"))) << visible(file);
         }},
        {"standard input", "exec \"$0\" < SITE1.SIN", {{"SITE1.SIN", kAnswers}}, "", 255,
         [&](const CommandResult& result, std::map<std::string, std::string>& after) {
             EXPECT_EQ(after["SITE1.SIN"], kAnswers);
             EXPECT_TRUE(matchesWithLocation(alreadyOpen, shownAfterAnswers(result.standardOutput, "SITE1")))
                 << visible(result.standardOutput);
         }},
        // Other regular files on both streams are no reason to refuse the report.
        {"other files on both", "exec \"$0\" < ANSWERS.TXT > SCREEN.TXT", {{"ANSWERS.TXT", kAnswers}}, "", 0,
         [&](const CommandResult&, std::map<std::string, std::string>& after) {
             EXPECT_EQ(after["SITE1.SIN"], kSite1ReportHead + kDayLine);
             EXPECT_EQ(shownAfterAnswers(after["SCREEN.TXT"], "SITE1"), kDayLine + "Press any key to finish \r\n");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string run = makeTempDirectory();
        writeFile(run + "/SITE1.CSV", kStationHeader + kDay);
        for (const auto& [name, bytes] : row.files) writeFile(run + "/" + name, bytes);
        const CommandResult result = runThroughShell(run, row.line, row.input);
        std::map<std::string, std::string> after = treeOf(run);
        removeTree(run);
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, row.exitCode);
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(after["SITE1.CSV"], kStationHeader + kDay);
        row.check(result, after);
    }
}

// The failed write ends the run as any error does: through the default report before the first
// day (the run has finished, its report is whole, but it did not show what it computed), through
// the handler and the error's own number in the day loop.
TEST(StandardStreams, AStandardOutputThatTakesNothingEndsWithDeviceIoError) {
    ASSERT_TRUE(fs::exists("/dev/full"));
    struct Row {
        const char* what;
        int days;
        int exitCode;
    };
    const Row rows[] = {
        {"written out at the end", 1, 255},
        {"written out inside the day loop", 2000, 57},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string run = makeTempDirectory();
        writeFile(run + "/SITE1.CSV", kStationHeader + repeated(kDay, row.days));
        // The answers from a file, all there at the first key wait: a pipe that brings them late
        // would have that wait write out the screen's text first, and fail before the report.
        writeFile(run + "/ANSWERS", kAnswers);
        const CommandResult result = runThroughShell(run, "exec \"$0\" < ANSWERS > /dev/full", "");
        const std::string report = readFile(run + "/SITE1.SIN");
        removeTree(run);
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, row.exitCode);
        EXPECT_EQ(result.standardError, "sinedd: standard output: No space left on device\n");
        // The report holds whole lines up to where the run ended.
        ASSERT_EQ(report.compare(0, kSite1ReportHead.size(), kSite1ReportHead), 0) << visible(report);
        const std::string days = report.substr(kSite1ReportHead.size());
        EXPECT_EQ(days, repeated(kDayLine, static_cast<int>(days.size() / kDayLine.size())));
        if (row.exitCode == 255) {
            EXPECT_EQ(days, kDayLine);
        } else {
            EXPECT_GT(days.size(), 0u);
            EXPECT_LT(days.size(), kDayLine.size() * static_cast<std::size_t>(row.days));
        }
    }
}

}  // namespace
}  // namespace sinedd::testing
