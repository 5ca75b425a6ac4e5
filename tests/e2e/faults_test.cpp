// Faults of the file system met by the whole program: files that cannot be opened or read,
// a process without descriptors to spare, a file size limit reached at each place where the
// report goes out, and a huge weather file with an overlong field. Each run ends with one of
// the program's own numbers, and the report is left as far as the run got.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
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

const std::string kDay = "1/1/2000,1,50.2,30.1\r\n";
const std::string kDayLine = " 1/1/2000,   1,  50.2,  30.1,  40.2,   0.0,  40.2\r\n";
const std::string kOldReport = "an old report\r\n";
const std::string kAnswers = "\r\rSITE1\r";

// ---------------------------------------------------------------------------------------------
// Openings that fail, and a read that fails right after them.

enum class ReportAfter {
    AsBefore,   // the run did not get past opening: every file as it was
    Emptied,    // the run got past opening: the old report is there, empty
};

struct OpeningFault {
    const char* what;
    std::function<void(const std::string&)> prepare;   // given the run directory
    std::string baseName;
    std::string message;
    ReportAfter report;
    bool unprivileged = false;
    bool readOnlyMount = false;   // the run directory mounted read-only around the run
    // Set once the files are noted, and given back before they are compared ("" is the run
    // directory itself).
    std::vector<std::pair<std::string, mode_t>> modes = {};
};

void makeDirectory(const std::string& path) { ASSERT_TRUE(fs::create_directory(path)) << path; }

void expectOpeningFault(const OpeningFault& row) {
    SCOPED_TRACE(row.what);
    const ScratchDirectory scratch;
    const std::string& run = scratch.path();
    writeFile(run + "/SITE1.CSV", kStationHeader + kDay);
    writeFile(run + "/SITE1.SIN", kOldReport);
    row.prepare(run);
    const auto before = treeOf(run);
    std::vector<std::pair<std::string, mode_t>> given;
    for (const auto& [name, bits] : row.modes) {
        struct stat status {};
        const std::string path = run + "/" + name;
        ASSERT_EQ(::stat(path.c_str(), &status), 0) << path;
        given.emplace_back(path, status.st_mode & 07777);
        ASSERT_EQ(::chmod(path.c_str(), bits), 0) << path;
    }

    std::vector<std::string> argv{SINEDD_BINARY};
    if (row.unprivileged) argv = asUnprivilegedUser(argv);
    // The shell enters the directory again to be on the read-only mount rather than under it.
    if (row.readOnlyMount) {
        argv = betweenMounts("mount --bind . . && mount -o remount,bind,ro . . && cd \"$PWD\"", "", SINEDD_BINARY);
    }
    CommandOptions options;
    options.directory = run;
    options.input = "\r\r" + row.baseName + "\r ";
    const CommandResult result = runCommand(argv, options);
    ASSERT_NE(result.exitCode, kMountingFailed) << "could not mount: " << result.standardError;
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.standardError, "");
    const std::string shown = shownAfterAnswers(result.standardOutput, row.baseName);
    EXPECT_TRUE(matchesWithLocation(defaultReportOf(row.message), shown)) << visible(result.standardOutput);

    for (auto at = given.rbegin(); at != given.rend(); ++at) ::chmod(at->first.c_str(), at->second);
    auto expected = before;
    if (row.report == ReportAfter::Emptied) expected["SITE1.SIN"] = "";
    EXPECT_EQ(treeOf(run), expected);
}

TEST(OpeningFaults, EachEndsWithItsNumberAndTheReportAsFarAsTheRunGot) {
    const std::vector<OpeningFault> rows = {
        {"a weather file that is a directory",
         [](const std::string& run) {
             fs::remove(run + "/SITE1.CSV");
             makeDirectory(run + "/SITE1.CSV");
         },
         "SITE1", "Path/File access error", ReportAfter::AsBefore},
        {"a weather file without read permission, an old report beside it", [](const std::string&) {}, "SITE1",
         "Path/File access error", ReportAfter::AsBefore, true, false, {{"SITE1.CSV", 0}, {"SITE1.SIN", 0666}, {"", 0777}}},
        {"a report name that is an existing directory",
         [](const std::string& run) {
             fs::remove(run + "/SITE1.SIN");
             makeDirectory(run + "/SITE1.SIN");
             writeFile(run + "/SITE1.SIN/INSIDE.TXT", "kept\r\n");
         },
         "SITE1", "Path/File access error", ReportAfter::AsBefore},
        {"a directory of the path that is a file", [](const std::string&) {}, "SITE1.CSV\\SITE1", "Path not found",
         ReportAfter::AsBefore},
        // The kernel refuses every read of this file at offset 0, so the failure comes with
        // the first block, after both files are open.
        {"a weather file whose reads fail",
         [](const std::string& run) {
             fs::remove(run + "/SITE1.CSV");
             fs::create_symlink("/proc/self/mem", run + "/SITE1.CSV");
         },
         "SITE1", "Path/File access error", ReportAfter::Emptied},
    };
    for (const OpeningFault& row : rows) expectOpeningFault(row);
}

