// The memory of a run does not grow with the length of its weather file: a million days need
// no more than ten thousand. A run that finds no memory left ends with error 7 as any error
// ends, wherever that happens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/emulation.hpp"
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

bool sanitizedProgram() {
    // The sanitizer reserves its shadow memory at the start, so no address-space limit fits it.
    return readFile(SINEDD_BINARY).find("__asan_init") != std::string::npos;
}

// Limits of the address space from one too small to start the program to one that lets it end
// as usual: every run in between ends through the error path with 7, never by an abort, and a
// run that failed before its report was opened leaves no report.
TEST(Memory, RunningOutIsOutOfMemoryWhereverItHappens) {
    SKIP_UNDER_EMULATION("the emulator maps its own memory and the program's in the address space the limit bounds");
    if (sanitizedProgram()) GTEST_SKIP() << "a sanitized program cannot run under an address-space limit";
    const std::string run = makeTempDirectory();
    writeFile(run + "/SITE1.CSV", kStationHeader + "1/1/2000,1,50.2,30.1\r\n1/2/2000,2,48,29\r\n");
    // The default report's location tells the step; the report is opened at 1F3A:00F9.
    const std::regex outOfMemory("\r\nOut of memory in line [^\r]* at address 1F3A:([0-9A-F]{4})\r\n");
    int ended = 0, outOfMemoryRuns = 0;
    for (int limit = 1024; limit <= 64 * 1024 && ended == 0; limit += 16) {
        SCOPED_TRACE("address space of " + std::to_string(limit) + " KiB");
        fs::remove(run + "/SITE1.SIN");
        CommandOptions options;
        options.directory = run;
        options.input = "50\r86\rSITE1\r ";
        options.timeoutSeconds = 20;
        const CommandResult result =
            runCommand({"sh", "-c", "ulimit -v " + std::to_string(limit) + " && exec \"$0\"", SINEDD_BINARY}, options);
        ASSERT_FALSE(result.timedOut);
        ASSERT_EQ(result.signal, 0) << result.standardError;
        // Too small for the loader: the program never started.
        if (result.exitCode == 127) continue;
        if (result.exitCode == 0) {
            ended = limit;
            break;
        }
        std::smatch found;
        ASSERT_EQ(result.exitCode, 255) << visible(result.standardOutput) << result.standardError;
        ASSERT_TRUE(std::regex_search(result.standardOutput, found, outOfMemory)) << visible(result.standardOutput);
        EXPECT_EQ(result.standardError, "");
        ++outOfMemoryRuns;
        if (std::stoi(found[1].str(), nullptr, 16) <= 0x00F9) {
            EXPECT_FALSE(fs::exists(run + "/SITE1.SIN")) << "failed at " << found[1];
        }
    }
    removeTree(run);
    EXPECT_GT(ended, 0) << "no limit up to 64 MiB let the run end";
    EXPECT_GT(outOfMemoryRuns, 0) << "no limit met the run between its start and its end";
    RecordProperty("first_limit_kib_that_ends", std::to_string(ended));
}

}  // namespace
}  // namespace sinedd::testing
