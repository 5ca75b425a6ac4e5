// No output of a run is ever one of its inputs or another of its outputs: a clash is found
// before anything is written, and the run's own outputs are no stations.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "season/season_testing.hpp"

namespace sinedd::season::testing {
namespace {

const std::string kGood = "date,tmax,tmin\n2000-01-01,50,30\n2000-01-02,48,29\n";
const std::string kOwnOutput =
    "date,doy,tmax,tmin,ddl,ddu,dd,season,total\n2000-01-01,1,50,30,40,0,40,2000-01-01,40\n";

std::map<std::string, std::string> contentsOf(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), directory).string()] = readFile(entry.path().string());
    }
    return files;
}

TEST(Clashes, EndTheRunWithTwoBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::string prepare;   // what the shell makes before, for sh -c
        std::string command;   // for sh -c, in a directory holding a.csv, b.csv and a user's a.season.csv
        std::string message;
    };
    const std::string usage = "\nTry 'sinedd-season --help' for more information.\n";
    const Case cases[] = {
        {"a forgotten = turns no weather file into a chart", "", "\"$0\" --compare *.csv",
         "sinedd-season: invalid chart file for --compare 'a.csv': not a .svg file" + usage},
        {"a page is a page", "", "\"$0\" --html=a.csv b.csv",
         "sinedd-season: invalid page file for --html 'a.csv': not a .html or .htm file" + usage},
        {"a station's output onto a file the user named", "", "\"$0\" a.csv a.season.csv",
         "sinedd-season: a.season.csv is also an input\n"},
        {"two outputs of one name", "", "\"$0\" -o out --compare=out/a.season.svg a.csv",
         "sinedd-season: out/a.season.svg is also --compare=out/a.season.svg\n"},
        {"the same file by another name", "ln -s a.csv link.svg", "\"$0\" --compare=link.svg a.csv",
         "sinedd-season: --compare=link.svg is also the input a.csv\n"},
        {"the summary into the page", "touch page.html", "\"$0\" --html=page.html a.csv > page.html",
         "sinedd-season: --html=page.html is also standard output\n"},
        {"the summary into an input", "", "\"$0\" a.csv b.csv >> b.csv",
         "sinedd-season: standard output is also the input b.csv\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDirectory scratch;
        writeFile(scratch.path() + "/a.csv", kGood);
        writeFile(scratch.path() + "/b.csv", kGood);
        writeFile(scratch.path() + "/a.season.csv", "the user's own notes\n");
        CommandOptions options;
        options.directory = scratch.path();
        if (!c.prepare.empty()) {
            ASSERT_EQ(runCommand({"sh", "-c", c.prepare}, options).exitCode, 0);
        }
        const auto before = contentsOf(scratch.path());
        const CommandResult result = runCommand({"sh", "-c", c.command, SEASON_BINARY}, options);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.standardError, c.message);
        EXPECT_EQ(contentsOf(scratch.path()), before);
        EXPECT_FALSE(fs::exists(scratch.path() + "/out"));
    }
}

// A glob of a run before takes in its outputs: they are skipped with a word, and the run goes
// on as the first one did, replacing them.
TEST(Clashes, TheRunsOwnOutputsAreNoStations) {
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/a.csv", kGood);
    CommandOptions options;
    options.directory = scratch.path();
    for (int run = 0; run < 2; ++run) {
        const CommandResult result = runCommand({"sh", "-c", "\"$0\" -q *.csv", SEASON_BINARY}, options);
        SCOPED_TRACE(run);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError,
                  run == 0 ? "" : "sinedd-season: a.season.csv: skipped: an output of sinedd-season, not a weather file\n");
        EXPECT_EQ(result.standardOutput, "station,season,first,last,days,missing,total\n"
                                         "a,2000-01-01,2000-01-01,2000-01-02,2,0,78.5\n");
    }
    EXPECT_FALSE(fs::exists(scratch.path() + "/a.season.season.csv"));
    EXPECT_EQ(readFile(scratch.path() + "/a.season.csv").substr(0, kOwnOutput.find('\n') + 1),
              kOwnOutput.substr(0, kOwnOutput.find('\n') + 1));
}

}  // namespace
}  // namespace sinedd::season::testing
