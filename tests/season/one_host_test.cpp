// Both programs stand on one host layer: a fault of the host is met the same way by each. The
// faults come from a library loaded ahead of the C library (tests/platform/faulty_host.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "season/season_testing.hpp"

namespace sinedd::season::testing {
namespace {

const std::string kGood = "date,tmax,tmin\n2000-01-01,50,30\n2000-01-02,48,29\n";
const std::string kAnswers = "15\n28\nSITE1\n\n";

std::vector<std::string> faulty(const std::string& setting) {
    return {"LD_PRELOAD=" FAULTY_HOST_LIBRARY, setting, "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
}

CommandResult inScratch(const ScratchDirectory& scratch, const std::vector<std::string>& argv,
                        const std::vector<std::string>& environment, const std::string& input = "") {
    CommandOptions options;
    options.directory = scratch.path();
    options.environment = environment;
    options.input = input;
    options.timeoutSeconds = 30;
    return runCommand(argv, options);
}

std::vector<std::string> filesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A write that takes nothing and names no reason is a full disk, not a write to try for ever.
TEST(OneHost, AWriteThatTakesNothingIsAFullDiskForBothPrograms) {
    ScratchDirectory scratch;
    fs::copy_file(SINEDD_SOURCE_DIR "/examples/SITE1.CSV", scratch.path() + "/SITE1.CSV");
    const CommandResult sinedd = inScratch(scratch, {SINEDD_BINARY}, faulty("FAULTY_WRITE_MATCH=.SIN"), kAnswers);
    EXPECT_FALSE(sinedd.timedOut);
    EXPECT_EQ(sinedd.exitCode, 61) << sinedd.standardOutput;
    // The run's handler shows the number it caught.
    EXPECT_NE(sinedd.standardOutput.find("Press any key to finish \r\n 61 \r\n"), std::string::npos)
        << sinedd.standardOutput;

    writeFile(scratch.path() + "/good.csv", kGood);
    // The season's outputs are written without a name until they are whole: such a file's
    // name, as the system shows it, ends in " (deleted)". A build on the POSIX host calls writes
    // them under hidden names beside their own.
#if defined(SINEDD_POSIX_HOST)
    const std::string inProgress = "FAULTY_WRITE_MATCH=/.good.season.";
#else
    const std::string inProgress = "FAULTY_WRITE_MATCH= (deleted)";
#endif
    const CommandResult season = inScratch(scratch, {SEASON_BINARY, "-q", "good.csv"}, faulty(inProgress));
    EXPECT_FALSE(season.timedOut);
    EXPECT_EQ(season.exitCode, 1);
    EXPECT_EQ(season.standardError, "sinedd-season: good.csv: good.season.csv: write: No space left on device\n"
                                    "sinedd-season: good.csv: good.season.svg: write: No space left on device\n");
    EXPECT_EQ(filesIn(scratch.path()), (std::vector<std::string>{"SITE1.CSV", "SITE1.SIN", "good.csv"}));
}

// A listing that fails before its end is no listing: neither program takes the names it got
// so far for the whole directory.
TEST(OneHost, AListingThatFailsMidWayIsAFailureForBothPrograms) {
    ScratchDirectory scratch;
    fs::copy_file(SINEDD_SOURCE_DIR "/examples/SITE1.CSV", scratch.path() + "/SITE1.CSV");
    // "." and ".." come first on the file systems the tests run on, or among the first: two
    // entries in, a listing has not met every file.
    const CommandResult sinedd = inScratch(scratch, {SINEDD_BINARY}, faulty("FAULTY_LISTING_AFTER=2"), kAnswers);
    EXPECT_FALSE(sinedd.timedOut);
    EXPECT_EQ(sinedd.exitCode, 255) << sinedd.standardOutput;
    EXPECT_NE(sinedd.standardOutput.find("Path/File access error"), std::string::npos) << sinedd.standardOutput;

    fs::create_directories(scratch.path() + "/stations");
    for (const char* name : {"a.csv", "b.csv", "c.csv", "d.csv"}) writeFile(scratch.path() + "/stations/" + name, kGood);
    const CommandResult season =
        inScratch(scratch, {SEASON_BINARY, "-q", "-o", "out", "stations"}, faulty("FAULTY_LISTING_AFTER=2"));
    EXPECT_EQ(season.exitCode, 1);
    EXPECT_EQ(season.standardError, "sinedd-season: stations: Input/output error\n");
    EXPECT_EQ(season.standardOutput, "station,season,first,last,days,missing,total,unit,lower,upper,biofix,partial\n");
}

}  // namespace
}  // namespace sinedd::season::testing
