// The memory of a run does not grow with the length of its weather file: a million days need
// no more than ten thousand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/command.hpp"
#include "support/process.hpp"
#include "support/run_texts.hpp"

namespace sinedd::testing {
namespace {

namespace fs = std::filesystem;

const std::string kTitle = " LONG,  45.5, -120.25,  350,  2000\r\n";
const std::string kDayLine = " 1/1/2000,   1,  20.0,  10.0,  15.0,   0.0,  15.0\r\n";

void writeWeather(const std::string& path, long days) {
    std::ofstream out(path, std::ios::binary);
    out << kStationHeader;
    std::string block;
    for (int i = 0; i < 1000; ++i) block += "1/1/2000,1,20,10\r\n";
    for (long written = 0; written < days; written += 1000) out << block;
}

// Runs the program on `days` days with its screen output thrown away; returns its peak
// resident set in KiB after checking that the whole report was written.
long peakOfRun(long days) {
    const std::string run = makeTempDirectory();
    writeWeather(run + "/LONG.CSV", days);
    CommandOptions options;
    options.directory = run;
    options.input = "\r\rLONG\r ";
    options.discardOutput = true;
    options.timeoutSeconds = 280;
    // The sanitizer keeps freed blocks out of use for a while by design; that would look like
    // growth.
    options.environment = {"ASAN_OPTIONS=quarantine_size_mb=1:detect_leaks=0"};
    const CommandResult result = runCommand({SINEDD_BINARY}, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    const std::uintmax_t expected = kTitle.size() + kReportHeadingLine.size() + static_cast<std::uintmax_t>(days) * kDayLine.size();
    EXPECT_EQ(fs::file_size(run + "/LONG.SIN"), expected);
    std::ifstream report(run + "/LONG.SIN", std::ios::binary);
    report.seekg(-static_cast<std::streamoff>(kDayLine.size()), std::ios::end);
    std::string last(kDayLine.size(), '\0');
    report.read(last.data(), static_cast<std::streamsize>(last.size()));
    EXPECT_EQ(last, kDayLine);
    removeTree(run);
    return result.peakResidentKiB;
}

TEST(Memory, AMillionDaysNeedNoMoreThanTenThousand) {
    const long small = peakOfRun(10000);
    const long large = peakOfRun(1000000);
    RecordProperty("peak_kib_10000_days", std::to_string(small));
    RecordProperty("peak_kib_1000000_days", std::to_string(large));
    // A leak of two bytes a day would show as two MiB here.
    EXPECT_LT(large - small, 2048) << "peak resident set: " << small << " KiB for 10^4 days, " << large
                                   << " KiB for 10^6 days";
}

}  // namespace
}  // namespace sinedd::testing
