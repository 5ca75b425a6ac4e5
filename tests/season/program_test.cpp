// The program as its users run it: command line, files and directories, messages, exit codes,
// the summary on standard output, outputs that are never seen half written, and memory that
// does not grow with the length of a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "season/season_testing.hpp"
#include "support/command.hpp"
#include "support/process.hpp"

namespace sinedd::season::testing {
namespace {

const std::string kGood = "date,tmax,tmin\n2000-01-01,50,30\n2000-01-02,48,29\n";
const std::string kGoodSummary = "good,2000-01-01,2000-01-01,2000-01-02,2,0,78.5,,0,1000,1/1,false\n";
const std::string kHeading = "station,season,first,last,days,missing,total,unit,lower,upper,biofix,partial\n";

// Runs the program with the given directory as its working directory, so relative names in the
// arguments and default outputs land there. The argument list is taken by value, since the
// program's own path is put in front of it.
CommandResult season(const std::string& directory, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), SEASON_BINARY);
    CommandOptions options;
    options.directory = directory;
    return runCommand(arguments, options);
}

// Lists names only, without descending, and includes subdirectories and names that begin with a
// dot, so temporary files left behind show up. A directory that does not exist gives the same
// empty list as an empty one. The names are sorted because the order of a directory listing is not
// specified.
std::vector<std::string> filesIn(const fs::path& directory) {
    std::vector<std::string> names;
    if (!fs::exists(directory)) return names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CommandLine, UsageErrorsEndWithTwoAndTouchNothing) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;   // the first line of standard error
    };
    const Case cases[] = {
        {{}, "sinedd-season: no weather file named"},
        {{"-l", "abc", "good.csv"}, "sinedd-season: invalid lower threshold 'abc': not a number"},
        {{"--upper=1e40", "good.csv"}, "sinedd-season: invalid upper threshold '1e40': beyond the range of a single"},
        {{"-b", "2/30", "good.csv"}, "sinedd-season: invalid biofix '2/30': not M/D, M/D/YYYY or YYYY-MM-DD"},
        {{"--target", "lots", "good.csv"}, "sinedd-season: invalid target 'lots': not a number"},
        {{"-j", "0", "good.csv"}, "sinedd-season: invalid number of jobs '0': not a whole number of at least 1"},
        {{"--frobnicate", "good.csv"}, "sinedd-season: unknown option '--frobnicate'"},
        {{"--quiet=1", "good.csv"}, "sinedd-season: option '--quiet' takes no value"},
        {{"--compare=", "good.csv"}, "sinedd-season: invalid chart file for --compare: the name is empty"},
        {{"--html", "", "good.csv"}, "sinedd-season: invalid page file for --html: the name is empty"},
        {{"-l", ".5e39", "good.csv"}, "sinedd-season: invalid lower threshold '.5e39': beyond the range of a single"},
        {{"-t", "0.1e400", "good.csv"}, "sinedd-season: invalid target '0.1e400': beyond the range of a single"},
        {{"-x", "good.csv"}, "sinedd-season: unknown option '-x'"},
        {{"good.csv", "-l"}, "sinedd-season: option '-l' needs a value"},
        {{"good.csv", "--biofix"}, "sinedd-season: option '--biofix' needs a value"},
        {{"--unit=K", "good.csv"}, "sinedd-season: invalid unit 'K': not C or F"},
        {{"--columns=date,tmax", "good.csv"},
         "sinedd-season: invalid --columns 'date,tmax': not three columns (DATE,MAX,MIN) but 2; give DATE,MAX,MIN, the "
         "date as one column, YEAR+DOY or YEAR+MONTH+DAY"},
        {{"--normal=3", "good.csv"}, "sinedd-season: option '--normal' takes no value"},
    };
    for (const Case& c : cases) {
        ScratchDirectory scratch;
        writeFile(scratch.path() + "/good.csv", kGood);
        const CommandResult result = season(scratch.path(), c.arguments);
        const std::string arguments = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(result.exitCode, 2) << arguments;
        EXPECT_EQ(result.standardError,
                  c.message + "\nTry 'sinedd-season --help' for more information.\n") << arguments;
        EXPECT_EQ(result.standardOutput, "") << arguments;
        EXPECT_EQ(filesIn(scratch.path()), std::vector<std::string>{"good.csv"}) << arguments;
    }
}

const std::string kCelsius = "date,tmax (C),tmin (C)\n2000-07-01,28.5,16.5\n";
const std::string kFahrenheit = "date,tmax (F),tmin (F)\n2000-07-01,83.3,61.7\n";

// Files of two units without --unit: the run ends with 2 before anything is written, naming two
// files of each unit; with --unit, each file in the other unit is converted as it is read.
TEST(Units, FilesOfTwoUnitsNeedUnit) {
    ScratchDirectory scratch;
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) writeFile(scratch.path() + "/" + name, kCelsius);
    for (const char* name : {"x.csv", "y.csv", "z.csv"}) writeFile(scratch.path() + "/" + name, kFahrenheit);
    writeFile(scratch.path() + "/plain.csv", kGood);
    const std::vector<std::string> all{"a.csv", "x.csv", "plain.csv", "b.csv", "y.csv", "c.csv", "z.csv"};
    std::vector<std::string> arguments{"-o", "out"};
    arguments.insert(arguments.end(), all.begin(), all.end());
    const CommandResult mixed = season(scratch.path(), arguments);
    EXPECT_EQ(mixed.exitCode, 2);
    EXPECT_EQ(mixed.standardError,
              "sinedd-season: the files' temperatures are in more than one unit: \xC2\xB0" "C (a.csv, b.csv) and \xC2\xB0"
              "F (x.csv, y.csv); --unit=C or --unit=F converts them into one\n");
    EXPECT_EQ(mixed.standardOutput, "");
    EXPECT_FALSE(fs::exists(scratch.path() + "/out"));

    arguments.insert(arguments.begin(), "--unit=F");
    const CommandResult converted = season(scratch.path(), arguments);
    EXPECT_EQ(converted.exitCode, 0) << converted.standardError;
    EXPECT_EQ(converted.standardError, "");
    // 28.5 and 16.5 C are 83.3 and 61.7 F as singles: the same days as the files in F. A file
    // that says no unit is taken as it stands, and its row says so.
    const std::string day = ",2000-01-01,2000-07-01,2000-07-01,1,0,72.5,F,0,1000,1/1,true\n";
    EXPECT_EQ(converted.standardOutput, kHeading + "a" + day + "x" + day +
                                            "plain,2000-01-01,2000-01-01,2000-01-02,2,0,78.5,F,0,1000,1/1,false\n" +
                                            "b" + day + "y" + day + "c" + day + "z" + day);
    EXPECT_EQ(readFile(scratch.path() + "/out/a.season.csv"), readFile(scratch.path() + "/out/x.season.csv"));
}

