// Seasons from a biofix: which season a day belongs to, its running total and the dates its
// targets are reached.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "season/calendar.hpp"

namespace sinedd::season {

inline constexpr std::int32_t kNoDay = std::numeric_limits<std::int32_t>::min();

struct Biofix {
    bool everyYear = true;      // a season starts every year on monthDay
    MonthDay monthDay{1, 1};
    std::int32_t date = 0;      // the one season's start when !everyYear
};

struct Target {
    std::string text;   // as typed, for the summary's column name
    double value;
};

struct SeasonSettings {
    float lower = 0.0f;
    float upper = 1000.0f;
    Biofix biofix;
    std::vector<Target> targets;
    bool normal = false;   // each station's latest season against the mean of its earlier ones
    bool keepChart = true;
};

// The biofix as the summary, the charts and the page say it: M/D, or the one date as YYYY-MM-DD.
std::string biofixText(const Biofix& biofix);

// The start of the season that holds the day, or kNoDay for a day before a one-season biofix.
std::int32_t seasonStart(const Biofix& biofix, std::int32_t day);

// One row of the summary.
struct SeasonSummary {
    std::int32_t start = kNoDay;
    std::int32_t first = kNoDay;
    std::int32_t last = kNoDay;
    long days = 0;
    long missing = 0;
    double total = 0.0;
    std::vector<std::int32_t> reached;   // per target; kNoDay while not reached
    bool partial = false;   // its biofix lies before the file's first day: its days begin later
    // Against the normal (the latest season, with --normal): the normal's total on the season's
    // last day, and how many days ahead of it the season is (negative: behind).
    std::optional<double> normalTotal;
    std::optional<int> daysAhead;
};

// What a chart keeps of a season: a point per day from its first day in the file. A season
// longer than kMostPoints days keeps every second day, then every fourth, and so on, so that
// no season holds more.
struct SeasonPoints {
    std::int32_t start = kNoDay;
    std::int32_t first = kNoDay;   // the day of the first point
    int stride = 1;                // days between points
    std::vector<float> dd;         // NaN for a missing day
    std::vector<double> total;
};
inline constexpr std::size_t kMostPoints = 4096;
inline constexpr std::size_t kChartSeasons = 10;

// The normal of a station: by day of season, the sum of the running totals of its complete
// seasons before the latest (not partial, and followed by another), over the days each of them
// holds. Its value on a day is the sum over the number of seasons, in double precision.
struct Normal {
    std::vector<double> sums;
    int seasons = 0;
    std::size_t days = 0;                 // the days of the shortest of them
    std::int32_t firstStart = kNoDay;     // the first and last of them
    std::int32_t lastStart = kNoDay;
    double at(std::size_t day) const { return sums[day] / seasons; }
};
// Fewer earlier complete seasons than these make no normal.
inline constexpr int kLeastNormalSeasons = 3;

struct Tally {
    std::vector<SeasonSummary> seasons;   // every season met, in order
    std::deque<SeasonPoints> chart;       // the latest kChartSeasons of them
    double total = 0.0;                   // the running total of the current season
    std::vector<double> running;          // the current season's running totals by day, for the normal
    Normal normal;
    std::string normalNote;               // why there is no normal, when one was asked for
};

// Counts one day (missing when dd is NaN) into its season, which it starts when it is the
// first of that season. Days before a one-season biofix are counted nowhere.
void countDay(Tally& tally, const SeasonSettings& settings, std::int32_t day, std::int32_t start, float dd);

// After the last day: the latest season against the normal, with --normal. Gives why there is
// no normal, empty when there is one (or none was asked for).
std::string compareWithNormal(Tally& tally, const SeasonSettings& settings);

}  // namespace sinedd::season
