// Seasons from the biofix, running totals and target dates, against sums worked by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "season/calendar.hpp"
#include "season/summary.hpp"
#include "season_fixture.hpp"

namespace sinedd::season::testing {
namespace {

std::int32_t day(int year, int month, int dayOfMonth) { return dayNumber({year, month, dayOfMonth}); }

TEST(Seasons, TheBiofixStartsEachSeason) {
    Biofix everyYear;
    everyYear.monthDay = {3, 15};
    EXPECT_EQ(seasonStart(everyYear, day(2001, 3, 15)), day(2001, 3, 15));
    EXPECT_EQ(seasonStart(everyYear, day(2001, 12, 31)), day(2001, 3, 15));
    EXPECT_EQ(seasonStart(everyYear, day(2002, 3, 14)), day(2001, 3, 15));
    Biofix leapDay;
    leapDay.monthDay = {2, 29};
    EXPECT_EQ(seasonStart(leapDay, day(2001, 2, 28)), day(2000, 2, 29));
    EXPECT_EQ(seasonStart(leapDay, day(2001, 3, 1)), day(2001, 3, 1));
    Biofix once;
    once.everyYear = false;
    once.date = day(2001, 4, 1);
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
    EXPECT_EQ(seasons[0].start, day(2000, 4, 2));
    EXPECT_EQ(seasons[0].first, day(2001, 3, 31));
    EXPECT_EQ(seasons[0].total, 13);
    EXPECT_EQ(seasons[0].reached[0], kNoDay);
    EXPECT_EQ(seasons[0].reached[3], day(2001, 3, 31));
    EXPECT_EQ(seasons[1].days, 5);
    EXPECT_EQ(seasons[1].missing, 1);
    EXPECT_EQ(seasons[1].total, 27);
    EXPECT_EQ(seasons[1].reached[0], day(2001, 4, 5));
    EXPECT_EQ(seasons[1].reached[1], day(2001, 4, 6));
    EXPECT_EQ(seasons[1].reached[2], kNoDay);

    const StationResult* stations[] = {&outcome.result};
    const auto cells = summaryCells({stations[0]}, settings);
    EXPECT_EQ(summaryCsv(cells),
              "station,season,first,last,days,missing,total,reached_20,reached_26.5,reached_1e3,reached_0,unit,lower,"
              "upper,biofix,partial\n"
              // The file begins after its first season's biofix: that season is partial.
              "wx,2000-04-02,2001-03-31,2001-04-01,2,0,13,-,-,-,2001-03-31,,10,30,4/2,true\n"
              "wx,2001-04-02,2001-04-02,2001-04-06,5,1,27,2001-04-05,2001-04-06,-,2001-04-02,,10,30,4/2,false\n");
}

TEST(Seasons, AFullDateBiofixStartsOneSeasonAndLeavesTheDaysBefore) {
    SeasonSettings settings;
    settings.biofix.everyYear = false;
    settings.biofix.date = day(2000, 12, 31);
    const ReadOutcome outcome =
        readText("date,tmax,tmin\n2000-12-30,50,30\n2000-12-31,48,29\n2001-01-01,60,40\n", settings);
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
    for (int d = 1; d <= 10; ++d) expected += static_cast<double>(40.15f);
    EXPECT_EQ(outcome.result.tally.seasons[0].total, expected);
    // The row's total reads back to that double.
    const std::string rows = rowsOf(outcome.csv);
    const std::string last = rows.substr(rows.rfind(',', rows.size() - 2) + 1);
    EXPECT_EQ(std::strtod(last.c_str(), nullptr), expected) << last;
    EXPECT_EQ(rows.substr(rows.rfind("2000-01-10"), 49), "2000-01-10,10,50.2,30.1,40.15,0,40.15,2000-01-01,");
}


// Days of one file, each (Tx, 0) with the default thresholds: Tx / 2 degree-days a day.
std::string daysOf(std::int32_t from, std::int32_t to, int tx, std::string text = {}) {
    for (std::int32_t d = from; d <= to; ++d) {
        const CivilDate date = civilDate(d);
        char line[48];
        std::snprintf(line, sizeof line, "%04d-%02d-%02d,%d,0\n", date.year, date.month, date.day, tx);
        text += line;
    }
    return text;
}

// The normal of 2001, 2002 and 2003, of 1, 2 and 3 degree-days a day, is 2 (d + 1) on day d of
// the season; the partial season of 2000, of 50 a day, is none of it. On 31 March 2004, day 90,
// the season of 2.5 a day stands at 227.5 against the normal's 182, which the normal reaches on
// the day 2 (d + 1) >= 227.5 first holds: day 113, 23 days later.
TEST(Seasons, TheNormalIsTheMeanOfTheEarlierCompleteSeasons) {
    SeasonSettings settings;
    settings.normal = true;
    std::string text = "date,tmax,tmin\n";
    text = daysOf(day(2000, 6, 1), day(2000, 12, 31), 100, text);
    text = daysOf(day(2001, 1, 1), day(2001, 12, 31), 2, text);
    text = daysOf(day(2002, 1, 1), day(2002, 12, 31), 4, text);
    text = daysOf(day(2003, 1, 1), day(2003, 12, 31), 6, text);
    text = daysOf(day(2004, 1, 1), day(2004, 3, 31), 5, text);
    const ReadOutcome outcome = readText(text, settings);
    ASSERT_FALSE(outcome.result.unreadable) << outcome.result.failure;
    const Tally& tally = outcome.result.tally;
    ASSERT_EQ(tally.seasons.size(), 5u);
    EXPECT_TRUE(tally.seasons[0].partial);
    EXPECT_EQ(tally.normal.seasons, 3);
    EXPECT_EQ(tally.normal.days, 365u);
    EXPECT_EQ(tally.normal.at(0), 2);
    EXPECT_EQ(tally.normal.at(364), 730);
    const SeasonSummary& latest = tally.seasons.back();
    EXPECT_EQ(latest.total, 227.5);
    ASSERT_TRUE(latest.normalTotal.has_value());
    EXPECT_EQ(*latest.normalTotal, 182);
    ASSERT_TRUE(latest.daysAhead.has_value());
    EXPECT_EQ(*latest.daysAhead, 23);
    // Only the latest season is set against the normal.
    EXPECT_FALSE(tally.seasons[3].normalTotal.has_value());
    EXPECT_TRUE(outcome.result.messages.empty()) << outcome.result.messages.front();
    const std::string csv = summaryCsv(summaryCells({&outcome.result}, settings));
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "station,season,first,last,days,missing,total,unit,lower,upper,biofix,partial,normal_total,days_ahead");
    EXPECT_NE(csv.find("\nwx,2000-01-01,2000-06-01,2000-12-31,214,0,10700,,0,1000,1/1,true,,\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\nwx,2004-01-01,2004-01-01,2004-03-31,91,0,227.5,,0,1000,1/1,false,182,23\n"), std::string::npos) << csv;

