// A report that the disk cannot take: error 61 at each place of the run where it can arise, on a
// small file system filled up before the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/command.hpp"
#include "support/faults_expect.hpp"
#include "support/process.hpp"
#include "support/run_texts.hpp"

namespace sinedd::testing {
namespace {

const std::string kDay = "1/1/2000,1,50.2,30.1\r\n";
const std::string kScreenDay = " 1/1/2000,   1,  50.2,  30.1,  40.2,   0.0,  40.2\r\n";
const std::string kAfterAnswers = "Filename w/o ext. (.csv):    SITE1\r\n";

std::string days(int count) { return repeated(kDay, count); }
std::string screenDays(int count) { return repeated(kScreenDay, count); }

// A tmpfs of its own, every page of it taken once the weather file is in place.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!runningAsRoot()) GTEST_SKIP() << "mounting the small full file system these cases need takes root";
        scratch_.emplace();
        directory_ = scratch_->path();
        // Run as root, the mount must work: a skip here would hide every case of 61.
        ASSERT_EQ(::mount("tmpfs", directory_.c_str(), "tmpfs", 0, "size=64k"), 0)
            << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
    }

    void fill(const std::string& weather) {
        writeFile(directory_ + "/SITE1.CSV", weather);
        const int fd = ::open((directory_ + "/FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        for (std::size_t size = block.size(); size > 0; size /= 2) {
            while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
            }
        }
        ::close(fd);
    }

    std::optional<ScratchDirectory> scratch_;   // unmounted and removed with the fixture
    std::string directory_;
};

TEST_F(FullDisk, EveryPlaceOf61) {
    struct Row {
        const char* where;
        std::string weather;
        std::string keys;
        std::string shown;  // standard output after the answers
        int exitCode;
    };
    const std::vector<Row> rows = {
        // The report's first block is written out inside day 9 (88 + 8 x 51 < 512 < 88 + 9 x 51).
        {"day loop", kStationHeader + days(20), " ", screenDays(9) + " 61 \r\n", 61},
        {"finish after a day", kStationHeader + days(2), "  ", screenDays(2) + "Press any key to finish \r\n 61 \r\n", 61},
        {"finish without a day", kStationHeader, " ",
         "Press any key to finish \r\n\r\nDisk full in line 4000 of module MORLAN   at address @@LOC@@\r\n", 255},
        {"handler's end", kStationHeader + days(2) + "1/3/2000,3,48,29.5%\r\n" + kDay, " ",
         screenDays(2) + " 13 \r\n\r\nDisk full in line 5010 of module MORLAN   at address @@LOC@@\r\n", 255},
    };
    for (const Row& row : rows) {
        ::unlink((directory_ + "/SITE1.SIN").c_str());
        ::unlink((directory_ + "/FILLER").c_str());
        fill(row.weather);
        const ProcessResult result = runProgram(SINEDD_BINARY, directory_, "\r\rSITE1\r" + row.keys, 60);
        ASSERT_FALSE(result.timedOut) << row.where;
        EXPECT_EQ(result.exitCode, row.exitCode) << row.where;
        const std::size_t answers = result.standardOutput.find(kAfterAnswers);
        ASSERT_NE(answers, std::string::npos) << row.where << ":\n" << visible(result.standardOutput);
        const std::string shown = result.standardOutput.substr(answers + kAfterAnswers.size());
        EXPECT_TRUE(matchesWithLocation(row.shown, shown))
            << row.where << "\n--- expected:\n" << visible(row.shown) << "\n--- actual:\n" << visible(shown);
        EXPECT_EQ(readFile(directory_ + "/SITE1.SIN"), "") << row.where << ": the disk had no room for the report";
    }
}

// A file size limit makes a write fail as a full disk does, and must not kill the run.
TEST(FileSizeLimit, TheReportStopsWhereTheLimitIsAndTheRunShows61) {
    const ScratchDirectory scratch;
    const std::string& directory = scratch.path();
    writeFile(directory + "/SITE1.CSV", kStationHeader + days(20));
    const std::string wrapper = directory + "/limited";
    writeFile(wrapper, std::string("#!/bin/sh\nexec prlimit --fsize=300 ") + SINEDD_BINARY + "\n");
    ASSERT_EQ(::chmod(wrapper.c_str(), 0755), 0);
    const ProcessResult result = runProgram(wrapper, directory, "\r\rSITE1\r ", 60);
    ::unlink(wrapper.c_str());
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, 0) << "killed by a signal";
    EXPECT_EQ(result.exitCode, 61);
    const std::size_t answers = result.standardOutput.find(kAfterAnswers);
    ASSERT_NE(answers, std::string::npos) << visible(result.standardOutput);
    EXPECT_EQ(result.standardOutput.substr(answers + kAfterAnswers.size()), screenDays(9) + " 61 \r\n");
    const std::string fullReport = kSite1ReportHead + screenDays(20);
    EXPECT_EQ(readFile(directory + "/SITE1.SIN"), fullReport.substr(0, 300));
}

}  // namespace
}  // namespace sinedd::testing
