// A real weather year against the daily degree-days that a widely used public calculator
// published for the same method (single sine, horizontal cutoff, thresholds 50 and 70 °F).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace sinedd::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kValidation = fs::path(SINEDD_SOURCE_DIR) / ".." / "shared" / "validation";

std::vector<std::string> lines(const std::string& text, const std::string& end) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size()) {
        out.push_back(text.substr(start, at - start));
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) out.push_back(field);
    return out;
}

TEST(Validation, PublishedDailyDegreeDaysOfAYear) {
    if (!fs::exists(kValidation / "YEAR2020.CSV") || !fs::exists(kValidation / "YEAR2020-expected.csv")) {
        GTEST_SKIP() << "no validation data at " << kValidation.string();
    }
    const std::string run = makeTempDirectory();
    fs::copy_file(kValidation / "YEAR2020.CSV", fs::path(run) / "YEAR2020.CSV");
    const ProcessResult result = runProgram(SINEDD_BINARY, run, "50\r70\rYEAR2020\r ", 120);
    ASSERT_EQ(result.exitCode, 0) << visible(result.standardOutput);

    const auto report = lines(readFile(run + "/YEAR2020.SIN"), "\r\n");
    const auto published = lines(readFile((kValidation / "YEAR2020-expected.csv").string()), "\n");
    ASSERT_GE(published.size(), 2u);
    // The report: title, heading, one line per day; the published table: a heading, one row per day.
    ASSERT_EQ(report.size() - 2, published.size() - 1);
    for (std::size_t day = 1; day < published.size(); ++day) {
        const auto expected = fields(published[day]);
        const auto line = fields(report[day + 1]);
        ASSERT_EQ(line.size(), 7u) << report[day + 1];
        const double dd = std::stod(line[6]);
        const double want = std::stod(expected[3]);
        // The report shows one decimal, the table two.
        EXPECT_LE(std::fabs(dd - want), 0.055) << expected[0] << ": report " << report[day + 1] << ", published "
                                               << expected[3];
    }
    removeTree(run);
}

}  // namespace
}  // namespace sinedd::testing
