// Names that lead to files the run must not use as asked: the weather file that standard
// output is appended to (its own screen text would come back as days), a report that is a FIFO
// with no program reading it, and symbolic links that loop. Each ends the run with its error
// before any day, and leaves the files as they were.
#include <sys/stat.h>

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

const std::string kWeather = kStationHeader + "1/1/2000,1,50.2,30.1\r\n";
const std::string kAnswers = "\r\rSITE1\r ";

TEST(Opening, NamesThatLeadToNoUsableFileEndTheRunBeforeAnyDay) {
    struct Row {
        const char* what;
        std::function<void(const std::string&)> prepare;
        const char* line;          // the shell line that runs the program ("$0")
        std::string message;
        bool screenInWeatherFile;  // the screen's text went to the weather file
    };
    const std::vector<Row> rows = {
        {"the weather file as standard output", [](const std::string&) {}, "exec \"$0\" >> SITE1.CSV",
         "File already open", true},
        {"a report that is a FIFO nobody reads",
         [](const std::string& directory) { ASSERT_EQ(::mkfifo((directory + "/SITE1.SIN").c_str(), 0644), 0); },
         "exec \"$0\"", "Path/File access error", false},
        {"a report that is a loop of links",
         [](const std::string& directory) { fs::create_symlink("SITE1.SIN", directory + "/SITE1.SIN"); },
         "exec \"$0\"", "Path/File access error", false},
        {"a weather file that is a loop of links",
         [](const std::string& directory) {
             fs::remove(directory + "/SITE1.CSV");
             fs::create_symlink("SITE1.CSV", directory + "/SITE1.CSV");
             writeFile(directory + "/OTHER.CSV", kWeather);
         },
         "exec \"$0\"", "Path/File access error", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string directory = makeTempDirectory();
        writeFile(directory + "/SITE1.CSV", kWeather);
        row.prepare(directory);
        const auto before = treeOf(directory);
        CommandOptions options;
        options.directory = directory;
        options.input = kAnswers;
        options.timeoutSeconds = 20;
        const CommandResult result = runCommand({"sh", "-c", row.line, SINEDD_BINARY}, options);
        auto after = treeOf(directory);
        removeTree(directory);
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.standardError, "");
        const std::string screen =
            row.screenInWeatherFile ? after["SITE1.CSV"].substr(kWeather.size()) : result.standardOutput;
        EXPECT_TRUE(matchesWithLocation(defaultReportOf(row.message), shownAfterAnswers(screen, "SITE1")))
            << visible(screen);
        if (row.screenInWeatherFile) {
            EXPECT_EQ(after["SITE1.CSV"].substr(0, kWeather.size()), kWeather);
            after["SITE1.CSV"] = before.at("SITE1.CSV");
        }
        EXPECT_EQ(after, before) << "the run changed its directory";
    }
}

}  // namespace
}  // namespace sinedd::testing
