// The season program's days are sinedd's days: for every weather file of the end-to-end cases
// and for a million-day file, each day that both compute shows, by the report's own rule,
// the same Tx, Tn, DDL, DDU and DD in the season CSV as in sinedd's report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "output/field_format.hpp"
#include "season/season_testing.hpp"
#include "support/command.hpp"
#include "support/process.hpp"

namespace sinedd::season::testing {
namespace {

std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

std::string trimmedCopy(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// A single in the report's "####.#" field, without its padding.
std::string asReported(const std::string& shortest) {
    char field[kLongestNumberField];
    const float value = std::strtof(shortest.c_str(), nullptr);
    const std::size_t length = formatNumberField(field, NumericField{4, 1, true}, value);
    return trimmedCopy(std::string(field, length));
}

// The report's day lines, each as its seven trimmed fields.
std::vector<std::vector<std::string>> reportDays(const std::string& report) {
    std::vector<std::vector<std::string>> days;
    std::vector<std::string> lines = splitOn(report, '\n');
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> fields = splitOn(line, ',');
        if (fields.size() != 7) continue;
        for (std::string& field : fields) field = trimmedCopy(field);
        days.push_back(fields);
    }
    return days;
}

struct Agreement {
    long compared = 0;
    std::string mismatch;   // the first day that differs
};

// Every day of the season CSV that has degree-days, in order against the report's days that
// show the same temperatures, until the report ends.
Agreement compare(const std::string& seasonCsv, const std::vector<std::vector<std::string>>& report) {
    Agreement agreement;
    std::size_t at = 0;
    std::vector<std::string> rows = splitOn(seasonCsv, '\n');
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].empty()) continue;
        const std::vector<std::string> cells = splitOn(rows[i], ',');
        if (cells.size() != 9 || cells[4].empty()) continue;
        const std::string tx = asReported(cells[2]);
        const std::string tn = asReported(cells[3]);
        // Where the report ends before the file (sinedd stops at the first error it meets),
        // there is nothing more to compare.
        if (at == report.size()) break;
        while (at < report.size() && !(report[at][2] == tx && report[at][3] == tn)) ++at;
        if (at == report.size()) {
            agreement.mismatch = rows[i] + ": no day of the report shows Tx " + tx + ", Tn " + tn;
            return agreement;
        }
        const std::vector<std::string>& line = report[at];
        if (line[4] != asReported(cells[4]) || line[5] != asReported(cells[5]) || line[6] != asReported(cells[6])) {
            agreement.mismatch = rows[i] + " against the report's " + line[4] + ", " + line[5] + ", " + line[6];
            return agreement;
        }
        ++agreement.compared;
        ++at;
    }
    return agreement;
}

struct Thresholds {
    const char* lower;
    const char* upper;
};
constexpr Thresholds kThresholds[] = {{"", ""}, {"15", "28"}, {"50", "86"}, {"45.5", "47"}};

// sinedd's report and the season CSV of one weather file, both made in `directory`.
void runBoth(const fs::path& directory, const std::string& name, const Thresholds& thresholds,
             std::string& report, std::string& seasonCsv) {
    const std::string base = fs::path(name).stem().string();
    CommandOptions options;
    options.directory = directory.string();
    options.discardOutput = true;
    options.input = std::string(thresholds.lower) + "\r" + thresholds.upper + "\r" + base + "\r ";
    runCommand({SINEDD_BINARY}, options);
    report = fs::exists(directory / (base + ".SIN")) ? readFile((directory / (base + ".SIN")).string()) : "";

    std::vector<std::string> argv{SEASON_BINARY, "-q", "-o", "out"};
    if (*thresholds.lower != 0) argv.insert(argv.end(), {"-l", thresholds.lower, "-u", thresholds.upper});
    argv.push_back(name);
    options.input.clear();
    runCommand(argv, options);
    const fs::path csv = directory / "out" / (base + ".season.csv");
    seasonCsv = fs::exists(csv) ? readFile(csv.string()) : "";
}

// sinedd reads a line feed alone as no line end in a file whose first line end is a carriage
// return (its fields run on); the season program reads every line end alike. Such files are
// read apart by design, and their days are not compared.
bool strayLineFeeds(const std::string& bytes) {
    const std::size_t first = bytes.find_first_of("\r\n");
    if (first == std::string::npos || bytes[first] != '\r') return false;
    for (std::size_t i = first + 1; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && bytes[i - 1] != '\r') return true;
    }
    return false;
}

TEST(Agreement, EveryWeatherFileOfTheEndToEndCases) {
    const fs::path cases = fs::path(SINEDD_SOURCE_DIR) / "tests" / "e2e" / "cases";
    long files = 0;
    long compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(cases)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".CSV" && extension != ".csv")) continue;
        if (strayLineFeeds(readFile(entry.path().string()))) continue;
        ++files;
        for (const Thresholds& thresholds : kThresholds) {
            ScratchDirectory scratch;
            const std::string name = entry.path().filename().string();
            fs::copy_file(entry.path(), fs::path(scratch.path()) / name);
            std::string report;
            std::string seasonCsv;
            runBoth(scratch.path(), name, thresholds, report, seasonCsv);
            const Agreement agreement = compare(seasonCsv, reportDays(report));
            EXPECT_TRUE(agreement.mismatch.empty())
                << entry.path() << " with thresholds '" << thresholds.lower << "', '" << thresholds.upper
                << "': " << agreement.mismatch;
            compared += agreement.compared;
        }
    }
    EXPECT_GE(files, 40);
    // Most cases hold a day or two that both programs read.
    EXPECT_GE(compared, 4 * 60);
}

TEST(Agreement, AMillionDays) {
    ScratchDirectory scratch;
    CommandOptions options;
    options.directory = scratch.path();
    ASSERT_EQ(runCommand({GEN_WEATHER_BINARY, "1000000", "MILLION.CSV"}, options).exitCode, 0);
    for (const Thresholds& thresholds : {Thresholds{"", ""}, Thresholds{"50", "86"}}) {
        std::string report;
        std::string seasonCsv;
        runBoth(scratch.path(), "MILLION.CSV", thresholds, report, seasonCsv);
        const auto days = reportDays(report);
        ASSERT_EQ(days.size(), 1000000u);
        const Agreement agreement = compare(seasonCsv, days);
        EXPECT_TRUE(agreement.mismatch.empty()) << agreement.mismatch;
        // One to one: every day of the file has its degree-days in both.
        EXPECT_EQ(agreement.compared, 1000000);
        fs::remove(fs::path(scratch.path()) / "MILLION.SIN");
        fs::remove_all(fs::path(scratch.path()) / "out");
    }
}

}  // namespace
}  // namespace sinedd::season::testing
