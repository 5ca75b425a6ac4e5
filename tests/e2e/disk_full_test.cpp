// A report on a disk that fills up during the day loop: the run shows 61 and ends with it,
// the report keeps exactly what the disk took, and nothing tries to write it again at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/command.hpp"
#include "support/process.hpp"
#include "support/run_texts.hpp"

namespace sinedd::testing {
namespace {

namespace fs = std::filesystem;

const std::string kDayLine = " 1/1/2000,   1,  50.2,  30.1,  40.2,   0.0,  40.2\r\n";
constexpr int kDays = 400;   // about 20 KiB of report for a disk of 8 KiB

std::string weatherFile() {
    std::string bytes = kStationHeader;
    for (int i = 0; i < kDays; ++i) bytes += "1/1/2000,1,50.2,30.1\r\n";
    return bytes;
}

std::string fullReport() {
    std::string bytes = " DISK\\DATA,  45.5, -120.25,  350,  2000\r\n" + kReportHeadingLine;
    for (int i = 0; i < kDays; ++i) bytes += kDayLine;
    return bytes;
}

TEST(DiskFull, ReportKeepsWhatTheDiskTookAndTheRunEndsWith61) {
    if (!runningAsRoot()) GTEST_SKIP() << "mounting a small tmpfs for the full disk needs root (CI runs as root)";

    const ScratchDirectory scratch;
    const std::string& run = scratch.path();
    writeFile(run + "/SITE1.CSV", weatherFile());
    fs::create_directory(run + "/DISK");
    CommandOptions options;
    options.directory = run;
    // Thresholds empty, then a base name with a directory: the report goes to the small disk.
    // The weather file there is a link to the one in the run directory, so it takes no space.
    options.input = "\r\rDISK\\DATA\r";

    // The program runs with a tmpfs of 8 KiB on DISK; its report is copied out before the
    // mount goes away.
    const CommandResult result =
        runCommand(betweenMounts("mount -t tmpfs -o size=8k sinedd-full DISK && ln -s ../SITE1.CSV DISK/DATA.CSV",
                                 "cp DISK/DATA.SIN REPORT.OUT", SINEDD_BINARY),
                   options);
    ASSERT_NE(result.exitCode, kMountingFailed) << "could not mount a tmpfs: " << result.standardError;
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 61);
    EXPECT_EQ(result.standardError, "");

    const std::string report = readFile(run + "/REPORT.OUT");
    const std::string full = fullReport();
    EXPECT_GE(report.size(), 4096u) << "what the disk took stays";
    EXPECT_LT(report.size(), full.size());
    EXPECT_TRUE(full.compare(0, report.size(), report) == 0) << "the report is the first bytes of the whole report";

    // The screen: the day lines up to the failing day, then the handler's number and nothing
    // else: the end of the run did not meet the full disk again.
    const std::string prompt = "Filename w/o ext. (.csv):    DISK\\DATA\r\n";
    const std::size_t afterPrompt = result.standardOutput.find(prompt);
    ASSERT_NE(afterPrompt, std::string::npos) << visible(result.standardOutput);
    std::string rest = result.standardOutput.substr(afterPrompt + prompt.size());
    std::size_t days = 0;
    while (rest.compare(0, kDayLine.size(), kDayLine) == 0) {
        rest.erase(0, kDayLine.size());
        ++days;
    }
    EXPECT_EQ(visible(rest), visible(" 61 \r\n"));
    // The screen copy of a day comes first, so the screen is ahead of what the disk took.
    EXPECT_GE(full.size() - (kDays - days) * kDayLine.size(), report.size());
    EXPECT_LT(days, static_cast<std::size_t>(kDays));
}

}  // namespace
}  // namespace sinedd::testing
