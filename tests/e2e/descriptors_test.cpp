// Standard streams closed where no /dev/null can be opened (a bare container): no file of the run
// lands on them, a closed standard input reads as empty, a closed standard output says why on
// standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command.hpp"
#include "support/faults_expect.hpp"
#include "support/process.hpp"
#include "support/run_texts.hpp"

namespace sinedd::testing {
namespace {

const std::string kDay = "1/1/2000,1,50.2,30.1\r\n";
const std::string kDayLine = " 1/1/2000,   1,  50.2,  30.1,  40.2,   0.0,  40.2\r\n";

TEST(ClosedStreamsWithoutNullDevice, InputReadsAsEmptyAndOutputFailsAloud) {
    // An empty /dev must not reach the rest of the machine: only in a mount namespace of its own.
    if (!privateMountNamespaceWorks()) GTEST_SKIP() << "an empty /dev needs a private mount namespace (root, not in a chroot)";
    struct Row {
        const char* what;
        const char* redirections;
        std::string input;
        int exitCode;
        std::string error;
        int days = 1;
    };
    const std::vector<Row> rows = {
        {"standard input closed", "<&-", "", 255, ""},
        {"standard output closed", ">&-", "\r\rSITE1\r ", 255, "sinedd: standard output: Bad file descriptor\n"},
        {"both closed", "<&- >&-", "", 255, "sinedd: standard output: Bad file descriptor\n"},
        // The weather file and the report would take descriptors 1 and 2, and the line about the
        // output that fails inside the day loop would go into the report.
        {"standard output and error closed", ">&- 2>&-", "\r\rSITE1\r ", 57, "", 2000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ScratchDirectory scratch;
        writeFile(scratch.path() + "/SITE1.CSV", kStationHeader + repeated(kDay, row.days));
        CommandOptions options;
        options.directory = scratch.path();
        options.input = row.input;
        const std::string script = std::string("mount -t tmpfs sinedd-nodev /dev || exit ") + std::to_string(kMountingFailed) +
                                   "; exec \"$0\" " + row.redirections;
        const CommandResult result =
            runCommand({"unshare", "-m", "--propagation", "private", "sh", "-c", script, SINEDD_BINARY}, options);
        ASSERT_NE(result.exitCode, kMountingFailed) << "could not mount a tmpfs on /dev: " << result.standardError;
        ASSERT_FALSE(result.timedOut) << "the first prompt waited for ever";
        EXPECT_EQ(result.exitCode, row.exitCode);
        EXPECT_EQ(result.standardError, row.error);
        EXPECT_EQ(readFile(scratch.path() + "/SITE1.CSV"), kStationHeader + repeated(kDay, row.days));
        if (!row.input.empty()) {
            // Whole day lines up to where the run ended, and nothing else.
            const std::string report = readFile(scratch.path() + "/SITE1.SIN");
            ASSERT_EQ(report.compare(0, kSite1ReportHead.size(), kSite1ReportHead), 0) << visible(report);
            const std::string days = report.substr(kSite1ReportHead.size());
            EXPECT_EQ(days, repeated(kDayLine, static_cast<int>(days.size() / kDayLine.size()))) << visible(days);
            EXPECT_GT(days.size(), 0u);
        }
        if (std::string(row.redirections) == "<&-") {
            // The first prompt meets the end of the input.
            const std::string prompt = "\r\nLower Threshold Temperature ";
            const std::size_t at = result.standardOutput.find(prompt);
            ASSERT_NE(at, std::string::npos) << visible(result.standardOutput);
            EXPECT_TRUE(matchesWithLocation(defaultReportOf("Input past end of file"),
                                            result.standardOutput.substr(at + prompt.size())))
                << visible(result.standardOutput);
        }
    }
}

}  // namespace
}  // namespace sinedd::testing
