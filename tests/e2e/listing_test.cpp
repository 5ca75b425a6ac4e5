// The listing's own failures, before any question is asked: a directory that cannot be read
// (75) and a process without a descriptor to read it with (67) are not taken for a directory
// without weather files (53).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/emulation.hpp"
#include "support/command.hpp"
#include "support/faults_expect.hpp"
#include "support/process.hpp"
#include "support/run_texts.hpp"

namespace sinedd::testing {
namespace {

namespace fs = std::filesystem;

const std::string kWeather = kStationHeader + "1/1/2000,1,50.2,30.1\r\n";

// All that a run shows when its listing fails: the column heading, the directory line, and the
// default report.
std::string listingFailure(const std::string& directory, const std::string& message) {
    std::string line = "C:\\" + directory.substr(1);
    for (char& c : line) {
        if (c == '/') c = '\\';
    }
    return kScreenHeadingLine + line + "\r\n" + defaultReportOf(message);
}

class ListingFailures : public ::testing::Test {
protected:
    void SetUp() override {
        run_ = makeTempDirectory();
        writeFile(run_ + "/SITE1.CSV", kWeather);
    }
    void TearDown() override {
        ::chmod(run_.c_str(), 0700);
        removeTree(run_);
    }
    std::string run_;
};

// Searchable but not readable, for its owner as for everyone else: the check holds whether the
// program runs as the unprivileged user (the tests run as root) or as the owner.
TEST_F(ListingFailures, ADirectoryThatCannotBeReadIsAnAccessError) {
    ASSERT_EQ(::chmod(run_.c_str(), 0311), 0);
    CommandOptions options;
    options.directory = run_;
    options.input = "\r\rSITE1\r ";
    const CommandResult result = runCommand(asUnprivilegedUser({SINEDD_BINARY}), options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.standardError, "");
    EXPECT_TRUE(matchesWithLocation(listingFailure(run_, "Path/File access error"), result.standardOutput))
        << visible(result.standardOutput);
    ASSERT_EQ(::chmod(run_.c_str(), 0700), 0);
    EXPECT_EQ(treeOf(run_), (std::map<std::string, std::string>{{"SITE1.CSV", kWeather}}));
}

// Under every limit from what the loader needs to plenty: where the listing is the first to
// find no descriptor left, it says so.
TEST_F(ListingFailures, NoDescriptorLeftIsTooManyFiles) {
    SKIP_UNDER_EMULATION("the emulator holds descriptors of its own, so a limit does not fall where the program's openings meet it");
    int atListing = 0;
    for (int limit = 3; limit <= 16; ++limit) {
        SCOPED_TRACE("descriptor limit " + std::to_string(limit));
        CommandOptions options;
        options.directory = run_;
        options.input = "\r\rSITE1\r ";
        options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
        const CommandResult result = runCommand({"prlimit", "--nofile=" + std::to_string(limit), SINEDD_BINARY}, options);
        ASSERT_FALSE(result.timedOut);
        ASSERT_EQ(result.signal, 0);
        const bool pastListing = result.standardOutput.find("Lower Threshold") != std::string::npos;
        // Below what the loader needs the program never starts; past the listing the openings
        // have their own tests.
        if (result.standardOutput.empty() || pastListing) {
            fs::remove(run_ + "/SITE1.SIN");
            continue;
        }
        ++atListing;
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_TRUE(matchesWithLocation(listingFailure(run_, "Too many files"), result.standardOutput))
            << visible(result.standardOutput);
        EXPECT_FALSE(fs::exists(run_ + "/SITE1.SIN"));
    }
    EXPECT_GE(atListing, 1) << "no limit up to 16 stopped the run at its listing";
}

// The free space is what statvfs gives the user, f_bavail blocks of f_frsize bytes (not the
// blocks kept for root as well), measured around the run on a disk that other tests share.
TEST(ListingFreeSpace, IsTheSpaceAvailableToTheUser) {
    const std::string run = makeTempDirectory();
    writeFile(run + "/SITE1.CSV", kWeather);
    const auto available = [&run] {
        struct statvfs status {};
        EXPECT_EQ(::statvfs(run.c_str(), &status), 0);
        return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
    };
    const std::uint64_t before = available();
    const ProcessResult result = runProgram(SINEDD_BINARY, run, "\r\rSITE1\r ", 20);
    const std::uint64_t after = available();
    removeTree(run);
    std::smatch found;
    ASSERT_TRUE(std::regex_search(result.standardOutput, found, std::regex("\r\n ([0-9]+) Bytes free\r\n")))
        << visible(result.standardOutput);
    const std::uint64_t shown = std::stoull(found[1].str());
    constexpr std::uint64_t kSlack = 256ull << 20;
    EXPECT_GE(shown + kSlack, std::min(before, after)) << "statvfs gave " << before << " and " << after;
    EXPECT_LE(shown, std::max(before, after) + kSlack) << "statvfs gave " << before << " and " << after;
}

}  // namespace
}  // namespace sinedd::testing