    // Behind it: 0.5 a day is 45.5 on day 90, which the normal reaches on day 22, 68 days earlier.
    std::string behind = text.substr(0, text.find("2004-01-01"));
    behind = daysOf(day(2004, 1, 1), day(2004, 3, 31), 1, behind);
    const SeasonSummary slow = readText(behind, settings).result.tally.seasons.back();
    EXPECT_EQ(slow.daysAhead, -68);
    EXPECT_EQ(slow.normalTotal, 182);
}

// Where the normal stands still (a winter of nothing) and the season with it, it is level with
// it: no days either way, though the normal "reached" that total on the season's first day.
TEST(Seasons, ASeasonLevelWithAStillNormalIsNeitherAheadNorBehind) {
    SeasonSettings settings;
    settings.normal = true;
    std::string text = "date,tmax,tmin\n";
    for (int year = 2001; year <= 2003; ++year) {
        text = daysOf(day(year, 1, 1), day(year, 1, 31), 0, text);
        text = daysOf(day(year, 2, 1), day(year, 12, 31), 2, text);
    }
    const SeasonSummary level = readText(daysOf(day(2004, 1, 1), day(2004, 1, 20), 0, text), settings).result.tally.seasons.back();
    EXPECT_EQ(level.normalTotal, 0);
    EXPECT_EQ(level.daysAhead, 0);
    // Past the still days, a season of nothing is as far behind as its days: the normal stood at 0
    // from the first.
    const SeasonSummary late = readText(daysOf(day(2004, 1, 1), day(2004, 2, 10), 0, text), settings).result.tally.seasons.back();
    EXPECT_EQ(late.normalTotal, 10);
    EXPECT_EQ(late.daysAhead, -40);
}

TEST(Seasons, NoNormalFromFewerThanThreeSeasonsNorFromOneBiofixDate) {
    SeasonSettings settings;
    settings.normal = true;
    std::string text = "date,tmax,tmin\n";
    text = daysOf(day(2001, 1, 1), day(2002, 12, 31), 2, text);
    text = daysOf(day(2003, 1, 1), day(2003, 1, 5), 2, text);
    const ReadOutcome two = readText(text, settings);
    ASSERT_EQ(two.result.messages.size(), 1u);
    EXPECT_EQ(two.result.messages[0], "wx.csv: no normal: 2 earlier complete seasons, at least 3 needed");
    EXPECT_FALSE(two.result.tally.seasons.back().normalTotal.has_value());
    EXPECT_FALSE(two.result.tally.seasons.back().daysAhead.has_value());
    EXPECT_NE(summaryCsv(summaryCells({&two.result}, settings)).find(",false,,\n"), std::string::npos);

    settings.biofix.everyYear = false;
    settings.biofix.date = day(2001, 1, 1);
    const ReadOutcome once = readText(text, settings);
    ASSERT_EQ(once.result.messages.size(), 1u);
    EXPECT_EQ(once.result.messages[0], "wx.csv: no normal: a biofix on one date makes one season");
}

}  // namespace
}  // namespace sinedd::season::testing
