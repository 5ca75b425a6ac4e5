// The season program's fast ways held to the general ones they stand for, through the program
// itself: each row of a station's CSV as the calendar, the number rule, the degree-day
// arithmetic with its errors caught and the shortest texts make it day by day, and every output
// the same bytes whether the file system makes files without a name or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "degreedays/single_sine.hpp"
#include "files/text_to_number.hpp"
#include "support/command.hpp"
#include "support/process.hpp"

namespace sinedd::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// The shortest text that reads back to the value, by the standard library; zero is "0".
template <class Real>
std::string shortest(Real value) {
    if (value == 0) return "0";
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string isoDate(const year_month_day& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

struct Day {
    sys_days date;
    std::string tmax;
    std::string tmin;
};

// Each day's row as the general way makes it, with the season starting every 1 January.
std::string expectedCsv(const std::vector<Day>& days, float lower, float upper) {
    std::string csv = "date,doy,tmax,tmin,ddl,ddu,dd,season,total\n";
    double total = 0;
    int season = 0;
    for (const Day& day : days) {
        const year_month_day date{day.date};
        if (static_cast<int>(date.year()) != season) {
            season = static_cast<int>(date.year());
            total = 0;
        }
        const auto dayOfYear = (day.date - sys_days{date.year() / 1 / 1}).count() + 1;
        const float Tx = storeSingle(textToNumber(day.tmax));
        const float Tn = storeSingle(textToNumber(day.tmin));
        std::string degreeDays = ",,";
        try {
            const DegreeDayResult result = computeDegreeDays(Tx, Tn, lower, upper);
            degreeDays = shortest(result.DDL) + "," + shortest(result.DDU) + "," + shortest(result.DD);
            total += result.DD;
        } catch (const RunError&) {
            clearErrorNumber();
        }
        csv += isoDate(date) + "," + std::to_string(dayOfYear) + "," + shortest(Tx) + "," + shortest(Tn) + "," +
               degreeDays + "," + std::to_string(season) + "-01-01," + shortest(total) + "\n";
    }
    return csv;
}

// Thirty years across 2000, a leap year though a century, with more distinct temperatures than
// the texts' cache has entries, so that its entries are taken over again and again; a few days
// of equal temperatures and of almost no range (below 2^-20, and just above) among them.
std::vector<Day> manyDays() {
    std::vector<Day> result;
    std::mt19937 random(30);
    const sys_days first = sys_days{std::chrono::year{1985} / 3 / 1};
    for (int i = 0; i < 30 * 366; ++i) {
        const sys_days date = first + std::chrono::days{i};
        char tmax[16];
        char tmin[16];
        const int high = static_cast<int>(random() % 16000) - 4000;   // -40.00 to 119.99
        const int low = high - static_cast<int>(random() % 3000);
        std::snprintf(tmax, sizeof tmax, "%d.%02d", high / 100, std::abs(high % 100));
        std::snprintf(tmin, sizeof tmin, "%d.%02d", low / 100, std::abs(low % 100));
        std::string tx = (high < 0 && high > -100 ? "-" : "") + std::string(tmax);
        std::string tn = (low < 0 && low > -100 ? "-" : "") + std::string(tmin);
        if (i % 997 == 5) tn = tx;
        if (i % 1009 == 7) {
            tx = "0.0000001";
            tn = "-0.0";
        }
        if (i % 1013 == 9) {
            tx = "0.000001";
            tn = "0";
        }
        result.push_back({date, tx, tn});
    }
    return result;
}

std::string stationText(const std::vector<Day>& days) {
    std::string text = "date,tmax,tmin\n";
    for (const Day& day : days) text += isoDate(year_month_day{day.date}) + "," + day.tmax + "," + day.tmin + "\n";
    return text;
}

// Where the two rows part, for the message.
std::string firstDifference(const std::string& expected, const std::string& written) {
    std::istringstream a(expected);
    std::istringstream b(written);
    std::string left;
    std::string right;
    for (int line = 1;; ++line) {
        const bool moreLeft = static_cast<bool>(std::getline(a, left));
        const bool moreRight = static_cast<bool>(std::getline(b, right));
        if (!moreLeft && !moreRight) return "none";
        if (left != right || moreLeft != moreRight) {
            return "line " + std::to_string(line) + ": expected " + (moreLeft ? left : "nothing") + ", written " +
                   (moreRight ? right : "nothing");
        }
    }
}

// The thresholds on both sides of the bounds within which no operation can fail and the
// arithmetic runs without the lock (1e15 and the single just below it), and beyond them, where a
// day of almost no range has degree-days beyond the range of a single.
TEST(SeasonTwins, RowsAsTheGeneralWayMakesThemDayByDay) {
    const std::vector<Day> days = manyDays();
    struct Thresholds {
        const char* lower;
        const char* upper;
    };
    const Thresholds cases[] = {{"0", "1000"}, {"50", "86"}, {"-999999919882240", "999999919882240"},
                                {"-1e15", "1e15"}, {"10", "1e35"}};
    for (const Thresholds& thresholds : cases) {
        ScratchDirectory scratch;
        writeFile(scratch.path() + "/many.csv", stationText(days));
        CommandOptions options;
        options.directory = scratch.path();
        options.discardOutput = true;
        const CommandResult result =
            runCommand({SEASON_BINARY, "-q", std::string("--lower=") + thresholds.lower,
                        std::string("--upper=") + thresholds.upper, "-o", "out", "many.csv"},
                       options);
        EXPECT_LE(result.exitCode, 1) << result.standardError;
        const std::string expected = expectedCsv(days, storeSingle(textToNumber(thresholds.lower)),
                                                 storeSingle(textToNumber(thresholds.upper)));
        ASSERT_TRUE(fs::exists(scratch.path() + "/out/many.season.csv"))
            << "no CSV; status " << result.exitCode << ", signal " << result.signal << ": " << result.standardError;
        const std::string written = readFile(scratch.path() + "/out/many.season.csv");
        EXPECT_TRUE(written == expected) << "thresholds " << thresholds.lower << " and " << thresholds.upper
                                         << ", first difference: " << firstDifference(expected, written);
    }
}

// Every file under a directory, by its path below it, with its bytes.
std::vector<std::pair<std::string, std::string>> filesUnder(const std::string& directory) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (entry.is_regular_file()) {
            files.emplace_back(fs::relative(entry.path(), directory).string(), readFile(entry.path().string()));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(SeasonTwins, OutputsWithoutUnnamedFilesAreTheSameBytes) {
    const std::vector<Day> days = manyDays();
    const std::vector<Day> firstYears(days.begin(), days.begin() + 800);
    std::vector<std::vector<std::pair<std::string, std::string>>> outputs;
    for (const bool unnamed : {true, false}) {
        ScratchDirectory scratch;
        fs::create_directories(scratch.path() + "/stations");
        writeFile(scratch.path() + "/stations/many.csv", stationText(days));
        writeFile(scratch.path() + "/stations/few.csv", stationText(firstYears));
        // An output of a run before, which this one replaces.
        writeFile(scratch.path() + "/stations/few.season.csv", "date,doy,tmax,tmin,ddl,ddu,dd,season,total\n");
        CommandOptions options;
        options.directory = scratch.path();
        if (!unnamed) {
            options.environment = {"LD_PRELOAD=" NO_UNNAMED_FILES_LIBRARY,
                                   "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1:abort_on_error=1"};
        }
        const CommandResult result = runCommand({"sh", "-c",
                                                 "exec \"$0\" -q -l 50 -u 86 -t 1000 -o stations --compare=all.svg "
                                                 "--html=page.html stations > summary.csv",
                                                 SEASON_BINARY},
                                                options);
        EXPECT_EQ(result.exitCode, 0) << (unnamed ? "unnamed" : "named") << ": " << result.standardError;
        outputs.push_back(filesUnder(scratch.path()));
    }
    ASSERT_EQ(outputs[0].size(), outputs[1].size());
    for (std::size_t i = 0; i < outputs[0].size(); ++i) {
        EXPECT_EQ(outputs[0][i].first, outputs[1][i].first);
        EXPECT_TRUE(outputs[0][i].second == outputs[1][i].second) << outputs[0][i].first << " differs";
    }
    EXPECT_EQ(outputs[0].size(), 9u) << "three stations' CSV, two charts, the chart of all, the page, the summary";
}

}  // namespace
}  // namespace sinedd::testing