TEST(OpeningFaults, AReportOnAFileSystemMountedReadOnly) {
    if (!runningAsRoot()) GTEST_SKIP() << "mounting the run directory read-only takes root (CI runs as root)";
    expectOpeningFault({"a report on a file system mounted read-only", [](const std::string&) {}, "SITE1",
                        "Path/File access error", ReportAfter::AsBefore, false, true});
}

// ---------------------------------------------------------------------------------------------
// Descriptors: the whole program under every limit from the loader's need to plenty. Each run
// either ends with a number of its own before its report is touched or finishes whole, and
// both openings meet the limit at some setting.

TEST(TooManyFiles, EveryDescriptorLimitEndsCleanly) {
    SKIP_UNDER_EMULATION("the emulator holds descriptors of its own, so a limit does not fall where the program's openings meet it");
    std::set<std::string> tooManyAt;   // the location fields of the 67s
    bool finished = false;
    for (int limit = 3; limit <= 16; ++limit) {
        SCOPED_TRACE("descriptor limit " + std::to_string(limit));
        const ScratchDirectory scratch;
        const std::string& run = scratch.path();
        writeFile(run + "/SITE1.CSV", kStationHeader + kDay);
        writeFile(run + "/SITE1.SIN", kOldReport);
        CommandOptions options;
        options.directory = run;
        options.input = kAnswers + " ";
        options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
        const CommandResult result =
            runCommand({"prlimit", "--nofile=" + std::to_string(limit), SINEDD_BINARY}, options);
        const std::string report = readFile(run + "/SITE1.SIN");
        ASSERT_FALSE(result.timedOut);
        ASSERT_EQ(result.signal, 0);

        // Below what the loader (or a sanitizer's start-up) needs, the program never starts.
        if (result.standardOutput.empty()) {
            EXPECT_FALSE(finished) << "a higher limit than one that finished cannot stop the start";
            EXPECT_NE(result.exitCode, 0);
            EXPECT_EQ(report, kOldReport);
            continue;
        }
        EXPECT_EQ(result.standardError, "");
        if (result.exitCode == 0) {
            finished = true;
            EXPECT_EQ(report, kSite1ReportHead + kDayLine);
            EXPECT_EQ(shownAfterAnswers(result.standardOutput, "SITE1"), kDayLine + "Press any key to finish \r\n");
            continue;
        }
        EXPECT_FALSE(finished) << "more descriptors made the run fail where fewer did not:\n"
                               << visible(result.standardOutput);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(report, kOldReport) << "a run that fails at opening leaves the old report";
        const std::string shown = shownAfterAnswers(result.standardOutput, "SITE1");
        if (matchesWithLocation(defaultReportOf("Too many files"), shown)) {
            tooManyAt.insert(shown.substr(shown.size() - 11, 9));
            continue;
        }
        // The listing's own search needs a descriptor too; without one the run ends there,
        // before the prompts, with the number that says so.
        const std::string listingFailed = defaultReportOf("Too many files");
        const std::size_t tail = listingFailed.size() + 2;
        const std::string& output = result.standardOutput;
        EXPECT_TRUE(output.size() > tail && matchesWithLocation(listingFailed, output.substr(output.size() - tail)) &&
                    output.find("Lower Threshold") == std::string::npos)
            << visible(output);
        EXPECT_EQ(output.substr(output.size() - 11, 9), "1F3A:0061") << "the listing's own location";
    }
    EXPECT_TRUE(finished) << "no limit up to 16 let the run finish";
    EXPECT_EQ(tooManyAt.size(), 2u) << "the weather file's and the report's openings each meet the limit";
}

// ---------------------------------------------------------------------------------------------
// A file size limit reached at each place where the report goes out, in a block and at a
// line's edge. What the limit let through stays, and nothing after it.

