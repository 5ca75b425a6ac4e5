// Stored answer files as scripts feed them: with Unix line ends, CR LF line ends or carriage
// returns alone. The key for "Press any key to finish " is whatever byte comes after the last
// answer, the line feed of a CR LF line end included.
#include <gtest/gtest.h>

#include <string>

#include "support/process.hpp"
#include "support/run_texts.hpp"

namespace sinedd::testing {
namespace {

const std::string kWeather = kStationHeader + "1/1/2000,1,50.2,30.1\r\n";
const std::string kDayLine = " 1/1/2000,   1,  50.2,  30.1,  40.2,   0.0,  40.2\r\n";
const std::string kReport = kSite1ReportHead + kDayLine;

struct TempDirectory {
    ~TempDirectory() { removeTree(path); }
    std::string path = makeTempDirectory();
};

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(AnswerFiles, EachKindOfLineEndAnswersAndGivesTheLastKey) {
    struct Row {
        const char* what;
        std::string input;
        int exitCode;
        std::string outputEnd;
    };
    const Row rows[] = {
        {"CR LF, three lines", "\r\n\r\nSITE1\r\n", 0, kDayLine + "Press any key to finish \r\n"},
        {"CR LF, a fourth empty line", "\r\n\r\nSITE1\r\n\r\n", 0, kDayLine + "Press any key to finish \r\n"},
        {"Unix, a fourth empty line", "\n\nSITE1\n\n", 0, kDayLine + "Press any key to finish \r\n"},
        {"carriage returns, a fourth", "\r\rSITE1\r\r", 0, kDayLine + "Press any key to finish \r\n"},
        // No byte is left for the key: the input ends at the wait, and again at the handler's.
        {"Unix, three lines", "\n\nSITE1\n", 62, kDayLine + "Press any key to finish \r\n 62 \r\n"},
        {"carriage returns, three", "\r\rSITE1\r", 62, kDayLine + "Press any key to finish \r\n 62 \r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const TempDirectory directory;
        writeFile(directory.path + "/SITE1.CSV", kWeather);
        const ProcessResult result = runProgram(SINEDD_BINARY, directory.path, row.input);
        EXPECT_EQ(result.exitCode, row.exitCode);
        EXPECT_TRUE(endsWith(result.standardOutput, row.outputEnd)) << visible(result.standardOutput);
        EXPECT_EQ(readFile(directory.path + "/SITE1.SIN"), kReport);
    }
}

}  // namespace
}  // namespace sinedd::testing
