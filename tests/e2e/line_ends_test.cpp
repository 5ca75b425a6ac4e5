// Weather files written with Unix line ends: a run on such a file is the run on the same file
// with a carriage return before each line feed, to the byte, on the screen and in the report,
// and it ends the same way. (Files whose first line end is anything else are read as written:
// the reader-* cases hold line feeds in CR LF, CR and LF CR files.)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/line_ends.hpp"
#include "support/live_run.hpp"
#include "support/process.hpp"
#include "support/run_texts.hpp"

namespace sinedd::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = SINEDD_SOURCE_DIR;

bool isWeatherName(const fs::path& name) {
    std::string extension = name.extension().string();
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension == ".CSV";
}

std::string withoutCarriageReturnsBeforeLineFeeds(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out += bytes[i];
    }
    return out;
}

// The file's first CR or LF before any Ctrl-Z is a line feed with no carriage return after it.
bool hasUnixLineEnds(const std::string& bytes) {
    const std::size_t at = bytes.find_first_of(std::string("\r\n\x1a", 3));
    return at != std::string::npos && bytes[at] == '\n' && (at + 1 == bytes.size() || bytes[at + 1] != '\r');
}

struct RunSeen {
    int exitCode = -1;
    std::string screen;
    std::map<std::string, std::string> files;
};

// The free space that the listing shows changes between two runs on a shared disk.
std::string withoutFreeSpace(const std::string& screen) {
    static const std::regex freeSpace("[0-9]+ Bytes free");
    return std::regex_replace(screen, freeSpace, "N Bytes free");
}

// A run in `directory`, which holds `weather` (name to bytes) and nothing else.
RunSeen runWith(const std::string& directory, const std::map<std::string, std::string>& weather, const std::string& keys) {
    for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path());
    for (const auto& [name, bytes] : weather) writeFile(directory + "/" + name, bytes);
    const ProcessResult result = runProgram(SINEDD_BINARY, directory, keys, 60);
    RunSeen run;
    run.exitCode = result.timedOut ? -2 : result.exitCode;
    run.screen = withoutFreeSpace(result.standardOutput);
    for (const auto& entry : fs::directory_iterator(directory)) {
        run.files[entry.path().filename().string()] = readFile(entry.path().string());
    }
    return run;
}

struct Subject {
    std::string what;
    std::map<std::string, std::string> unix;   // weather files with Unix line ends
    std::string keys;
};

std::map<std::string, std::string> weatherFilesIn(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.is_regular_file() && isWeatherName(entry.path().filename())) {
            files[entry.path().filename().string()] = readFile(entry.path().string());
        }
    }
    return files;
}

// Every weather file of the end-to-end cases with its line ends made Unix ones, run with the
// case's keys; the sample files with an answer that reads them; and files made for the rule's
// corners.
std::vector<Subject> subjects() {
    std::vector<Subject> all;
    const auto add = [&all](const std::string& what, std::map<std::string, std::string> files,
                            const std::string& keys) {
        Subject subject{what, {}, keys};
        for (auto& [name, bytes] : files) {
            const std::string unix = withoutCarriageReturnsBeforeLineFeeds(bytes);
            if (hasUnixLineEnds(unix)) subject.unix[name] = unix;
        }
        if (!subject.unix.empty()) all.push_back(subject);
    };
    for (const auto& entry : fs::directory_iterator(kSource / "tests" / "e2e" / "cases")) {
        if (!fs::exists(entry.path() / "files")) continue;
        const std::string keys = fs::exists(entry.path() / "stdin") ? readFile((entry.path() / "stdin").string()) : "";
        add("case " + entry.path().filename().string(), weatherFilesIn(entry.path() / "files"), keys);
    }
    for (const char* name : {"SITE1", "FARM1990"}) {
        add(std::string("sample ") + name, weatherFilesIn(kSource / "examples"), std::string("50\r86\r") + name + "\r ");
    }
    const std::string header = "Station 7,45.5,-120.25,350,2000,1,2,3\nCalDate,DOY,Tmax,Tmin\n";
    const std::string keys = "\r\rSITE1\r ";
    const std::vector<std::pair<std::string, std::string>> made = {
        {"quoted line feeds", "\"Sta\ntion\n7\",45.5,-120.25,350,2000,1,2,3\n\"Cal\nDate\",DOY,Tmax,Tmin\n"
                              "\"1/1/2000\n\",1,50.2,30.1\n1/2/2000,\"2\n\",48,29\n"},
        {"a Ctrl-Z after a day", header + "1/1/2000,1,50.2,30.1\n\x1a" "1/2/2000,2,48,29\n"},
        {"a Ctrl-Z inside a day", header + "1/1/2000,1,50.2,30.1\n1/2/2000,2,4\x1a" "8,29\n"},
        {"blank lines between days", header + "1/1/2000,1,50.2,30.1\n\n\n1/2/2000,2,48,29\n"},
        {"a blank line at the end", header + "1/1/2000,1,50.2,30.1\n\n"},
        {"a last line without its line end", header + "1/1/2000,1,50.2,30.1\n1/2/2000,2,48,29"},
        {"carriage returns of its own", header + "1/1/2000,1,50.2,30.1\r\n1/2/2000,2,48\r,29\n"},
        {"a line feed as the only line end", "Station 7,45.5,-120.25,350,2000,1,2,3\n"},
        {"a line feed as its first byte", "\n" + header + "1/1/2000,1,50.2,30.1\n"},
    };
    for (const auto& [what, bytes] : made) add(what, {{"SITE1.CSV", bytes}}, keys);
    // Line ends at the edge of a large read (64 KiB) and of a block: the first line feed as the
    // read's last byte or its first after it, and a put-in carriage return as a read's last
    // byte, its line feed in the next read.
    const std::size_t firstLine = header.find('\n');
    const std::string day = "1/1/2000,1,50.2,30.1";
    for (const std::size_t edge : {std::size_t{512}, std::size_t{65536}}) {
        for (const std::size_t lineFeedAt : {edge - 2, edge - 1, edge}) {
            add("the first line feed at byte " + std::to_string(lineFeedAt),
                {{"SITE1.CSV", std::string(lineFeedAt - firstLine, ' ') + header + day + "\n"}}, keys);
            // The quoted date keeps both bytes of its line end, so that one lost at the edge
            // shows. Before it: the header, its two put-in carriage returns, and blanks.
            const std::string quoted = "\"1/1/2000";
            const std::size_t blanks = lineFeedAt - (header.size() + 2) - quoted.size() - 1;
            add("a put-in carriage return at byte " + std::to_string(lineFeedAt - 1),
                {{"SITE1.CSV", header + std::string(blanks, ' ') + quoted + "\n\",1,50.2,30.1\n" + day + "\n"}}, keys);
        }
    }
    // Long enough for many large reads, so that the put-in carriage returns move the file's
    // blocks: days of both widths, ending anywhere.
    std::string many = header;
    for (int n = 0; n < 9000; ++n) {
        many += std::to_string(n % 12 + 1) + "/" + std::to_string(n % 28 + 1) + "/2000," + std::to_string(n % 366 + 1) +
                "," + std::to_string(40 + n % 50) + ".5,2" + std::to_string(n % 10) + "\n";
    }
    add("nine thousand days", {{"SITE1.CSV", many}}, keys);
    return all;
}

