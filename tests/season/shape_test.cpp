// Every input shape gives the same days: line ends, byte-order mark, separators, quoting,
// headers in any order, date forms, decimal commas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "season/calendar.hpp"
#include "season/columns.hpp"
#include "season/records.hpp"
#include "season_fixture.hpp"

namespace sinedd::season::testing {
namespace {

// Three days of 1-3 January 2000, (50, 30), (48, 29), (60, 40), with the default thresholds:
// each day's degree-days are its mean, and the running totals their sums.
const std::string kThreeDays =
    "2000-01-01,1,50,30,40,0,40,2000-01-01,40\n"
    "2000-01-02,2,48,29,38.5,0,38.5,2000-01-01,78.5\n"
    "2000-01-03,3,60,40,50,0,50,2000-01-01,128.5\n";

struct Shape {
    const char* name;
    std::string bytes;
};

class InputShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(InputShapes, GiveTheSameThreeDays) {
    const ReadOutcome outcome = readText(GetParam().bytes);
    EXPECT_FALSE(outcome.result.unreadable) << outcome.result.failure;
    EXPECT_EQ(outcome.csv.substr(0, kSeasonCsvHeader.size()), kSeasonCsvHeader);
    EXPECT_EQ(rowsOf(outcome.csv), kThreeDays);
    EXPECT_TRUE(outcome.result.messages.empty()) << outcome.result.messages.front();
    ASSERT_EQ(outcome.result.tally.seasons.size(), 1u);
    EXPECT_EQ(outcome.result.tally.seasons[0].total, 128.5);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, InputShapes,
    ::testing::Values(
        Shape{"StationHeaderCrLf",
              "Station 7,45.5,-120.25,350,2000,1,2,3\r\nCalDate,DOY,Tmax,Tmin\r\n"
              "1/1/2000,1,50,30\r\n1/2/2000,2,48,29\r\n1/3/2000,3,60,40\r\n"},
        Shape{"StationHeaderLf",
              "Station 7,45.5,-120.25,350,2000,1,2,3\nCalDate,DOY,Tmax,Tmin\n1/1/2000,1,50,30\n1/2/2000,2,48,29\n"
              "1/3/2000,3,60,40\n"},
        Shape{"StationHeaderCrOnlyNoFinalLineEnd",
              "Station 7,45.5,-120.25,350,2000,1,2,3\rCalDate,DOY,Tmax,Tmin\r1/1/2000,1,50,30\r1/2/2000,2,48,29\r"
              "1/3/2000,3,60,40"},
        Shape{"StationHeaderCtrlZAtTheEnd",
              "Station 7,45.5,-120.25,350,2000,1,2,3\r\nCalDate,DOY,Tmax,Tmin\r\n"
              "1/1/2000,1,50,30\r\n1/2/2000,2,48,29\r\n1/3/2000,3,60,40\r\n\x1A"
              "1/4/2000,4,99,98\r\n"},
        Shape{"StationHeaderQuotedName",
              "\"Station 7, north\",45.5,-120.25,350,2000,1,2,3\r\nCalDate,DOY,Tmax,Tmin\r\n"
              "1/1/2000,1,50,30\r\n1/2/2000,2,48,29\r\n1/3/2000,3,60,40\r\n"},
        Shape{"TableIsoDates", "date,tmax,tmin\n2000-01-01,50,30\n2000-01-02,48,29\n2000-01-03,60,40\n"},
        Shape{"TableColumnsInAnyOrderAmongOthers",
              "Station,Tmin (°F),Precip,Date,TMAX_F\nA,30,0.1,1/1/2000,50\nA,29,0,1/2/2000,48\nA,40,,1/3/2000,60\n"},
        Shape{"TableTwoDigitYearsAndBlankNames",
              "Obs Date , Max Temp (C) , Min Temp (C)\r\n1/1/00, 50 , 30\r\n1/2/00,48,29\r\n01/03/00,60,40\r\n"},
        Shape{"TabSeparated", "DATE\tTX\tTN\n2000-01-01\t50\t30\n2000-01-02\t48\t29\n2000-01-03\t60\t40\n"},
        Shape{"SemicolonsWithDecimalCommas",
              "day;high;low\n01/01/2000;50,0;30,0\n01/02/2000;48,0;29\n01/03/2000;60;40,00\n"},
        Shape{"ByteOrderMarkAndQuotedFields",
              "\xEF\xBB\xBF\"date\",\"tmax\",\"tmin\"\r\n\"2000-01-01\",\"50\",\"30\"\r\n\"2000-01-02\",\"48\",\"29\"\r\n"
              "\"2000-01-03\",\"60\",\"40\"\r\n"},
        Shape{"QuotedFieldWithSeparatorQuotesAndLineEnd",
              "date,note,tmax,tmin\n2000-01-01,\"rain, \"\"heavy\"\"\nall day\",50,30\n2000-01-02,,48,29\n"
              "2000-01-03,dry,60,40\n"},
        Shape{"CommentsAndBlankLinesFirst",
              "# exported from a logger\n\n#\n date , mintemp , maxtemp\n2000-01-01,30,50\n\n2000-01-02,29,48\n"
              "2000-01-03,40,60\n\n"}),
    [](const ::testing::TestParamInfo<Shape>& shape) { return std::string(shape.param.name); });

// The line a message names is the line the record starts on, whatever the line ends are.
TEST(InputShapes, LinesAreCountedAcrossQuotedLineEnds) {
    const ReadOutcome outcome =
        readText("date,note,tmax,tmin\r\n2000-01-01,\"two\r\nlines\",50,30\r\n2000-01-02,x,NA,29\r\n");
    ASSERT_EQ(outcome.result.messages.size(), 1u);
    EXPECT_EQ(outcome.result.messages[0].substr(0, 9), "wx.csv:4:");
}

TEST(InputShapes, AFileOfNeitherShapeIsNotRead) {
    // Among them, days without a header row, which would otherwise pass for the calculator's
    // shape with their first two lines taken for its station header and headings.
    for (const std::string bytes : {"", "\xEF\xBB\xBF", "# only a comment\n", "when,hot,cold\n2000-01-01,50,30\n",
                                    "4/1/1990,91,57,38\n4/2/1990,92,61,40\n4/3/1990,93,64,42\n",
                                    "2024-01-01,50,30\n2024-01-02,60,40\n2024-01-03,60,40\n"}) {
        const ReadOutcome outcome = readText(bytes);
        EXPECT_TRUE(outcome.result.unreadable) << bytes;
    }
    const ReadOutcome header = readText("when,hot,cold\n2000-01-01,50,30\n");
    EXPECT_EQ(header.result.failureLine, 1);
    EXPECT_NE(header.result.failure.find("no header row naming a date, a maximum and a minimum"), std::string::npos);
}

// A header and no day is no weather data, as an empty file is; in either shape.
TEST(InputShapes, AHeaderAndNoDayIsNotRead) {
    for (const std::string bytes : {"date,tmax,tmin\n", "date,tmax,tmin\n\n# nothing yet\n",
                                    "Farm,38.5,-121.7,18,1990,0,0,0\r\nCalDate,DOY,Tmax,Tmin\r\n"}) {
        const ReadOutcome outcome = readText(bytes);
        EXPECT_TRUE(outcome.result.unreadable) << bytes;
        EXPECT_EQ(outcome.result.failure, "no weather data: no day after the header") << bytes;
    }
}

// The calculator's shape without its line of headings: the first day is read, with a word.
TEST(InputShapes, AStationHeaderWithoutHeadingsKeepsItsFirstDay) {
    const ReadOutcome outcome = readText("Farm,38.5,-121.7,18,1990,0,0,0\n4/1/1990,91,57,38\n4/2/1990,92,61,40\n");
    ASSERT_FALSE(outcome.result.unreadable) << outcome.result.failure;
    EXPECT_EQ(rowsOf(outcome.csv).substr(0, 11), "1990-04-01,");
    ASSERT_EQ(outcome.result.messages.size(), 1u);
    EXPECT_EQ(outcome.result.messages[0],
              "wx.csv:2: no line of headings after the station header; the line is read as a day");
    EXPECT_EQ(outcome.result.warnings, 1);
    // A line of headings that opens a quotation never closed is said to take what it takes.
    const ReadOutcome open = readText("Farm,38.5,-121.7,18,1990,0,0,0\n\"CalDate,DOY,Tmax,Tmin\n4/1/1990,91,57,38\n");
    ASSERT_EQ(open.result.messages.size(), 1u);
    EXPECT_EQ(open.result.messages[0],
              "wx.csv:2: a quotation mark on this line is not closed before the end of the file, which makes lines 2 "
              "to 3 one field; they are refused");
    EXPECT_EQ(open.result.refusedLines, 2);
}

// A record split anywhere between two reads of the file is read whole: the file in memory is
// handed over in blocks of 1 MiB, so a file of many days crosses block ends inside fields,
// quotes and line ends.
TEST(InputShapes, RecordsAcrossBlocksOfTheFile) {
    std::string bytes = "date,note,tmax,tmin\r\n";
    std::string expected;
    double total = 0;
    const std::int32_t first = dayNumber({2000, 1, 1});
    for (int i = 0; i < 40000; ++i) {
        const CivilDate date = civilDate(first + i);
        char line[96];
        std::snprintf(line, sizeof line, "%d-%02d-%02d,\"q,\"\"\r\n\",%d,%d\r\n", date.year, date.month, date.day,
                      50 + i % 7, 30 + i % 5);
        bytes += line;
        total += (50 + i % 7 + 30 + i % 5) / 2.0;
    }
    const ReadOutcome outcome = readText(bytes);
    ASSERT_FALSE(outcome.result.unreadable);
    EXPECT_TRUE(outcome.result.messages.empty()) << outcome.result.messages.front();
    long days = 0;
    double sum = 0;
    for (const SeasonSummary& season : outcome.result.tally.seasons) {
        days += season.days;
        sum += season.total;
    }
    EXPECT_EQ(days, 40000);
    EXPECT_EQ(sum, total);   // halves and whole numbers: every sum is exact
}

// Thirty years of one station written in each shape give the same CSV, byte for byte.
TEST(InputShapes, ThirtyYearsInEveryShapeGiveOneCsv) {
    struct Day {
        CivilDate date;
        std::string tx, tn;
    };
    std::vector<Day> days;
    const std::int32_t first = dayNumber({1991, 1, 1});
    const std::int32_t last = dayNumber({2020, 12, 31});
    for (std::int32_t d = first; d <= last; ++d) {
        const double season = std::sin((d - first - 110) * 2 * M_PI / 365.25);
        const int wobble = (d * 37) % 23;
        char tx[16];
        char tn[16];
        std::snprintf(tx, sizeof tx, "%.1f", 62 + 20 * season + wobble / 3.0);
        std::snprintf(tn, sizeof tn, "%.1f", 40 + 15 * season - wobble / 5.0);
        days.push_back({civilDate(d), tx, tn});
    }
    auto commaDecimal = [](std::string text) {
        for (char& c : text) {
            if (c == '.') c = ',';
        }
        return text;
    };
    std::string station = "Thirty,38.5,-121.7,18,1991,0,0,0\r\nCalDate,DOY,Tmax,Tmin\r\n";
    std::string table = "\xEF\xBB\xBFstation,tmin_f,tmax_f,date\n";
    std::string tabs = "Date\tMax\tMin\r";
    std::string semicolons = "\"Datum\";\"date\";\"high\";\"low\"\r\n";
    for (const Day& day : days) {
        char date[16];
        std::snprintf(date, sizeof date, "%d/%d/%d", day.date.month, day.date.day, day.date.year);
        char iso[16];
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", day.date.year, day.date.month, day.date.day);
        char shortYear[16];
        std::snprintf(shortYear, sizeof shortYear, "%02d/%02d/%02d", day.date.month, day.date.day, day.date.year % 100);
        station += std::string(date) + "," + std::to_string(dayOfYear(day.date)) + "," + day.tx + "," + day.tn + "\r\n";
        table += "\"Thirty, west\"," + day.tn + "," + day.tx + "," + iso + "\n";
        tabs += std::string(shortYear) + "\t" + day.tx + "\t" + day.tn + "\r";
        semicolons += "x;" + std::string(iso) + ";\"" + commaDecimal(day.tx) + "\";" + commaDecimal(day.tn) + "\r\n";
    }
    SeasonSettings settings;
    settings.lower = 50;
    settings.upper = 86;
    settings.biofix.monthDay = {3, 1};
    settings.targets = {{"250", 250}, {"1000", 1000}};
    const ReadOutcome reference = readText(station, settings);
    ASSERT_FALSE(reference.result.unreadable);
    EXPECT_EQ(std::count(reference.csv.begin(), reference.csv.end(), '\n'), static_cast<long>(days.size()) + 1);
    // Thirty seasons from 1 March, and the two months of 1991 before the first.
    EXPECT_EQ(reference.result.tally.seasons.size(), 31u);
    for (const std::string* other : {&table, &tabs, &semicolons}) {
        const ReadOutcome outcome = readText(*other, settings);
        EXPECT_FALSE(outcome.result.unreadable) << outcome.result.failure;
        EXPECT_TRUE(outcome.result.messages.empty()) << outcome.result.messages.front();
        EXPECT_TRUE(outcome.csv == reference.csv) << other->substr(0, 40);
    }
}

}  // namespace
}  // namespace sinedd::season::testing
