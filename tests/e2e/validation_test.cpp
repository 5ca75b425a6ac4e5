// A real weather year against the daily degree-days that a widely used public calculator
// published for the same method (single sine, horizontal cutoff, thresholds 50 and 70 °F). The
// data and their licence are in tests/data/validation/.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "degreedays/single_sine.hpp"
#include "support/command.hpp"
#include "support/process.hpp"

namespace sinedd::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kValidation = fs::path(SINEDD_SOURCE_DIR) / "tests" / "data" / "validation";
const fs::path kWeather = kValidation / "YEAR2020.CSV";
const fs::path kPublished = kValidation / "YEAR2020-expected.csv";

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

struct PublishedDay {
    std::string date;
    float Tn, Tx;
    double DD;   // two decimals
};

// The published table: a heading, then date, Tmin, Tmax, daily and accumulated DD per day.
std::vector<PublishedDay> publishedDays() {
    std::vector<PublishedDay> days;
    const auto rows = lines(readFile(kPublished.string()), "\n");
    for (std::size_t row = 1; row < rows.size(); ++row) {
        const auto cells = fields(rows[row]);
        if (cells.size() != 5) throw std::runtime_error("a published row of " + std::to_string(cells.size()) + " cells");
        days.push_back({cells[0], std::stof(cells[1]), std::stof(cells[2]), std::stod(cells[3])});
    }
    return days;
}

class Validation : public ::testing::Test {
protected:
    void SetUp() override {
        // The data belong to the tree: without them this is a broken checkout, not a skip.
        ASSERT_TRUE(fs::is_regular_file(kWeather)) << "the validation data are missing: " << kWeather;
        ASSERT_TRUE(fs::is_regular_file(kPublished)) << "the validation data are missing: " << kPublished;
        published_ = publishedDays();
        ASSERT_EQ(published_.size(), 366u);
    }
    std::vector<PublishedDay> published_;
};

// The whole program on the year: every day's DD in the report (one decimal) within 0.055 of the
// published value (two decimals).
TEST_F(Validation, TheReportOfTheYearAgreesWithThePublishedDays) {
    const ScratchDirectory scratch;
    fs::copy_file(kWeather, fs::path(scratch.path()) / "YEAR2020.CSV");
    const ProcessResult result = runProgram(SINEDD_BINARY, scratch.path(), "50\r70\rYEAR2020\r ", 120);
    ASSERT_EQ(result.exitCode, 0) << visible(result.standardOutput);

    const auto report = lines(readFile(scratch.path() + "/YEAR2020.SIN"), "\r\n");
    // Title, heading, one line per day.
    ASSERT_EQ(report.size(), published_.size() + 2);
    for (std::size_t day = 0; day < published_.size(); ++day) {
        const std::string& line = report[day + 2];
        const auto cells = fields(line);
        ASSERT_EQ(cells.size(), 7u) << line;
        // The date right-aligned in nine columns, a ten-character one losing its first.
        const std::string date = "    " + published_[day].date;
        EXPECT_EQ(cells[0], date.substr(date.size() - 9)) << line;
        EXPECT_LE(std::fabs(std::stod(cells[6]) - published_[day].DD), 0.055)
            << line << ": published " << published_[day].DD;
    }
}

// The degree-days themselves, unrounded, at the published two decimals: each published value is
// the day's DD rounded, but where the DD lies within 0.00003 of a half, which the publisher's own
// arithmetic may round either way (one day: 24 February, 75 and 38 °F, is 8.7149767 exactly,
// 0.000023 below 8.715, and published as 8.72).
TEST_F(Validation, TheDegreeDaysAgreeAtThePublishedTwoDecimals) {
    initPi();
    int roundedAlike = 0;
    for (const PublishedDay& day : published_) {
        const DegreeDayResult result = computeDegreeDays(day.Tx, day.Tn, 50.0f, 70.0f);
        EXPECT_LE(std::fabs(result.DD - day.DD), 0.005 + 0.00003) << day.date << ": " << result.DD;
        if (std::fabs(std::round(result.DD * 100.0) / 100.0 - day.DD) < 1e-9) ++roundedAlike;
    }
    EXPECT_GE(roundedAlike, 365);
}

}  // namespace
}  // namespace sinedd::testing
