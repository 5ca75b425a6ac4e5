// Seasons from a biofix: which season a day belongs to, its running total and the dates its
// targets are reached.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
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

struct Tally {
    std::vector<SeasonSummary> seasons;   // every season met, in order
    std::deque<SeasonPoints> chart;       // the latest kChartSeasons of them
    double total = 0.0;                   // the running total of the current season
};

// Counts one day (missing when dd is NaN) into its season, which it starts when it is the
// first of that season. Days before a one-season biofix are counted nowhere.
void countDay(Tally& tally, const SeasonSettings& settings, std::int32_t day, std::int32_t start, float dd);

}  // namespace sinedd::season
