// Seasons from the biofix, running totals and target dates, against sums worked by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "season/calendar.hpp"
#include "season/summary.hpp"
#include "season_fixture.hpp"

namespace sinedd::season::testing {
namespace {

// Checks season starts, running totals, target dates and both summary layouts against literal
// results. The tally tests push CSV text through readText, then compare the rows it wrote and the
// seasons held in the outcome. One of them carries its tally on into summaryCells and summaryCsv,
// so the same sums are checked again in the summary table. Dates are compared as day numbers,
// which this helper makes from a year, month and day.
std::int32_t day(int year, int month, int dayOfMonth) { return dayNumber({year, month, dayOfMonth}); }

TEST(Seasons, TheBiofixStartsEachSeason) {
    Biofix everyYear;
    everyYear.monthDay = {3, 15};
    EXPECT_EQ(seasonStart(everyYear, day(2001, 3, 15)), day(2001, 3, 15));
    EXPECT_EQ(seasonStart(everyYear, day(2001, 12, 31)), day(2001, 3, 15));
    // The day before the anniversary still belongs to the season begun the year before.
    EXPECT_EQ(seasonStart(everyYear, day(2002, 3, 14)), day(2001, 3, 15));
    Biofix leapDay;
    leapDay.monthDay = {2, 29};
    // 2001 has no 29 February, so the 28th stays in the season of 2000 and 1 March opens the new
    // one.
    EXPECT_EQ(seasonStart(leapDay, day(2001, 2, 28)), day(2000, 2, 29));
    EXPECT_EQ(seasonStart(leapDay, day(2001, 3, 1)), day(2001, 3, 1));
    Biofix once;
    once.everyYear = false;
    once.date = day(2001, 4, 1);
    // A single date has no season before it, and its start stays put however many years follow.
    EXPECT_EQ(seasonStart(once, day(2001, 3, 31)), kNoDay);
    EXPECT_EQ(seasonStart(once, day(2001, 4, 1)), day(2001, 4, 1));
    EXPECT_EQ(seasonStart(once, day(2031, 4, 1)), day(2001, 4, 1));
}

// Thresholds 10 and 30 on days that lie wholly between them: each day's degree-days are its
// mean less 10, so the totals are sums of halves that can be worked by hand.
TEST(Seasons, RunningTotalsAndTargetsAgainstHandSums) {
    SeasonSettings settings;
    settings.lower = 10;
    settings.upper = 30;
    settings.biofix.monthDay = {4, 2};
    // Deliberately out of order: reached[] follows this order, and each label heads its summary
    // column as written, so "1e3" gives reached_1e3. 1000 is out of reach and 0 is met at once.
    settings.targets = {{"20", 20}, {"26.5", 26.5}, {"1e3", 1000}, {"0", 0}};
    const ReadOutcome outcome = readText(
        "date,tmax,tmin\n"
        "3/31/2001,21,11\n"   // 6, before the biofix: the season of 2 April 2000
        "4/1/2001,22,12\n"    // 7: total 13
        "4/2/2001,25,14\n"    // 9.5: a new season
        "4/3/2001,20,11\n"    // 5.5: 15
        "4/4/2001,M,11\n"     // missing: 15
        "4/5/2001,23,12\n"    // 7.5: 22.5, the first target
        "4/6/2001,18,11\n",   // 4.5: 27, the second
        settings);
    // The missing maximum leaves the daily figures blank on 4 April, yet the season and its total
    // of 15 are still printed.
    EXPECT_EQ(rowsOf(outcome.csv),
              "2001-03-31,90,21,11,6,0,6,2000-04-02,6\n"
              "2001-04-01,91,22,12,7,0,7,2000-04-02,13\n"
              "2001-04-02,92,25,14,9.5,0,9.5,2001-04-02,9.5\n"
              "2001-04-03,93,20,11,5.5,0,5.5,2001-04-02,15\n"
              "2001-04-04,94,,11,,,,2001-04-02,15\n"
              "2001-04-05,95,23,12,7.5,0,7.5,2001-04-02,22.5\n"
              "2001-04-06,96,18,11,4.5,0,4.5,2001-04-02,27\n");
    const auto& seasons = outcome.result.tally.seasons;
    ASSERT_EQ(seasons.size(), 2u);
    // The start is the biofix itself, although the readings begin only on 31 March 2001.
    EXPECT_EQ(seasons[0].start, day(2000, 4, 2));
    EXPECT_EQ(seasons[0].first, day(2001, 3, 31));
    EXPECT_EQ(seasons[0].total, 13);
    EXPECT_EQ(seasons[0].reached[0], kNoDay);
    EXPECT_EQ(seasons[0].reached[3], day(2001, 3, 31));
    // The missing day counts among the five; the total is 9.5 + 5.5 + 7.5 + 4.5 = 27.
    EXPECT_EQ(seasons[1].days, 5);
    EXPECT_EQ(seasons[1].missing, 1);
    EXPECT_EQ(seasons[1].total, 27);
    EXPECT_EQ(seasons[1].reached[0], day(2001, 4, 5));
    EXPECT_EQ(seasons[1].reached[1], day(2001, 4, 6));
    EXPECT_EQ(seasons[1].reached[2], kNoDay);

    const StationResult* stations[] = {&outcome.result};
    const auto cells = summaryCells({stations[0]}, settings);
    EXPECT_EQ(summaryCsv(cells),
              "station,season,first,last,days,missing,total,reached_20,reached_26.5,reached_1e3,reached_0\n"
              "wx,2000-04-02,2001-03-31,2001-04-01,2,0,13,-,-,-,2001-03-31\n"
              "wx,2001-04-02,2001-04-02,2001-04-06,5,1,27,2001-04-05,2001-04-06,-,2001-04-02\n");
}

TEST(Seasons, AFullDateBiofixStartsOneSeasonAndLeavesTheDaysBefore) {
    SeasonSettings settings;
    settings.biofix.everyYear = false;
    settings.biofix.date = day(2000, 12, 31);
    const ReadOutcome outcome =
        readText("date,tmax,tmin\n2000-12-30,50,30\n2000-12-31,48,29\n2001-01-01,60,40\n", settings);
    // 2000 is a leap year, so 31 December is day 366. The first row has its own 40 but no season
    // or total; the total then runs across the new year, 38.5 + 50 = 88.5.
    EXPECT_EQ(rowsOf(outcome.csv),
              "2000-12-30,365,50,30,40,0,40,,\n"
              "2000-12-31,366,48,29,38.5,0,38.5,2000-12-31,38.5\n"
              "2001-01-01,1,60,40,50,0,50,2000-12-31,88.5\n");
    ASSERT_EQ(outcome.result.tally.seasons.size(), 1u);
    EXPECT_EQ(outcome.result.tally.seasons[0].days, 2);
}

// The total is the double sum of the singles in order, not a single sum, nor one rounded.
TEST(Seasons, TheTotalIsTheDoubleSumOfTheDaysSingles) {
    // Each day's degree-days: (50.2 + 30.1) / 2 stored as a single, 40.15000152587890625.
    std::string lines = "date,tmax,tmin\n";
    for (int d = 1; d <= 10; ++d) lines += "2000-01-" + std::string(d < 10 ? "0" : "") + std::to_string(d) + ",50.2,30.1\n";
    const ReadOutcome outcome = readText(lines);
    double expected = 0;
    // Each single is widened before it is added, which gives 401.5000152587890625; a total rounded
    // to 401.5 would fail the exact comparison.
    for (int d = 1; d <= 10; ++d) expected += static_cast<double>(40.15f);
    EXPECT_EQ(outcome.result.tally.seasons[0].total, expected);
    // The row's total reads back to that double.
    const std::string rows = rowsOf(outcome.csv);
    // Searching from size - 2 finds the comma before the last field; strtod stops at the newline
    // that the field still carries.
    const std::string last = rows.substr(rows.rfind(',', rows.size() - 2) + 1);
    EXPECT_EQ(std::strtod(last.c_str(), nullptr), expected) << last;
    // The 49 characters stop just before the total, which is not a short number like the 40.15 of
    // the day.
    EXPECT_EQ(rows.substr(rows.rfind("2000-01-10"), 49), "2000-01-10,10,50.2,30.1,40.15,0,40.15,2000-01-01,");
}

}  // namespace
}  // namespace sinedd::season::testing