TEST(FileSizeLimitAtEachWriteOut, TheReportEndsWhereTheLimitStoppedIt) {
    struct Row {
        const char* where;
        long limit;
        std::string weather;
        std::string keys;
        std::string shown;   // standard output after the answers
        int exitCode;
    };
    const std::string finishThen61 = "Press any key to finish \r\n 61 \r\n";
    const std::string badDay = "1/3/2000,3,48,29.5%\r\n";   // a failed type mark: 13
    const std::vector<Row> rows = {
        // The first block goes out whole; the second (inside day 19) is refused outright.
        {"a block's edge", 512, kStationHeader + repeated(kDay, 20), " ", repeated(kDayLine, 19) + " 61 \r\n", 61},
        // Only the title and the heading fit, to the byte: the finish's write-out fails.
        {"a line's edge at the finish", 88, kStationHeader + repeated(kDay, 2), "  ",
         repeated(kDayLine, 2) + finishThen61, 61},
        {"inside a line at the finish", 150, kStationHeader + repeated(kDay, 2), "  ",
         repeated(kDayLine, 2) + finishThen61, 61},
        {"inside a line at the handler's end", 150, kStationHeader + repeated(kDay, 2) + badDay + kDay, " ",
         repeated(kDayLine, 2) + " 13 \r\n\r\nDisk full in line 5010 of module MORLAN   at address @@LOC@@\r\n", 255},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        const ScratchDirectory scratch;
        const std::string& run = scratch.path();
        writeFile(run + "/SITE1.CSV", row.weather);
        CommandOptions options;
        options.directory = run;
        options.input = kAnswers + row.keys;
        const CommandResult result =
            runCommand({"prlimit", "--fsize=" + std::to_string(row.limit), SINEDD_BINARY}, options);
        const std::string report = readFile(run + "/SITE1.SIN");
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.signal, 0) << "killed by a signal";
        EXPECT_EQ(result.exitCode, row.exitCode);
        const std::string shown = shownAfterAnswers(result.standardOutput, "SITE1");
        EXPECT_TRUE(matchesWithLocation(row.shown, shown))
            << "--- expected:\n" << visible(row.shown) << "\n--- actual:\n" << visible(shown);
        const std::string whole = kSite1ReportHead + repeated(kDayLine, 20);
        EXPECT_EQ(visible(report), visible(whole.substr(0, static_cast<std::size_t>(row.limit))));
    }
}

// ---------------------------------------------------------------------------------------------
// 100 MB of weather file with one field of 40,000 bytes: the field is too long for a text (5),
// and the run does not hold the file, nor the field's dropped bytes, in memory. The file is
// mostly a hole of zero bytes inside that field (which the reader drops), so it takes no disk
// and reads fast.

constexpr int kDaysBefore = 1000;

std::string weatherWithLongField(const std::string& path, off_t hole) {
    const std::string head = kStationHeader + repeated(kDay, kDaysBefore) + std::string(20000, 'x');
    const std::string tail = std::string(20000, 'x') + ",2,20,10\r\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return "cannot create " + path;
    bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
    ok = ok && ::lseek(fd, hole, SEEK_CUR) >= 0;
    ok = ok && ::write(fd, tail.data(), tail.size()) == static_cast<ssize_t>(tail.size());
    ::close(fd);
    return ok ? "" : "cannot write " + path;
}

CommandResult runOnLongField(off_t hole, std::string& report) {
    const ScratchDirectory scratch;
    const std::string& run = scratch.path();
    const std::string made = weatherWithLongField(run + "/SITE1.CSV", hole);
    EXPECT_EQ(made, "");
    CommandOptions options;
    options.directory = run;
    options.input = kAnswers + " ";
    options.timeoutSeconds = 120;
    options.environment = {"ASAN_OPTIONS=quarantine_size_mb=1:detect_leaks=0"};
    CommandResult result = runCommand({SINEDD_BINARY}, options);
    report = readFile(run + "/SITE1.SIN");
    return result;
}

TEST(LongField, FortyThousandBytesIn100MBRaise5AndMemoryStaysSmall) {
    std::string smallReport, largeReport;
    const CommandResult small = runOnLongField(0, smallReport);
    const CommandResult large = runOnLongField(100 << 20, largeReport);
    const std::string expectedReport = kSite1ReportHead + repeated(kDayLine, kDaysBefore);
    for (const CommandResult* result : {&small, &large}) {
        ASSERT_FALSE(result->timedOut);
        EXPECT_EQ(result->signal, 0);
        EXPECT_EQ(result->exitCode, 5);
        EXPECT_EQ(result->standardError, "");
        EXPECT_EQ(shownAfterAnswers(result->standardOutput, "SITE1"), repeated(kDayLine, kDaysBefore) + " 5 \r\n");
    }
    EXPECT_EQ(smallReport, expectedReport);
    EXPECT_EQ(largeReport, expectedReport);
    RecordProperty("peak_kib_40000_byte_field", std::to_string(small.peakResidentKiB));
    RecordProperty("peak_kib_same_in_100_mb", std::to_string(large.peakResidentKiB));
    EXPECT_LT(large.peakResidentKiB - small.peakResidentKiB, 2048)
        << "peak resident set: " << small.peakResidentKiB << " KiB for the field alone, " << large.peakResidentKiB
        << " KiB with 100 MB around it";
}

}  // namespace
}  // namespace sinedd::testing