// A file read once, after the others were looked at (standard input), must share their unit.
TEST(Units, AFileReadOnceInTheOtherUnitIsRefused) {
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/a.csv", kCelsius);
    CommandOptions options;
    options.directory = scratch.path();
    options.input = kFahrenheit;
    const CommandResult result = runCommand({SEASON_BINARY, "-o", "out", "a.csv", "-"}, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError,
              "sinedd-season: -: its temperatures are in \xC2\xB0" "F, those of the other files in \xC2\xB0"
              "C; --unit=C or --unit=F converts them into one\n");
    EXPECT_EQ(result.standardOutput, kHeading + "a,2000-01-01,2000-07-01,2000-07-01,1,0,22.5,C,0,1000,1/1,true\n");
    EXPECT_EQ(filesIn(scratch.path() + "/out"), (std::vector<std::string>{"a.season.csv", "a.season.svg"}));
}

// Thresholds taken in the file's unit that look like the other's: one warning, for the run.
TEST(Units, ThresholdsThatLookLikeTheOtherUnitsAreSaidOnce) {
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/a.csv", kCelsius);
    writeFile(scratch.path() + "/b.csv", kCelsius);
    const CommandResult celsius = season(scratch.path(), {"-q", "-l", "50", "-u", "86", "-o", "out", "a.csv", "b.csv"});
    EXPECT_EQ(celsius.exitCode, 0);
    EXPECT_EQ(celsius.standardError,
              "sinedd-season: a.csv: the lower threshold 50 is taken in \xC2\xB0" "C, the unit of the file's "
              "temperatures, but looks like \xC2\xB0" "F; --unit=F converts the temperatures into \xC2\xB0" "F\n");
    EXPECT_NE(celsius.standardOutput.find("\na,2000-01-01,2000-07-01,2000-07-01,1,0,0,C,50,86,1/1,true\n"), std::string::npos)
        << celsius.standardOutput;
    writeFile(scratch.path() + "/f.csv", kFahrenheit);
    const CommandResult fahrenheit = season(scratch.path(), {"-q", "-l", "10", "-u", "30", "-o", "out", "f.csv"});
    EXPECT_EQ(fahrenheit.standardError,
              "sinedd-season: f.csv: the upper threshold 30 is taken in \xC2\xB0" "F, the unit of the file's "
              "temperatures, but looks like \xC2\xB0" "C; --unit=C converts the temperatures into \xC2\xB0" "C\n");
    // Said in their unit, they are not.
    const CommandResult named = season(scratch.path(), {"-q", "--unit=F", "-l", "50", "-u", "86", "-o", "out", "a.csv"});
    EXPECT_EQ(named.standardError, "");
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
    ScratchDirectory scratch;
    const CommandResult help = season(scratch.path(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.standardOutput.rfind("Usage: sinedd-season [OPTION]... FILE...\n", 0), 0u);
    for (const char* option : {"--lower", "--upper", "--biofix", "--target", "--out", "--compare", "--html",
                               "--missing", "--unit", "--columns", "--normal", "--jobs", "--quiet", "--help",
                               "--version"}) {
        EXPECT_NE(help.standardOutput.find(option), std::string::npos) << option;
    }
    const CommandResult version = season(scratch.path(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.standardOutput.rfind("sinedd-season 1.", 0), 0u);
    EXPECT_EQ(version.standardError, "");
}

TEST(CommandLine, OptionsInAnyOrderAndDoubleDashEndsThem) {
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/-odd.csv", kGood);
    writeFile(scratch.path() + "/good.csv", kGood);
    const CommandResult result =
        season(scratch.path(), {"good.csv", "--lower=10", "-u30", "-t", "30", "--target=1e6", "-q", "--", "-odd.csv"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    // (50, 30) and (48, 29) between 10 and 30: 30 and 28.5 by the bounds less the part above 30.
    EXPECT_EQ(result.standardOutput.substr(0, result.standardOutput.find('\n') + 1),
              "station,season,first,last,days,missing,total,reached_30,reached_1e6,unit,lower,upper,biofix,partial\n");
    // A name that a spreadsheet would take for a formula is defused there.
    EXPECT_NE(result.standardOutput.find("\n'-odd,2000-01-01,"), std::string::npos) << result.standardOutput;
    EXPECT_TRUE(fs::exists(scratch.path() + "/-odd.season.csv"));
}

TEST(Files, ADashIsStandardInput) {
    ScratchDirectory scratch;
    CommandOptions options;
    options.directory = scratch.path();
    options.input = kGood;
    const CommandResult result = runCommand({SEASON_BINARY, "-"}, options);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, kHeading + "stdin,2000-01-01,2000-01-01,2000-01-02,2,0,78.5,,0,1000,1/1,false\n");
    EXPECT_EQ(readFile(scratch.path() + "/stdin.season.csv"),
              "date,doy,tmax,tmin,ddl,ddu,dd,season,total\n2000-01-01,1,50,30,40,0,40,2000-01-01,40\n"
              "2000-01-02,2,48,29,38.5,0,38.5,2000-01-01,78.5\n");
}

TEST(ExitStatus, WarningsAloneEndWithZero) {
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/good.csv", "date,tmax,tmin\n2000-01-01,50,30\n2000-01-02,NA,29\n2000-01-04,60,40\n");
    const CommandResult result = season(scratch.path(), {"good.csv"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError,
              "sinedd-season: good.csv:3: 2000-01-02: the maximum is missing (\"NA\"); the day is missing\n"
              "sinedd-season: good.csv:4: no line for the day 2000-01-03; it is missing\n");
    EXPECT_EQ(result.standardOutput, kHeading + "good,2000-01-01,2000-01-01,2000-01-04,4,2,90,,0,1000,1/1,false\n");
    EXPECT_EQ(filesIn(scratch.path()), (std::vector<std::string>{"good.csv", "good.season.csv", "good.season.svg"}));
}

TEST(ExitStatus, AFileNotReadOrALineRefusedEndWithOneAndTheOthersAreStillDone) {
    struct Case {
        const char* name;
        std::string bytes;   // empty: no such file
        std::string message;
        bool outputs;        // the station's files are written
    };
    const Case cases[] = {
        {"missing.csv", "", "sinedd-season: missing.csv: No such file or directory\n", false},
        {"empty.csv", " ", "sinedd-season: empty.csv: no weather data: the file is empty\n", false},
        {"words.csv", "when,hot,cold\n2000-01-01,50,30\n",
         "sinedd-season: words.csv:1: no header row naming a date, a maximum and a minimum before the first day "
         "(line 2), and no station header (a name, then numbers); name the columns with --columns=DATE,MAX,MIN\n",
         false},
        {"refused.csv", "date,tmax,tmin\n2000-01-02,50,30\n2000-01-01,50,30\n",
         "sinedd-season: refused.csv:3: the date 2000-01-01 is not after 2000-01-02 (line 2); the line is refused\n", true},
    };
    for (const Case& c : cases) {
        ScratchDirectory scratch;
        if (!c.bytes.empty()) writeFile(scratch.path() + "/" + c.name, c.bytes);
        writeFile(scratch.path() + "/good.csv", kGood);
        const CommandResult result = season(scratch.path(), {"-o", "out", c.name, "good.csv"});
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_EQ(result.standardError, c.message);
        const std::string stem = fs::path(c.name).stem().string();
        std::vector<std::string> expected{"good.season.csv", "good.season.svg"};
        if (c.outputs) expected = {"good.season.csv", "good.season.svg", stem + ".season.csv", stem + ".season.svg"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(filesIn(scratch.path() + "/out"), expected) << c.name;
        EXPECT_NE(result.standardOutput.find(kGoodSummary), std::string::npos) << c.name;
    }
}

TEST(Files, ADirectoryGivesItsCsvFilesInOrderAndNotItsSubdirectories) {
    ScratchDirectory scratch;
    const std::string dir = scratch.path() + "/stations";
    fs::create_directories(dir + "/deeper.csv");
    writeFile(dir + "/b.csv", kGood);
    writeFile(dir + "/A.CSV", kGood);
    writeFile(dir + "/notes.txt", "not weather");
    // The outputs of a run before, in the same directory, are no stations.
    writeFile(dir + "/b.season.csv", "date,doy,tmax,tmin,ddl,ddu,dd,season,total\n2000-01-01,1,50,30,40,0,40,2000-01-01,40\n");
    writeFile(dir + "/deeper.csv/c.csv", kGood);
    // A link counts as what it leads to.
    fs::create_directory_symlink("deeper.csv", dir + "/linked.csv");
    fs::create_symlink("b.csv", dir + "/C.csv");
    const CommandResult result = season(scratch.path(), {"-q", "-o", "charts/today", "stations"});
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, kHeading + "A,2000-01-01,2000-01-01,2000-01-02,2,0,78.5,,0,1000,1/1,false\n" +
                                         "C,2000-01-01,2000-01-01,2000-01-02,2,0,78.5,,0,1000,1/1,false\n" +
                                         "b,2000-01-01,2000-01-01,2000-01-02,2,0,78.5,,0,1000,1/1,false\n");
    EXPECT_EQ(filesIn(scratch.path() + "/charts/today"),
              (std::vector<std::string>{"A.season.csv", "A.season.svg", "C.season.csv", "C.season.svg", "b.season.csv",
                                        "b.season.svg"}));
}

// The summary sent by the shell to a file of the directory read is the program's own output,
// not a station: it is neither read nor counted as a file that could not be read.
TEST(Files, TheSummarysOwnFileInTheDirectoryIsNoStation) {
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/good.csv", kGood);
    CommandOptions options;
    options.directory = scratch.path();
    // The shell receives the program's path as $0 and opens summary.csv before it starts the
    // program, so the file is already in the directory, and empty, when the directory is read.
    // exec makes the exit status the program's own.
    const CommandResult result =
        runCommand({"sh", "-c", "exec \"$0\" -q -o out . > summary.csv", SEASON_BINARY}, options);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(readFile(scratch.path() + "/summary.csv"), kHeading + kGoodSummary);
}

// A file's name reaches the terminal with its control bytes written out, as its fields do.
TEST(Files, ANamesControlBytesNeverReachStandardError) {
    ScratchDirectory scratch;
    // The name holds an escape byte and a bell, the form of a sequence that sets a terminal's
    // title.
    writeFile(scratch.path() + "/bad\x1B]0;title\x07.csv", "date,tmax,tmin\n2000-01-01,NA,30\n");
    // The bytes C2 9B are the UTF-8 form of the control character U+009B, which some terminals
    // take as the start of a sequence. The literal is split because the hexadecimal escape would
    // otherwise take in the digits 31 as well.
    writeFile(scratch.path() + "/c1\xC2\x9B" "31m.csv", "");
    const CommandResult result = season(scratch.path(), {"-q", "-o", "out", "."});
    // The missing maximum is only a warning; the status of 1 comes from the second file, which is
    // empty.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError,
              "sinedd-season: ./bad\\x1B]0;title\\x07.csv:2: 2000-01-01: the maximum is missing (\"NA\"); the day is "
              "missing\n"
              "sinedd-season: ./c1\\xC2\\x9B31m.csv: no weather data: the file is empty\n");
}

// A name that a spreadsheet would run as a formula is defused in the summary; a control of
// direction in a name reaches the terminal written out, never turning the text around it.
TEST(Files, NamesThatWouldMisleadAreDefused) {
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/=HYPERLINK(x).csv", kGood);
    writeFile(scratch.path() + "/a\xE2\x80\xAE" "fdp.csv", "date,tmax,tmin\n2000-01-01,NA,30\n");
    const CommandResult result = season(scratch.path(), {"-q", "-o", "out", "."});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, kHeading + "'=HYPERLINK(x),2000-01-01,2000-01-01,2000-01-02,2,0,78.5,,0,1000,1/1,false\n" +
                                         "a\xE2\x80\xAE" "fdp,2000-01-01,2000-01-01,2000-01-01,1,1,0,,0,1000,1/1,false\n");
    EXPECT_EQ(result.standardError,
              "sinedd-season: ./a\\u202Efdp.csv:2: 2000-01-01: the maximum is missing (\"NA\"); the day is missing\n");
}

// A full output file system: the message names the output that could not be written, and no
// part of it is left.
TEST(Files, AFullFileSystemNamesTheOutputAndLeavesNothingHalfWritten) {
    if (!sinedd::testing::runningAsRoot()) GTEST_SKIP() << "mounting a small file system takes root";
    ScratchDirectory scratch;
    fs::create_directories(scratch.path() + "/out");
    ASSERT_EQ(mount("tmpfs", (scratch.path() + "/out").c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
    CommandOptions options;
    options.directory = scratch.path();
    ASSERT_EQ(runCommand({GEN_WEATHER_BINARY, "5000", "BIG.CSV"}, options).exitCode, 0);
    const CommandResult result = season(scratch.path(), {"-q", "-o", "out", "BIG.CSV"});
    EXPECT_EQ(result.exitCode, 1);
    // The chart is tried all the same, and takes more than the 64 KiB too.
    EXPECT_EQ(result.standardError, "sinedd-season: BIG.CSV: out/BIG.season.csv: write: No space left on device\n"
                                    "sinedd-season: BIG.CSV: out/BIG.season.svg: write: No space left on device\n");
    EXPECT_EQ(filesIn(scratch.path() + "/out"), std::vector<std::string>{});
}

// Thresholds the wrong way round are taken as sinedd takes them, with a word.
TEST(CommandLine, ALowerThresholdAboveTheUpperIsSaid) {
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/good.csv", kGood);
    // The option -q does not silence this message, and the status of 0 marks it as a warning and
    // not an error.
    const CommandResult result = season(scratch.path(), {"-q", "-l", "86", "-u", "50.5", "good.csv"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError,
              "sinedd-season: the lower threshold 86 is above the upper 50.5; taken as sinedd takes them, no day has "
              "more than 0 degree-days\n");
}

TEST(Files, TwoFilesOfOneNameDoNotOverwriteEachOther) {
    ScratchDirectory scratch;
    fs::create_directories(scratch.path() + "/one");
    fs::create_directories(scratch.path() + "/two");
    writeFile(scratch.path() + "/one/good.csv", kGood);
    writeFile(scratch.path() + "/two/good.CSV", "date,tmax,tmin\n2000-01-01,80,70\n");
    // The second argument is a directory whose only file differs from the first just in the case
    // of its suffix. Both have the stem good, hence the same output names; the file named first
    // keeps them and the later one is refused.
    const CommandResult result = season(scratch.path(), {"-q", "one/good.csv", "two"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError,
              "sinedd-season: two/good.CSV: its outputs would replace those of one/good.csv (the same name, good)\n");
    EXPECT_EQ(result.standardOutput, kHeading + kGoodSummary);
    // Only the first file has a day 2000-01-02, so finding it shows that the outputs kept are
    // those of the first.
    EXPECT_NE(readFile(scratch.path() + "/good.season.csv").find("2000-01-02"), std::string::npos);
}

// Reading a FIFO of a directory could wait for ever: only regular files count there. Named
// on the command line, a FIFO is read, as the user asked.
TEST(Files, ADirectoryGivesRegularFilesOnlyAndAFifoNamedIsRead) {
    ScratchDirectory scratch;
    fs::create_directories(scratch.path() + "/stations");
    writeFile(scratch.path() + "/stations/good.csv", kGood);
    ASSERT_EQ(mkfifo((scratch.path() + "/stations/pipe.csv").c_str(), 0600), 0);
    const CommandResult listed = season(scratch.path(), {"-q", "-o", "out", "stations"});
    EXPECT_FALSE(listed.timedOut);
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.standardError, "sinedd-season: stations/pipe.csv: skipped: a FIFO, not a regular file\n");
    EXPECT_EQ(listed.standardOutput, kHeading + kGoodSummary);

    std::thread writer([&] {
        const int fd = open((scratch.path() + "/stations/pipe.csv").c_str(), O_WRONLY);
        if (fd < 0) return;
        [[maybe_unused]] const ssize_t put = write(fd, kGood.data(), kGood.size());
        close(fd);
    });
    const CommandResult named = season(scratch.path(), {"-q", "-o", "out", "stations/pipe.csv"});
    writer.join();
    EXPECT_EQ(named.exitCode, 0) << named.standardError;
    EXPECT_EQ(named.standardOutput, kHeading + "pipe,2000-01-01,2000-01-01,2000-01-02,2,0,78.5,,0,1000,1/1,false\n");
}

// Each output fails on its own, with its own message: a chart of all that cannot be written
// keeps neither the page nor the stations' files from being written.
TEST(Outputs, EachFailsOnItsOwn) {
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/good.csv", kGood);
    const CommandResult result =
        season(scratch.path(), {"-q", "-o", "out", "--compare=missing/all.svg", "--html=page.html", "good.csv"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError, "sinedd-season: missing/all.svg: No such file or directory\n");
    EXPECT_TRUE(readFile(scratch.path() + "/page.html").ends_with("</html>\n"));
    EXPECT_EQ(filesIn(scratch.path() + "/out"), (std::vector<std::string>{"good.season.csv", "good.season.svg"}));
    EXPECT_EQ(result.standardOutput, kHeading + kGoodSummary);
}

// No thread to be had is no reason to abort: the run goes on with those it has, the main one
// at least, and says so once.
TEST(Threads, ARunGoesOnWithTheThreadsItCanHave) {
    for (const char* threads : {"0", "2"}) {
        SCOPED_TRACE(threads);
        ScratchDirectory scratch;
        std::string summary = kHeading;
        for (int i = 0; i < 6; ++i) {
            writeFile(scratch.path() + "/s" + std::to_string(i) + ".csv", kGood);
            summary += "s" + std::to_string(i) + ",2000-01-01,2000-01-01,2000-01-02,2,0,78.5,,0,1000,1/1,false\n";
        }
        CommandOptions options;
        options.directory = scratch.path();
        options.environment = {"LD_PRELOAD=" FAULTY_HOST_LIBRARY, std::string("FAULTY_THREADS=") + threads,
                               "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
        const CommandResult result = runCommand({SEASON_BINARY, "-q", "-j", "8", "-o", "out", "."}, options);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError,
                  std::string("sinedd-season: only ") + threads + " of 6 threads could be started (Resource temporarily "
                  "unavailable); going on with " + (threads == std::string("0") ? "the main one alone" : "2") + "\n");
        EXPECT_EQ(result.standardOutput, summary);
    }
}

// Two runs into one directory: the second waits for the first, saying so once (unless -q), so
// that each station's files come from one run.
TEST(Outputs, ASecondRunIntoTheDirectoryWaitsForTheFirst) {
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "-q" : "");
        ScratchDirectory scratch;
        writeFile(scratch.path() + "/good.csv", kGood);
        fs::create_directories(scratch.path() + "/out");
        // The first run: this test, holding the directory's lock.
        const int held = open((scratch.path() + "/out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        const std::string errors = scratch.path() + "/errors";
        const pid_t pid = fork();
        if (pid == 0) {
            chdir(scratch.path().c_str());
            const int null = open("/dev/null", O_WRONLY);
            const int error = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(null, 1);
            dup2(error, 2);
            if (quiet) {
                execl(SEASON_BINARY, SEASON_BINARY, "-q", "-o", "out", "good.csv", static_cast<char*>(nullptr));
            } else {
                execl(SEASON_BINARY, SEASON_BINARY, "-o", "out", "good.csv", static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        if (!quiet) {
            while (!fs::exists(errors) || readFile(errors).empty()) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no word of the wait";
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the second run did not wait";
        EXPECT_EQ(filesIn(scratch.path() + "/out"), std::vector<std::string>{});
        close(held);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(readFile(errors), quiet ? "" : "sinedd-season: waiting for another run that writes into out\n");
        EXPECT_EQ(filesIn(scratch.path() + "/out"), (std::vector<std::string>{"good.season.csv", "good.season.svg"}));
    }
}

// The hosts an output is made on: file systems that make a file without a name until it is
// whole, and those (some network and older ones) that cannot, where it has a temporary name.
struct Host {
    const char* name;
    // Settings of the form NAME=value, added for the program under test. An empty list stands for
    // the host as it is, and the signal test relies on that to tell the two apart.
    std::vector<std::string> environment;
};
// The second host is made by loading a library ahead of the C library that refuses to open unnamed
// files. The address sanitizer normally insists on coming first among the loaded libraries and
// would stop the program at its start, so that check is turned off for this host.
const Host kHosts[] = {
    {"this host", {}},
    {"a host without unnamed files",
     {"LD_PRELOAD=" NO_UNNAMED_FILES_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:abort_on_error=1"}},
};

TEST(Files, OutputsTakeTheUmaskAndReplaceOldOnes) {
    struct Mask {
        const char* umask;
        fs::perms mode;
    };
    // 002 tells the umask's mode from a fixed 0644, which 027 cannot.
    const Mask masks[] = {
        {"027", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
        {"002", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
                    fs::perms::others_read},
    };
    for (const Host& host : kHosts) {
        for (const Mask& mask : masks) {
            SCOPED_TRACE(std::string(host.name) + ", umask " + mask.umask);
            ScratchDirectory scratch;
            writeFile(scratch.path() + "/good.csv", kGood);
            writeFile(scratch.path() + "/good.season.csv", "old");
            CommandOptions options;
            options.directory = scratch.path();
            options.environment = host.environment;
            const CommandResult result = runCommand(
                {"sh", "-c", std::string("umask ") + mask.umask + " && exec \"$0\" -q good.csv", SEASON_BINARY}, options);
            EXPECT_EQ(result.exitCode, 0) << result.standardError;
            EXPECT_EQ(readFile(scratch.path() + "/good.season.csv").substr(0, 5), "date,");
            for (const char* name : {"/good.season.csv", "/good.season.svg"}) {
                EXPECT_EQ(fs::status(scratch.path() + name).permissions() & fs::perms::all, mask.mode) << name;
            }
            EXPECT_EQ(filesIn(scratch.path()),
                      (std::vector<std::string>{"good.csv", "good.season.csv", "good.season.svg"}));
        }
    }
}

// A page that cannot be written is abandoned whole: under its hidden name too, nothing of it
// stays.
TEST(Outputs, AFailedPageLeavesNothing) {
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/good.csv", kGood);
    CommandOptions options;
    options.directory = scratch.path();
    options.environment = {"LD_PRELOAD=" NO_UNNAMED_FILES_LIBRARY " " FAULTY_HOST_LIBRARY, "FAULTY_WRITE_MATCH=/.page.html.",
                           "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    const CommandResult result = runCommand({SEASON_BINARY, "-q", "-o", "out", "--html=page.html", "good.csv"}, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError, "sinedd-season: page.html: write: No space left on device\n");
    EXPECT_EQ(filesIn(scratch.path()), (std::vector<std::string>{"good.csv", "out"}));
}

// A directory cannot be made beneath a plain file. Standard output stays empty, without even the
// summary's heading.
TEST(Files, AnOutputDirectoryThatCannotBeMadeEndsWithOne) {
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/good.csv", kGood);
    writeFile(scratch.path() + "/plain", "a file, not a directory");
    const CommandResult result = season(scratch.path(), {"-o", "plain/out", "good.csv"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError, "sinedd-season: plain/out: Not a directory\n");
    EXPECT_EQ(result.standardOutput, "");
}

// The process of a long run, stopped by a signal once its first output is under way.
struct Interrupted {
    int signal = 0;
    int exitCode = -1;
    // What was left in the output directory after the process had ended, temporary names included.
    std::vector<std::string> outputs;
};

// True once the process holds a file of the output directory open: an output under way.
bool writingOutput(pid_t pid, const std::string& outputs) {
    std::error_code error;
    // Each entry is a link from an open descriptor to its file. With the error code given, a
    // process that has already gone yields an empty listing instead of an exception.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        // On Linux the link of an unnamed file still begins with the directory it was opened in,
        // so this works for both kinds of host. A descriptor closed since the listing gives an
        // empty path, which does not match.
        if (fs::read_symlink(entry.path(), unreadable).string().starts_with(outputs)) return true;
    }
    return false;
}

Interrupted interruptRun(const std::string& directory, int signal, const std::vector<std::string>& environment,
                         bool ignoredAtStart = false) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (ignoredAtStart) ::signal(signal, SIG_IGN);
        chdir(directory.c_str());
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
        execl(SEASON_BINARY, SEASON_BINARY, "-q", "-j", "2", "-o", "out", "BIG.CSV", "BIG2.CSV", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Until an output is under way, or the run has ended on its own.
    const std::string outputs = fs::canonical(directory).string() + "/out/";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writingOutput(pid, outputs) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    Interrupted interrupted;
    interrupted.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    interrupted.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    interrupted.outputs = filesIn(directory + "/out");
    return interrupted;
}

TEST(Outputs, ASignalMidRunLeavesNoPartialFile) {
    ScratchDirectory scratch;
    CommandOptions options;
    options.directory = scratch.path();
    ASSERT_EQ(runCommand({GEN_WEATHER_BINARY, "3000000", "BIG.CSV"}, options).exitCode, 0);
    fs::copy_file(scratch.path() + "/BIG.CSV", scratch.path() + "/BIG2.CSV");
    // Whether this file system makes files without a name: then a run killed outright leaves
    // nothing either.
    // A build on the POSIX host calls makes none.
#if defined(SINEDD_POSIX_HOST)
    const int probe = -1;
#else
    const int probe = open(scratch.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe >= 0) close(probe);
#endif
    for (const Host& host : kHosts) {
        const bool unnamed = probe >= 0 && host.environment.empty();
        // Stopped by SIGTERM, it removes what it had not finished; killed, it cannot, but what it
        // leaves is under a temporary name that no reader of the final one ever sees.
        for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
            fs::remove_all(scratch.path() + "/out");
            const Interrupted interrupted = interruptRun(scratch.path(), signal, host.environment);
            EXPECT_EQ(interrupted.signal, signal) << host.name;
            for (const std::string& name : interrupted.outputs) {
                if (name.front() == '.') {
                    EXPECT_TRUE(signal == SIGKILL && !unnamed) << host.name << ": " << name << " stays after signal " << signal;
                    continue;
                }
                // A file under its final name is whole: its last row is the file's last day.
                const std::string text = readFile(scratch.path() + "/out/" + name);
                if (name.ends_with(".csv")) {
                    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1, 11), "9999-12-31,") << host.name << name;
                } else {
                    EXPECT_TRUE(text.ends_with("</svg>\n")) << host.name << name;
                }
            }
        }
    }
}

// A signal ignored at the start (nohup) stays ignored: the run goes on to its end.
TEST(Outputs, ASignalIgnoredAtTheStartStaysIgnored) {
    ScratchDirectory scratch;
    CommandOptions options;
    options.directory = scratch.path();
    ASSERT_EQ(runCommand({GEN_WEATHER_BINARY, "3000000", "BIG.CSV"}, options).exitCode, 0);
    fs::copy_file(scratch.path() + "/BIG.CSV", scratch.path() + "/BIG2.CSV");
    const Interrupted interrupted = interruptRun(scratch.path(), SIGHUP, {}, true);
    EXPECT_EQ(interrupted.signal, 0);
    // Lines beyond 9999 are refused: 1 is the end of a whole run.
    EXPECT_EQ(interrupted.exitCode, 1);
    EXPECT_EQ(interrupted.outputs,
              (std::vector<std::string>{"BIG.season.csv", "BIG.season.svg", "BIG2.season.csv", "BIG2.season.svg"}));
}

// A stop at any moment while older outputs are replaced, the likeliest time for a hidden name
// to be about: the crew stops before the hidden names are removed, so none is left.
TEST(Outputs, NoHiddenFileIsLeftByAStopAtAnyMoment) {
    ScratchDirectory scratch;
    CommandOptions options;
    options.directory = scratch.path();
    fs::create_directories(scratch.path() + "/stations");
    ASSERT_EQ(runCommand({GEN_WEATHER_BINARY, "730", "stations/S000.CSV"}, options).exitCode, 0);
    for (int i = 1; i < 200; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/stations/S%03d.CSV", i);
        fs::copy_file(scratch.path() + "/stations/S000.CSV", scratch.path() + name);
    }
    const std::vector<std::string> argv{SEASON_BINARY, "-q", "-j", "4", "-o", "out", "stations"};
    std::mt19937 random(28);
    for (const Host& host : kHosts) {
        options.environment = host.environment;
        options.discardOutput = true;
        // The older outputs, and how long a run takes that replaces them.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(runCommand(argv, options).exitCode, 0) << host.name;
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        std::uniform_int_distribution<long> moment(0, took.count());
        const int signals[] = {SIGTERM, SIGINT, SIGHUP};
        int left = 0;
        for (int run = 0; run < 25; ++run) {
            const int signal = signals[run % 3];
            const pid_t pid = fork();
            if (pid == 0) {
                chdir(scratch.path().c_str());
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                for (const std::string& setting : host.environment) putenv(const_cast<char*>(setting.c_str()));
                execv(SEASON_BINARY, const_cast<char* const*>(std::vector<const char*>{
                                         argv[0].c_str(), "-q", "-j", "4", "-o", "out", "stations", nullptr}
                                                                 .data()));
                _exit(127);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
            kill(pid, signal);
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
                << host.name << ": status " << status;
            for (const std::string& name : filesIn(scratch.path() + "/out")) {
                if (name.front() != '.') continue;
                ++left;
                ADD_FAILURE() << host.name << ": " << name << " left after signal " << signal << " (run " << run << ")";
                fs::remove(scratch.path() + "/out/" + name);
            }
        }
        EXPECT_EQ(left, 0) << host.name;
    }
}

// The hidden name of a replacement is longer than the final one: it gives way, so that a
// final name near the limit is replaced as any other is.
TEST(Outputs, AStemNearTheNameLimitIsReplacedAsAnyOther) {
    for (const Host& host : kHosts) {
        ScratchDirectory scratch;
        const std::string stem(240, 'w');
        writeFile(scratch.path() + "/" + stem + ".csv", kGood);
        CommandOptions options;
        options.directory = scratch.path();
        options.environment = host.environment;
        for (int run = 0; run < 2; ++run) {
            const CommandResult result = runCommand({SEASON_BINARY, "-q", stem + ".csv"}, options);
            EXPECT_EQ(result.exitCode, 0) << host.name << " run " << run << ": " << result.standardError;
        }
        EXPECT_EQ(filesIn(scratch.path()),
                  (std::vector<std::string>{stem + ".csv", stem + ".season.csv", stem + ".season.svg"}))
            << host.name;
    }
}

// A reader of the summary that stops before it (`| head`) ends the run by SIGPIPE, as it ends
// any filter; the files are written by then.
TEST(Outputs, AReaderOfTheSummaryThatStopsTakesNoFileWithIt) {
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/good.csv", kGood);
    writeFile(scratch.path() + "/other.csv", kGood);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The reading end is closed before the fork, so no process holds it and the program's first
    // write to standard output raises SIGPIPE. With a reader left open, the short summary would
    // simply fit into the pipe.
    close(ends[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        chdir(scratch.path().c_str());
        dup2(ends[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        // An ignored signal stays ignored across exec, so the default action is restored in case
        // the test was started with SIGPIPE ignored.
        signal(SIGPIPE, SIG_DFL);
        execl(SEASON_BINARY, SEASON_BINARY, "-q", "-o", "out", "--compare=all.svg", "--html=page.html", "good.csv",
              "other.csv", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    // The closing tags show that the comparison chart and the page were complete before the
    // summary was begun. Both names are relative to the working directory and are not placed in
    // the output directory.
    EXPECT_TRUE(readFile(scratch.path() + "/all.svg").ends_with("</svg>\n"));
    EXPECT_TRUE(readFile(scratch.path() + "/page.html").ends_with("</html>\n"));
    EXPECT_EQ(filesIn(scratch.path() + "/out"),
              (std::vector<std::string>{"good.season.csv", "good.season.svg", "other.season.csv", "other.season.svg"}));
}

TEST(Memory, StaysFlatInTheLengthOfAFile) {
    ScratchDirectory scratch;
    CommandOptions options;
    options.directory = scratch.path();
    // The sanitizer keeps freed blocks out of use for a while by design; that would look like
    // growth.
    options.environment = {"ASAN_OPTIONS=quarantine_size_mb=1:detect_leaks=0"};
    long peak[2] = {0, 0};
    // Both lengths are generated under one file name, so the second run replaces the first one's
    // input and outputs.
    const char* lengths[2] = {"10000", "1000000"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(runCommand({GEN_WEATHER_BINARY, lengths[i], "W.CSV"}, options).exitCode, 0);
        // The options are copied for this run only, with the output discarded and the sanitizer
        // settings kept; the generator's runs use the original.
        const CommandResult result = runCommand({SEASON_BINARY, "-q", "-t", "500", "-o", "out", "W.CSV"}, [&] {
            CommandOptions quiet = options;
            quiet.discardOutput = true;
            return quiet;
        }());
        ASSERT_EQ(result.exitCode, 0) << result.standardError;
        peak[i] = result.peakResidentKiB;
    }
    // A hundred times the days: the summary's rows and a little more, far below the 68 MB of
    // the million days' CSV.
    EXPECT_LT(peak[1], peak[0] + 4096) << peak[0] << " KiB for 10^4 days, " << peak[1] << " KiB for 10^6";
}

// Many stations with a chart of all and a page: the page goes out as the stations are
// reported and the chart of all keeps only the lines it draws, so memory grows by little more
// than those lines, not by every station's chart.
TEST(Memory, StaysFlatInTheNumberOfStationsWithAChartOfAllAndAPage) {
    ScratchDirectory scratch;
    CommandOptions options;
    options.directory = scratch.path();
    options.environment = {"ASAN_OPTIONS=quarantine_size_mb=1:detect_leaks=0"};
    options.discardOutput = true;
    ASSERT_EQ(runCommand({GEN_WEATHER_BINARY, "365", "one.csv"}, options).exitCode, 0);
    long peak[2] = {0, 0};
    const int counts[2] = {100, 1500};
    for (int i = 0; i < 2; ++i) {
        const std::string directory = scratch.path() + "/s" + std::to_string(counts[i]);
        fs::create_directories(directory);
        for (int n = 0; n < counts[i]; ++n) fs::create_hard_link(scratch.path() + "/one.csv", directory + "/w" + std::to_string(n) + ".csv");
        const CommandResult result =
            runCommand({SEASON_BINARY, "-q", "-j", "4", "-o", "out", "--compare=all.svg", "--html=page.html",
                        "s" + std::to_string(counts[i])},
                       options);
        ASSERT_EQ(result.exitCode, 0) << result.standardError;
        peak[i] = result.peakResidentKiB;
        fs::remove_all(scratch.path() + "/out");
    }
    // 1400 more stations: their lines of the chart of all (365 totals each, 4 KiB) and rows.
    EXPECT_LT(peak[1], peak[0] + 16384) << peak[0] << " KiB for 100 stations, " << peak[1] << " KiB for 1500";
}

// A record longer than 1 MiB refuses its file; reading it takes no more memory than that.
TEST(Memory, ALongLineRefusesItsFileAndStaysInItsBuffer) {
    ScratchDirectory scratch;
    std::string bytes = "date,tmax,tmin\n2000-01-01,50,30\n2000-01-02,";
    bytes.append(std::size_t{60} << 20, '5');
    bytes += ",30\n";
    writeFile(scratch.path() + "/long0.csv", bytes);
    std::vector<std::string> argv{SEASON_BINARY, "-q", "-j", "8", "-o", "out"};
    std::string messages;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "long" + std::to_string(i) + ".csv";
        if (i > 0) fs::create_hard_link(scratch.path() + "/long0.csv", scratch.path() + "/" + name);
        argv.push_back(name);
        messages += "sinedd-season: " + name + ":3: a record longer than 1 MiB (a line, or the lines of a quotation "
                    "mark not closed); the file is not read\n";
    }
    CommandOptions options;
    options.directory = scratch.path();
    options.environment = {"ASAN_OPTIONS=quarantine_size_mb=1:detect_leaks=0"};
    const CommandResult result = runCommand(argv, options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardError, messages);
    writeFile(scratch.path() + "/short.csv", kGood);
    const CommandResult small = runCommand({SEASON_BINARY, "-q", "-j", "8", "-o", "out", "short.csv"}, options);
    // Eight buffers of a mebibyte or two, not eight of the 60 MiB line.
    EXPECT_LT(result.peakResidentKiB, small.peakResidentKiB + 40960) << small.peakResidentKiB;
}

// On a terminal: the summary in columns and, while files are read, the progress line.
TEST(Terminal, ColumnsAndAProgressLine) {
    ScratchDirectory scratch;
    writeFile(scratch.path() + "/good.csv", kGood);
    // Three days of 40.15000152587890625: 120.45000457763672, shown with one decimal.
    writeFile(scratch.path() + "/other.csv", "date,tmax,tmin\n2000-01-01,50.2,30.1\n2000-01-02,50.2,30.1\n2000-01-03,50.2,30.1\n");
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        chdir(scratch.path().c_str());
        execl(SEASON_BINARY, SEASON_BINARY, "good.csv", "other.csv", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string screen;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        screen.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(screen.find("\r0/2 files\033[K"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\r2/2 files\033[K\r\033[K"), std::string::npos) << screen;
    // The terminal turns each line feed into CR LF.
    EXPECT_NE(screen.find("station  season      first       last        days  missing  total  unit  lower  upper  biofix  partial\r\n"
                          "good     2000-01-01  2000-01-01  2000-01-02     2        0   78.5            0   1000  1/1     false\r\n"
                          "other    2000-01-01  2000-01-01  2000-01-03     3        0  120.5            0   1000  1/1     false\r\n"),
              std::string::npos)
        << screen;
}

}  // namespace
}  // namespace sinedd::season::testing