TEST(UnixLineEnds, ReadAsTheSameFileWithCarriageReturns) {
    const std::string directory = makeTempDirectory();
    for (const Subject& subject : subjects()) {
        SCOPED_TRACE(subject.what);
        std::map<std::string, std::string> converted;
        for (const auto& [name, bytes] : subject.unix) converted[name] = withCarriageReturnBeforeEachLineFeed(bytes);
        const RunSeen unix = runWith(directory, subject.unix, subject.keys);
        const RunSeen crlf = runWith(directory, converted, subject.keys);
        EXPECT_EQ(unix.exitCode, crlf.exitCode);
        EXPECT_EQ(visible(unix.screen), visible(crlf.screen));
        for (const auto& [name, bytes] : crlf.files) {
            if (converted.count(name) != 0) continue;
            const auto written = unix.files.find(name);
            if (written == unix.files.end()) {
                ADD_FAILURE() << name << " was written only from the CR LF file";
            } else {
                EXPECT_EQ(visible(written->second), visible(bytes)) << "in " << name;
            }
        }
        EXPECT_EQ(unix.files.size(), crlf.files.size());
    }
    removeTree(directory);
}

// Another program writes the weather file line by line: each day is on the screen while the
// run waits for the next, also while the first line end is still being decided.
TEST(UnixLineEnds, AFifoShowsEachDayAsItComes) {
    const std::string directory = makeTempDirectory();
    writeFile(directory + "/OTHER.CSV", "");
    const std::string fifo = directory + "/SITE1.CSV";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const auto put = [writer](const std::string& bytes) {
        ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    LiveRun run(directory);
    const auto shows = [&run](const std::string& text) {
        return readUntil({&run}, [&] { return run.output().find(text) != std::string::npos; }, std::chrono::seconds(20));
    };
    put("Station 7,45.5,-120.25,350,2000,1,2,3\n");
    run.type("\r\rSITE1\r ");
    ASSERT_TRUE(shows("Filename w/o ext."));
    put("CalDate,DOY,Tmax,Tmin\n1/1/2000,1,50.2,30.1\n");
    EXPECT_TRUE(shows(" 1/1/2000,   1,  50.2,  30.1,  40.2,   0.0,  40.2\r\n")) << visible(run.output());
    put("1/2/2000,2,50.2,30.1\n");
    EXPECT_TRUE(shows(" 1/2/2000,   2,")) << visible(run.output());
    EXPECT_EQ(run.output().find("Press any key"), std::string::npos);
    ::close(writer);
    readUntil({&run}, [] { return false; }, std::chrono::seconds(20));
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_NE(run.output().find(" 1/2/2000,   2,  50.2,  30.1,  40.2,   0.0,  40.2\r\nPress any key to finish \r\n"),
              std::string::npos)
        << visible(run.output());
    EXPECT_EQ(readFile(directory + "/SITE1.SIN"),
              kSite1ReportHead + " 1/1/2000,   1,  50.2,  30.1,  40.2,   0.0,  40.2\r\n" +
                  " 1/2/2000,   2,  50.2,  30.1,  40.2,   0.0,  40.2\r\n");
    removeTree(directory);
}

}  // namespace
}  // namespace sinedd::testing
